// SPDX-License-Identifier: GPL-2.0-or-later
// Where a window may go on a monitor: the monitor's area less what desktop
// panels reserve along the screen's edges, and the placing of a window in it.
#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

class QScreen;

namespace ui {

// What one desktop panel reserves along the edges of the whole X screen (the
// root window, not a monitor): a width from the left or right edge and a
// height from the top or bottom edge, each over a range (first and last
// pixel) along that edge. A range whose end lies before its start is empty.
struct TStrut {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
    int LeftStartY = 0, LeftEndY = -1;
    int RightStartY = 0, RightEndY = -1;
    int TopStartX = 0, TopEndX = -1;
    int BottomStartX = 0, BottomEndX = -1;
};

// A panel's strut from its property's values on a root of RootSize: the 12
// of _NET_WM_STRUT_PARTIAL, or the 4 of _NET_WM_STRUT (each over the whole
// edge). Values beyond the root are cut to it; any other count reserves
// nothing.
TStrut StrutFromCardinals(const std::vector<uint32_t> &Values, QSize RootSize);

// Monitor (in root coordinates) less every reserved strip that reaches into
// it. A monitor the struts would leave empty is returned whole.
QRect AreaWithoutStruts(const QRect &Monitor, QSize RootSize, const std::vector<TStrut> &Struts);

// Window moved into Area; one larger than Area keeps its top-left corner
// (title bar and menu) inside.
QRect ClampInto(const QRect &Window, const QRect &Area);
// A rectangle of Size centred in Area and then kept inside it as above.
QRect CentredIn(QSize Size, const QRect &Area);

// The part of Screen that windows may use, in Qt's coordinates: Qt's own
// available geometry where it knows one, otherwise the screen less the
// panels' struts read from the window manager's clients.
QRect AvailableArea(const QScreen &Screen);
// The screen that holds Point; the primary screen when none does.
QScreen *ScreenAt(QPoint Point);
// The screen that holds the mouse pointer (as ScreenAt).
QScreen *PointerScreen();

// The struts of the clients the window manager lists and the root window's
// size, read from the X server Qt talks to; false without one (another
// platform, no window manager's list).
bool ReadPanelStruts(std::vector<TStrut> &Struts, QSize &RootSize);

} // namespace ui
