// SPDX-License-Identifier: GPL-2.0-or-later
// The window's side of the player started in main before the Qt
// application (earlyplayer.h): the run goes on offer to the components
// (TMPlayer::OfferEarlyRun), and what the server sends on the connection
// that holds the run's window is dropped for the program's life.
#pragma once

#include "earlyplayer.h"

#include <QPointer>
#include <QSocketNotifier>

class TEarlyStart {
public:
    // Offers Player's run. Player, which keeps the run's window, outlives
    // this object.
    explicit TEarlyStart(TEarlyPlayer &Player);
    // Ends a run that no component took.
    ~TEarlyStart();
    TEarlyStart(const TEarlyStart &) = delete;
    TEarlyStart &operator=(const TEarlyStart &) = delete;

    // Once the application exists: whatever the server sends on the
    // connection (it selects nothing; the keyboard's mapping reaches every
    // client) is read and dropped, so nothing piles up for it.
    void DropEvents();
    // The window made for the player.
    unsigned long long Window() const { return FWindow; }

private:
    xcb_connection_t *FConnection;
    unsigned long long FWindow;
    // Goes with the application.
    QPointer<QSocketNotifier> FEvents;
};
