// SPDX-License-Identifier: GPL-2.0-or-later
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
#include <QStringDecoder>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>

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

namespace {
constexpr std::size_t LogChunkSize = std::size_t(1) << 20;
}

void TfrmLog::AddLine(const std::string &Text) {
    const std::size_t Need = Text.size() + (FLineCount > 0 ? 1 : 0);
    if (FChunks.empty() || FChunks.back().size() + Need > FChunks.back().capacity())
        FChunks.emplace_back().reserve(std::max(LogChunkSize, Need));
    std::string &Chunk = FChunks.back();
    if (FLineCount > 0)
        Chunk += '\n';
    Chunk += Text;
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

QString TfrmLog::Decode(std::size_t First, std::size_t Offset) const {
    std::size_t Bytes = 0;
    for (std::size_t I = First; I < FChunks.size(); ++I)
        Bytes += FChunks[I].size();
    Bytes -= Offset;
    // Stateless: each chunk ends a line, and each line is decoded on its own.
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString Result(static_cast<qsizetype>(Utf8.requiredSpace(static_cast<qsizetype>(Bytes))),
                   Qt::Uninitialized);
    QChar *const Start = Result.data();
    QChar *Out = Start;
    for (std::size_t I = First; I < FChunks.size(); ++I) {
        const std::string &Chunk = FChunks[I];
        const std::size_t From = I == First ? Offset : 0;
        Out = Utf8.appendToBuffer(
            Out, QByteArrayView(Chunk.data() + From, static_cast<qsizetype>(Chunk.size() - From)));
    }
    Result.truncate(Out - Start);
    return Result;
}

QString TfrmLog::Text() const {
    return Decode(0, 0);
}

void TfrmLog::FlushToMemo() {
    if (FChunks.empty() ||
        (FShownChunk == FChunks.size() - 1 && FShownBytes == FChunks.back().size()))
        return;
    const QString Tail = Decode(FShownChunk, FShownBytes);
    FShownChunk = FChunks.size() - 1;
    FShownBytes = FChunks.back().size();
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
    FChunks.clear();
    FChunks.shrink_to_fit();
    FShownChunk = 0;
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
