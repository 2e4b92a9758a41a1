// SPDX-License-Identifier: GPL-2.0-or-later
// The player's log window: every command line the external player was
// started with and every output line that is not a status answer.
#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class QCloseEvent;
class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;

// Places Window, which is about to be shown, centred over the main window:
// the window of its parent, or else the application's active window. With
// neither it is centred on its screen.
void CentreOverMainWindow(QWidget *Window);

class TfrmLog : public QWidget {
    Q_OBJECT

public:
    explicit TfrmLog(QWidget *Owner = nullptr);
    ~TfrmLog() override;

    // Appends Text (8-bit, shown decoded as UTF-8) as the new last line; an
    // empty text appends an empty line. Works the same while hidden.
    void AddLine(const std::string &Text);

    // The whole log, with "\n" between lines, as appended since construction
    // or the last clear. Decodes the whole log on each call.
    QString Text() const;
    // Number of lines appended since construction or the last clear.
    int LineCount() const { return FLineCount; }

    // Form parts.
    QWidget *pnl = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnClose = nullptr;
    QPlainTextEdit *mm = nullptr;

public slots:
    void DoClearClick();
    void DoCloseClick();

protected:
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    // Brings the memo up to date with the log in one insertion.
    void FlushToMemo();
    // Decodes the log from chunk First, byte Offset on.
    QString Decode(std::size_t First, std::size_t Offset) const;

    // The log as the player printed it: the lines since the last clear with
    // an LF between each two, kept in chunks of about a megabyte so that a
    // flood of lines is never copied again as the log grows. A chunk boundary
    // always falls between two lines. The memo is only a view of it, brought
    // up to date once per event-loop turn while the window is visible
    // (appending line by line to the memo is far too slow for a flood).
    std::vector<std::string> FChunks;
    std::size_t FShownChunk = 0; // the memo shows the log up to this chunk
    std::size_t FShownBytes = 0; // and this many of its bytes
    int FLineCount = 0;
    bool FFlushScheduled = false;
};
