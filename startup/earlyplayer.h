// SPDX-License-Identifier: GPL-2.0-or-later
// The player started by the program's main before the Qt application
// exists: on an X window of its own, made on the connection with which main
// checked its display. The window's component takes the run over once it
// exists (TMPlayer::OfferEarlyRun), in the same process. Plain C++ with xcb.
#pragma once

#include "playerargs.h"

#include <string>

#include <xcb/xcb.h>

class TEarlyPlayer {
public:
    // Takes Connection (open, without error) and closes it when it goes; the
    // run's window lives as long as the connection.
    TEarlyPlayer(xcb_connection_t *Connection, int ScreenNumber);
    // Ends a run still held.
    ~TEarlyPlayer();
    TEarlyPlayer(const TEarlyPlayer &) = delete;
    TEarlyPlayer &operator=(const TEarlyPlayer &) = delete;

    // Starts the player on Argument (the program's medium as given), with a
    // new component's settings, on a window of its own of the size of a new
    // window's panel (windowsize.h), unmapped until a component takes it
    // over. (The player may set its output up there before the panel takes
    // the window over, on a slow start of the window; on a window of a few
    // pixels MPlayer's x11 output crashes.) False when nothing was started
    // (a name that cannot be played, a player that does not start): the
    // window then does all as before.
    bool Start(const std::string &Argument);
    // The window made for the player (0: none).
    xcb_window_t Window() const { return FWindow; }
    // The connection that made it.
    xcb_connection_t *Connection() const { return FConnection; }
    // Gives the run away; its window stays with this object. False when no
    // run is held.
    bool TakeRun(TMPlayerEarlyRun &Out);

private:
    xcb_connection_t *FConnection;
    int FScreenNumber;
    xcb_window_t FWindow = 0;
    TMPlayerEarlyRun FRun;
};
