// SPDX-License-Identifier: GPL-2.0-or-later
// A main window whose player runs the fake player from a fresh folder.
#pragma once

#include "tests/testutil.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

class TMPlayer;
class TfrmMain;

class TFakeWindow {
public:
    // Stopped: the test decides when the player's output is handled.
    // Running: the window handles it on its own, as in the program.
    enum TPoll { PollStopped, PollRunning };

    // Script: the fake's script (empty: its default behaviour). Argument:
    // the window's command-line argument.
    explicit TFakeWindow(const QString &Script = QString(), const std::string &Argument = {},
                         TPoll Poll = PollStopped);
    // A player still running is stopped first, and waited for.
    ~TFakeWindow();
    TFakeWindow(const TFakeWindow &) = delete;
    TFakeWindow &operator=(const TFakeWindow &) = delete;

    TFakePlayerDir Dir;
    QTemporaryDir MediaDir;
    std::unique_ptr<TfrmMain> F;

    TMPlayer &P() const;
    // Shows the window and waits until it is active.
    bool Show();
    // Handles the player's output until Pred holds.
    bool DispatchUntil(const std::function<bool()> &Pred, int TimeoutMs = 5000);
    // The path of a (empty) medium file of that name, made on first use.
    std::string Media(const QString &Name) const;
    // Starts Name (default: a file in a folder with a blank) through a drop
    // and handles the script's output up to its next "READY".
    bool Play(std::string Name = {});
    // Waits until the player's run has ended.
    bool WaitIdle();
    // Stops the player and waits until its run has ended.
    bool Stop();
    // The lines that reach the fake by Action.
    QStringList Sent(const std::function<void()> &Action, int Expected) const;
};
