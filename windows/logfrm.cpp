#include "logfrm.h"

#include "ui_logfrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextCursor>
#include <QTimer>

void CentreOverMainWindow(QWidget *Window) {
    QWidget *Main = Window->parentWidget() ? Window->parentWidget()->window() : nullptr;
    if (!Main) {
        QWidget *Active = QApplication::activeWindow();
        if (Active && Active != Window && Active->windowType() != Qt::Tool)
            Main = Active;
    }
    QRect Area;
    if (Main) {
        Area = Main->frameGeometry();
    } else if (QScreen *Screen = Window->screen()) {
        Area = Screen->availableGeometry();
    } else {
        return;
    }
    const QRect Frame = Window->frameGeometry();
    Window->move(Area.left() + (Area.width() - Frame.width()) / 2,
                 Area.top() + (Area.height() - Frame.height()) / 2);
}

TfrmLog::TfrmLog(QWidget *Owner) : QWidget(Owner) {
    Ui::TfrmLog Form;
    Form.setupUi(this);
    pnl = Form.pnl;
    btnClear = Form.btnClear;
    btnClose = Form.btnClose;
    mm = Form.mm;
    // Sizeable tool window: small caption with a close box, no minimise or
    // maximise button, no task-bar entry.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(btnClear, &QPushButton::clicked, this, &TfrmLog::DoClearClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmLog::DoCloseClick);
    btnClear->setEnabled(false);
}

TfrmLog::~TfrmLog() = default;

void TfrmLog::AddLine(const std::string &Text) {
    if (FLineCount > 0)
        FRaw += '\n';
    FRaw += Text;
    ++FLineCount;
    if (!btnClear->isEnabled())
        btnClear->setEnabled(true);
    // A hidden window catches up when it is shown.
    if (isVisible() && !FFlushScheduled) {
        FFlushScheduled = true;
        QTimer::singleShot(0, this, [this] {
            FFlushScheduled = false;
            FlushToMemo();
        });
    }
}

QString TfrmLog::Text() const {
    return QString::fromUtf8(FRaw.data(), static_cast<qsizetype>(FRaw.size()));
}

void TfrmLog::FlushToMemo() {
    if (FShownBytes >= FRaw.size())
        return;
    const QString Tail = QString::fromUtf8(FRaw.data() + FShownBytes,
                                           static_cast<qsizetype>(FRaw.size() - FShownBytes));
    FShownBytes = FRaw.size();
    // Follow the newest line only when the user had not scrolled away from it.
    QScrollBar *Bar = mm->verticalScrollBar();
    const bool AtEnd = Bar->value() >= Bar->maximum();
    QTextCursor Cursor(mm->document());
    Cursor.movePosition(QTextCursor::End);
    Cursor.beginEditBlock();
    Cursor.insertText(Tail);
    Cursor.endEditBlock();
    if (AtEnd)
        Bar->setValue(Bar->maximum());
}

void TfrmLog::DoClearClick() {
    FRaw.clear();
    FRaw.shrink_to_fit();
    FShownBytes = 0;
    FLineCount = 0;
    mm->clear();
    btnClear->setEnabled(false);
}

void TfrmLog::DoCloseClick() {
    close();
}

void TfrmLog::closeEvent(QCloseEvent *Event) {
    // Every close request only hides the window; the log stays.
    Event->accept();
}

void TfrmLog::keyPressEvent(QKeyEvent *Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        btnClose->click();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TfrmLog::showEvent(QShowEvent *Event) {
    if (!Event->spontaneous()) {
        FlushToMemo();
        CentreOverMainWindow(this);
    }
    QWidget::showEvent(Event);
}
