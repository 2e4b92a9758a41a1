// SPDX-License-Identifier: GPL-2.0-or-later
#include "windows/logfrm.h"

#include "windows/ui_logfrm.h"

#include "player/logstore.h"
#include "windows/logview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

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

TfrmLog::TfrmLog(QWidget *Owner) : TfrmLog(std::make_shared<TLogStore>(), Owner) {}

TfrmLog::TfrmLog(std::shared_ptr<TLogStore> Store, QWidget *Owner)
    : QWidget(Owner), FStore(std::move(Store)) {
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
    // The memo is a view of the store; Clear follows whether it holds lines.
    mm->SetStore(FStore);
    FSubscription = FStore->Subscribe([this] { StoreChanged(); });
    connect(mm, &TLogView::Updated, this, [this] {
        btnClear->setEnabled(FStore->LineCount() > 0);
        FStore->Rearm(FSubscription);
    });
    btnClear->setEnabled(FStore->LineCount() > 0);
}

TfrmLog::~TfrmLog() {
    FStore->Unsubscribe(FSubscription);
}

void TfrmLog::StoreChanged() {
    // Told of the first change only, until the view has caught up (or a
    // clear); enough to keep Clear right at once.
    const bool Any = FStore->LineCount() > 0;
    if (btnClear->isEnabled() != Any)
        btnClear->setEnabled(Any);
    if (!Any)
        FStore->Rearm(FSubscription);
}

void TfrmLog::AddLine(const std::string &Text) {
    FStore->AddLine(Text);
}

QString TfrmLog::Text() const {
    return LogText(*FStore);
}

int TfrmLog::LineCount() const {
    return static_cast<int>(FStore->LineCount());
}

void TfrmLog::DoClearClick() {
    FStore->Clear();
    btnClear->setEnabled(false);
    FStore->Rearm(FSubscription);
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
    if (!Event->spontaneous())
        CentreOverMainWindow(this);
    QWidget::showEvent(Event);
}
