// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/xscreensaver.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

// Controls and queries the X server's screen saver over a connection of its own. Without a display
// the methods do nothing and On() reports false.
TXScreenSaver::TXScreenSaver() : FDisplay(XOpenDisplay(nullptr)) {}

TXScreenSaver::~TXScreenSaver() {
    if (FDisplay == nullptr)
        return;
    Display *X = static_cast<Display *>(FDisplay);
    // These settings belong to the server and would outlast the test; -1 restores its default
    // timeout and interval.
    XSetScreenSaver(X, -1, -1, DefaultBlanking, DefaultExposures);
    XForceScreenSaver(X, ScreenSaverReset);
    XCloseDisplay(X);
}

void TXScreenSaver::SetTimeout(int Seconds) {
    if (FDisplay == nullptr)
        return;
    Display *X = static_cast<Display *>(FDisplay);
    XSetScreenSaver(X, Seconds, 0, PreferBlanking, AllowExposures);
    XForceScreenSaver(X, ScreenSaverReset);
    // No reply is awaited here, so the buffered requests must be pushed out explicitly.
    XFlush(X);
}

bool TXScreenSaver::On() const {
    if (FDisplay == nullptr)
        return false;
    Display *X = static_cast<Display *>(FDisplay);
    XScreenSaverInfo *Info = XScreenSaverAllocInfo();
    const bool Is = Info != nullptr && XScreenSaverQueryInfo(X, DefaultRootWindow(X), Info) &&
                    Info->state == ScreenSaverOn;
    XFree(Info);
    return Is;
}
