// SPDX-License-Identifier: GPL-2.0-or-later
// The player started from the program's entry, before Qt: on an X window
// made on the connection with which the program checks its display, for the
// panel to take over once it exists (TMPlayer::OfferEarlyRun).
#pragma once

#include <QPointer>
#include <QSocketNotifier>

#include <string>

#include <xcb/xcb.h>

class TEarlyStart {
public:
    // Takes Connection (open, without error) and closes it when it goes: the
    // window lives as long as the connection that made it.
    TEarlyStart(xcb_connection_t *Connection, int ScreenNumber);
    // Ends a run that no component took.
    ~TEarlyStart();
    TEarlyStart(const TEarlyStart &) = delete;
    TEarlyStart &operator=(const TEarlyStart &) = delete;

    // Starts the player on Argument (the program's medium as given), with
    // a new component's settings, on a window of its own that stays unmapped
    // until a component takes it over. False when nothing was started (a
    // name that cannot be played, a player that does not start): the window
    // then does all as before.
    bool Start(const std::string &Argument);
    // Once the application exists: whatever the server sends on the
    // connection (it selects nothing; the keyboard's mapping reaches every
    // client) is read and dropped, so nothing piles up for it.
    void DropEvents();
    // The window made for the player (0: none).
    xcb_window_t Window() const { return FWindow; }

private:
    xcb_connection_t *FConnection;
    int FScreenNumber;
    xcb_window_t FWindow = 0;
    // Goes with the application.
    QPointer<QSocketNotifier> FEvents;
};
