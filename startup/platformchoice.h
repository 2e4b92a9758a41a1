// SPDX-License-Identifier: GPL-2.0-or-later
// The choice of Qt's platform at start-up. The player draws only into X11
// windows: where an X display can be reached, Velmora runs on Qt's xcb
// platform whatever the environment prefers, unless its own command line
// names a platform.
#pragma once

#include <string>

enum class TPlatformChoice {
    pcKeep,     // leave the choice to Qt
    pcUseXcb,   // run on xcb
    pcNoDisplay // no X display: say so and end
};

// QtPlatform: the value of QT_QPA_PLATFORM (nullptr: unset). XReachable: a
// connection to the X display was made. PlatformOption: -platform was given.
TPlatformChoice ChoosePlatform(const char *QtPlatform, bool XReachable, bool PlatformOption);
// True when the platform draws nowhere (tests, headless runs): offscreen,
// minimal. Then nothing is shown, and no X display is needed.
bool IsHeadlessPlatform(const std::string &Platform);
// True when the player may be given the window id of a window on Platform:
// xcb (X11, XWayland), or a headless platform that shows nothing.
bool PlayerCanDrawOn(const std::string &Platform);
// The sentence for no display, without the program's name: DisplayName is
// the X display tried (empty: none was set).
std::string NoDisplayMessage(const std::string &DisplayName);
