// SPDX-License-Identifier: GPL-2.0-or-later
// The program's first question to the X server: can it be reached, and which
// video output will the launcher use there. Plain C++ with xcb.
#pragma once

#include <string>

#include <xcb/xcb.h>

// True when an X server answers on DisplayName (empty: Xlib's default, from
// DISPLAY). The variable alone does not tell: a stale one names nothing.
// For the default display, VideoOut receives the launcher's video output
// list there, or null, and Kept the open connection with its screen number
// (the caller closes it); otherwise Kept is null.
bool XDisplayReachable(const std::string &DisplayName, const char *&VideoOut,
                       xcb_connection_t *&Kept, int &KeptScreen);
// Hands the launcher VideoOut, the list found on the default display, in
// VELMORA_VIDEO_OUT ("LIST@DISPLAY"), so that it does not ask the display
// again on the way to the player; null removes the variable.
void PassVideoOut(const char *VideoOut);
