// SPDX-License-Identifier: GPL-2.0-or-later
// The player started by the program's entry before Qt is loaded: on an X
// window of its own, made on the connection with which the entry checked its
// display, and handed on to the window program that the entry then runs in
// its place (exec: the same process, so the player stays its child). Plain
// C++ with xcb.
#pragma once

#include "player/playerargs.h"

#include <string>

#include <xcb/xcb.h>

// What the entry hands on: the run, and a descriptor of the X connection
// that made the run's window (the window lives as long as the connection).
struct TEarlyHandOver {
    int Connection = -1;
    TMPlayerEarlyRun Run;
};

// The environment variable that carries a hand-over across exec.
inline constexpr const char *EarlyRunVariable = "VELMORA_EARLY_RUN";

class TEarlyPlayer {
public:
    // Takes Connection (open, without error) and closes it when it goes.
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
    // pixels MPlayer's x11 output crashes.) False when nothing was started (a
    // name that cannot be played, a player that does not start): the window
    // then does all as before.
    bool Start(const std::string &Argument);
    // The window made for the player (0: none).
    xcb_window_t Window() const { return FWindow; }
    // Gives the run away, with a connection descriptor of its own that keeps
    // the window (a duplicate of this one's). False when no run is held.
    bool HandOver(TEarlyHandOver &Out);

private:
    xcb_connection_t *FConnection;
    int FScreenNumber;
    xcb_window_t FWindow = 0;
    TMPlayerEarlyRun FRun;
};

// The hand-over as the variable's text, and back. Decoding checks only the
// form; TakeHandOver checks what the numbers name.
std::string EncodeHandOver(const TEarlyHandOver &HandOver);
bool DecodeHandOver(const std::string &Text, TEarlyHandOver &Out);
// Sets the variable and lets the hand-over's descriptors pass through exec.
void PassHandOverOnExec(const TEarlyHandOver &HandOver);
// Reads the variable and removes it from the environment (no child inherits
// it). True only when it names what this process really holds: a child
// process of its own, pipes, a socket; the descriptors are closed on exec
// again. Anything else is left alone.
bool TakeHandOver(TEarlyHandOver &Out);
// Ends a hand-over nobody takes: the run ends, the window's connection closes.
void EndHandOver(TEarlyHandOver &HandOver);
