// SPDX-License-Identifier: GPL-2.0-or-later
// The player's log window: every command line the external player was
// started with and every output line that is not a status answer. The lines
// live in a log store (the player's own); the window shows it through a view
// that paints only the visible lines.
#pragma once

#include "windows/logview.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QCloseEvent;
class QKeyEvent;
class QPushButton;
class QShowEvent;
class TLogStore;

// Places Window, which is about to be shown, centred over the main window:
// the window of its parent, or else the application's active window. With
// neither it is centred on its screen.
void CentreOverMainWindow(QWidget *Window);

class TfrmLog : public QWidget {
    Q_OBJECT

public:
    // A window with a log of its own.
    explicit TfrmLog(QWidget *Owner = nullptr);
    // A window showing Store, which others may append to as well.
    explicit TfrmLog(std::shared_ptr<TLogStore> Store, QWidget *Owner = nullptr);
    ~TfrmLog() override;

    TLogStore &Store() const { return *FStore; }

    // Appends Text (8-bit, shown decoded as UTF-8) as the new last line; an
    // empty text appends an empty line. Works the same while hidden.
    void AddLine(const std::string &Text);

    // The whole log, with "\n" between lines, as appended since construction
    // or the last clear. Decodes the whole log on each call.
    QString Text() const;
    // Number of lines appended since construction or the last clear.
    int LineCount() const;

    // Form parts.
    QWidget *pnl = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnClose = nullptr;
    TLogView *mm = nullptr;

public slots:
    void DoClearClick();
    void DoCloseClick();

protected:
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    void StoreChanged();

    std::shared_ptr<TLogStore> FStore;
    int FSubscription = 0;
};
