// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/workarea.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// V cut to [0, Limit].
int Cut(uint32_t V, int Limit) {
    // The cut is made while the value is still unsigned, so one above INT_MAX becomes Limit and
    // not a negative int. With Limit 1920, 5000 gives 1920.
    return static_cast<int>(std::min<uint32_t>(V, static_cast<uint32_t>(std::max(Limit, 0))));
}

} // namespace

TStrut StrutFromCardinals(const std::vector<uint32_t> &Values, QSize RootSize) {
    TStrut S;
    const int W = RootSize.width(), H = RootSize.height();
    if ((Values.size() != 4 && Values.size() != 12) || W <= 0 || H <= 0)
        return S;
    S.Left = Cut(Values[0], W);
    S.Right = Cut(Values[1], W);
    S.Top = Cut(Values[2], H);
    S.Bottom = Cut(Values[3], H);
    if (Values.size() == 4) {
        // The starts keep their default of 0, so on a root 1080 high the side ranges run from 0 to
        // 1079.
        S.LeftEndY = S.RightEndY = H - 1;
        S.TopEndX = S.BottomEndX = W - 1;
        return S;
    }
    // Ranges hold pixel positions, so they stop at H - 1 or W - 1; the widths above are counts and
    // may reach W or H.
    S.LeftStartY = Cut(Values[4], H - 1);
    S.LeftEndY = Cut(Values[5], H - 1);
    S.RightStartY = Cut(Values[6], H - 1);
    S.RightEndY = Cut(Values[7], H - 1);
    S.TopStartX = Cut(Values[8], W - 1);
    S.TopEndX = Cut(Values[9], W - 1);
    S.BottomStartX = Cut(Values[10], W - 1);
    S.BottomEndX = Cut(Values[11], W - 1);
    return S;
}

QRect AreaWithoutStruts(const QRect &Monitor, QSize RootSize, const std::vector<TStrut> &Struts) {
    const int W = RootSize.width(), H = RootSize.height();
    QRect Area = Monitor;
    // The strip [From, To] on one axis and [Start, End] on the other.
    const auto Reaches = [&Monitor](QPoint TopLeft, QPoint BottomRight) {
        // The corners' order is tested first because QRect::intersects turns a reversed rectangle
        // round, and an empty range could then count as a strip.
        return BottomRight.x() >= TopLeft.x() && BottomRight.y() >= TopLeft.y() &&
               QRect(TopLeft, BottomRight).intersects(Monitor);
    };
    for (const TStrut &S : Struts) {
        // Strips are tested against the whole Monitor, not the shrinking Area, so the order of the
        // struts does not matter and the deepest one wins. A Left of 40 covers x 0 to 39 and moves
        // the area's left edge to 40.
        if (S.Left > 0 && Reaches({0, S.LeftStartY}, {S.Left - 1, S.LeftEndY}))
            Area.setLeft(std::max(Area.left(), S.Left));
        if (S.Right > 0 && Reaches({W - S.Right, S.RightStartY}, {W - 1, S.RightEndY}))
            Area.setRight(std::min(Area.right(), W - S.Right - 1));
        if (S.Top > 0 && Reaches({S.TopStartX, 0}, {S.TopEndX, S.Top - 1}))
            Area.setTop(std::max(Area.top(), S.Top));
        if (S.Bottom > 0 && Reaches({S.BottomStartX, H - S.Bottom}, {S.BottomEndX, H - 1}))
            Area.setBottom(std::min(Area.bottom(), H - S.Bottom - 1));
    }
    return Area.isValid() ? Area : Monitor;
}

QRect ClampInto(const QRect &Window, const QRect &Area) {
    QRect R = Window;
    // The left edge is settled after the right one and so wins: a window 500 wide in an area from
    // 0 to 399 first goes to -100, then back to 0.
    if (R.right() > Area.right())
        R.moveRight(Area.right());
    if (R.left() < Area.left())
        R.moveLeft(Area.left());
    if (R.bottom() > Area.bottom())
        R.moveBottom(Area.bottom());
    if (R.top() < Area.top())
        R.moveTop(Area.top());
    return R;
}

QRect CentredIn(QSize Size, const QRect &Area) {
    // A Size larger than Area gives a negative offset here, which ClampInto then takes back to
    // Area's corner.
    const QRect R(Area.left() + (Area.width() - Size.width()) / 2,
                  Area.top() + (Area.height() - Size.height()) / 2, Size.width(), Size.height());
    return ClampInto(R, Area);
}

QRect AvailableArea(const QScreen &Screen) {
    const QRect Full = Screen.geometry();
    const QRect Known = Screen.availableGeometry();
    if (Known != Full)
        return Known;
    // Qt reads the window manager's work area only where there is one
    // screen; with more the panels' own reservations say it.
    std::vector<TStrut> Struts;
    QSize Root;
    if (!ReadPanelStruts(Struts, Root) || Struts.empty())
        return Known;
    // Struts are in the X server's pixels. Qt keeps a screen's origin in
    // those and scales its size.
    const qreal Ratio = Screen.devicePixelRatio() > 0 ? Screen.devicePixelRatio() : 1.0;
    const QRect Native(Full.topLeft(), (QSizeF(Full.size()) * Ratio).toSize());
    const QRect Free = AreaWithoutStruts(Native, Root, Struts);
    const auto Scaled = [Ratio](int Pixels) {
        // Rounded up so that a partly covered pixel counts as reserved: 40 at ratio 1.5 is 26.67
        // and gives 27. The tiny subtraction keeps floating-point noise on an exact quotient from
        // adding a pixel.
        return static_cast<int>(std::ceil(Pixels / Ratio - 1e-9));
    };
    return Full.adjusted(Scaled(Free.left() - Native.left()), Scaled(Free.top() - Native.top()),
                         -Scaled(Native.right() - Free.right()),
                         -Scaled(Native.bottom() - Free.bottom()));
}

QScreen *ScreenAt(QPoint Point) {
    // No screen holds a point in a gap between monitors.
    if (QScreen *Screen = QGuiApplication::screenAt(Point))
        return Screen;
    return QGuiApplication::primaryScreen();
}

QScreen *PointerScreen() {
    return ScreenAt(QCursor::pos());
}

} // namespace ui
