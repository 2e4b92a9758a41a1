// SPDX-License-Identifier: GPL-2.0-or-later
// The window program's side of the player started by the program's entry
// (earlyplayer.h): the run goes on offer to the components
// (TMPlayer::OfferEarlyRun), and the connection that holds its window stays
// open for the program's life.
#pragma once

#include "earlyplayer.h"

#include <QPointer>
#include <QSocketNotifier>

class TEarlyStart {
public:
    // Offers HandOver's run and takes its connection over.
    explicit TEarlyStart(const TEarlyHandOver &HandOver);
    // Ends a run that no component took; closes the connection (the run's
    // window goes with it).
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
    int FConnection;
    unsigned long long FWindow;
    // Goes with the application.
    QPointer<QSocketNotifier> FEvents;
};
