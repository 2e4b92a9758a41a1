// SPDX-License-Identifier: GPL-2.0-or-later
// Where a window may go: a monitor less the panels' struts, and a window
// centred in or kept inside that area.
#include "ui/workarea.h"

#include <QtTest>

#include <vector>

using Cardinals = std::vector<uint32_t>;
using CardinalLists = std::vector<Cardinals>;
// Table-driven checks of the work area arithmetic: a panel's raw strut values become a TStrut,
// struts are taken off a monitor, and a window is clamped into or centred in the rectangle left.
// Qt Test calls a slot ending in _data first, then runs the slot of the same name once per row,
// and QFETCH finds a value by the column's name and type. The two vector types are declared as
// metatypes because test columns store them in QVariants. The area rows are built from raw
// cardinals too, so a mistake in StrutFromCardinals also shows up there.
Q_DECLARE_METATYPE(Cardinals)
Q_DECLARE_METATYPE(CardinalLists)

namespace {

// Two monitors of 1920 x 1080 side by side on a root of 3840 x 1080.
const QSize Wide(3840, 1080);
const QRect MonA(0, 0, 1920, 1080);
// Column 1920 is this monitor's first, while MonA ends at 1919; the strut rows below turn on that
// one pixel.
const QRect MonB(1920, 0, 1920, 1080);

// A strut's twelve values as text, for the comparison to name what differs.
QString Text(const ui::TStrut &S) {
    // arg() replaces the lowest-numbered marker left, so the order of the calls must follow the
    // numbering; %10 to %12 are read as two-digit markers.
    return QStringLiteral("L%1[%2,%3] R%4[%5,%6] T%7[%8,%9] B%10[%11,%12]")
        .arg(S.Left)
        .arg(S.LeftStartY)
        .arg(S.LeftEndY)
        .arg(S.Right)
        .arg(S.RightStartY)
        .arg(S.RightEndY)
        .arg(S.Top)
        .arg(S.TopStartX)
        .arg(S.TopEndX)
        .arg(S.Bottom)
        .arg(S.BottomStartX)
        .arg(S.BottomEndX);
}

// _NET_WM_STRUT_PARTIAL of a bar along one edge.
Cardinals TopBar(uint32_t Height, uint32_t FromX, uint32_t ToX) {
    // The four depths come first (left, right, top, bottom), then a start and end pair for each
    // side in the same order. Both ends are inclusive, so a bar across MonA runs from 0 to 1919.
    return {0, 0, Height, 0, 0, 0, 0, 0, FromX, ToX, 0, 0};
}
Cardinals BottomBar(uint32_t Height, uint32_t FromX, uint32_t ToX) {
    return {0, 0, 0, Height, 0, 0, 0, 0, 0, 0, FromX, ToX};
}
Cardinals LeftBar(uint32_t Width, uint32_t FromY, uint32_t ToY) {
    return {Width, 0, 0, 0, FromY, ToY, 0, 0, 0, 0, 0, 0};
}
Cardinals RightBar(uint32_t Width, uint32_t FromY, uint32_t ToY) {
    return {0, Width, 0, 0, 0, 0, FromY, ToY, 0, 0, 0, 0};
}

} // namespace

class TestWorkArea : public QObject {
    Q_OBJECT

private slots:
    void strutValues_data() {
        QTest::addColumn<Cardinals>("Values");
        QTest::addColumn<QString>("Expected");
        QTest::newRow("partial, top of the first monitor")
            << TopBar(30, 0, 1919) << QStringLiteral("L0[0,0] R0[0,0] T30[0,1919] B0[0,0]");
        // Twelve different numbers, so that two swapped fields cannot cancel out.
        QTest::newRow("partial, every side")
            << Cardinals{10, 20, 30, 40, 1, 2, 3, 4, 5, 6, 7, 8}
            << QStringLiteral("L10[1,2] R20[3,4] T30[5,6] B40[7,8]");
        // The four-value form carries no ranges, so each side gets its full edge, even a side with
        // depth 0: 0 to 1079 vertically, 0 to 3839 horizontally.
        QTest::newRow("whole edges")
            << Cardinals{0, 0, 0, 48}
            << QStringLiteral("L0[0,1079] R0[0,1079] T0[0,3839] B48[0,3839]");
        // Depths are cut to the root's width or height and range ends to its last pixel: top 5000
        // becomes 1080, and the end 0x80000000, which would be negative as a signed int, becomes
        // 3839.
        QTest::newRow("values beyond the root are cut to it")
            << Cardinals{0xFFFFFFFFu, 0, 5000, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0x80000000u, 0, 0}
            << QStringLiteral("L3840[0,1079] R0[0,0] T1080[0,3839] B0[0,0]");
        // An end of -1 before a start of 0 marks an empty range, unlike the [0,0] of a parsed but
        // unused side.
        QTest::newRow("no values")
            << Cardinals{} << QStringLiteral("L0[0,-1] R0[0,-1] T0[0,-1] B0[0,-1]");
        // Six values are neither four nor twelve, so the 30 in the top position is ignored.
        QTest::newRow("a count of neither form")
            << Cardinals{0, 0, 30, 0, 0, 0}
            << QStringLiteral("L0[0,-1] R0[0,-1] T0[0,-1] B0[0,-1]");
    }
    void strutValues() {
        QFETCH(Cardinals, Values);
        QFETCH(QString, Expected);
        QCOMPARE(Text(ui::StrutFromCardinals(Values, Wide)), Expected);
    }

    void areaWithoutStruts_data() {
        QTest::addColumn<QSize>("Root");
        QTest::addColumn<QRect>("Monitor");
        QTest::addColumn<CardinalLists>("Panels");
        QTest::addColumn<QRect>("Expected");
        QTest::newRow("no panel") << Wide << MonA << CardinalLists{} << MonA;
        QTest::newRow("top bar on the first monitor, first monitor")
            << Wide << MonA << CardinalLists{TopBar(30, 0, 1919)} << QRect(0, 30, 1920, 1050);
        QTest::newRow("top bar on the first monitor, second monitor")
            << Wide << MonB << CardinalLists{TopBar(30, 0, 1919)} << MonB;
        // The inclusive end 1920 touches MonB's first column, and that is enough to lower the
        // whole monitor's top: 1080 - 30 = 1050.
        QTest::newRow("bar over one pixel of the second monitor")
            << Wide << MonB << CardinalLists{TopBar(30, 0, 1920)} << QRect(1920, 30, 1920, 1050);
        QTest::newRow("whole-edge strut takes the top of both")
            << Wide << MonB << CardinalLists{{0, 0, 30, 0}} << QRect(1920, 30, 1920, 1050);
        QTest::newRow("bottom bar on the second monitor")
            << Wide << MonB << CardinalLists{BottomBar(40, 1920, 3839)}
            << QRect(1920, 0, 1920, 1040);
        // Both bars span rows that the two monitors share, so only the depth from the root's edge
        // decides. The left bar covers columns 0 to 49 and leaves MonA 1920 - 50 = 1870; the right
        // bar leaves MonB 1920 - 60 = 1860.
        QTest::newRow("left bar on the first, right bar on the second: first")
            << Wide << MonA << CardinalLists{LeftBar(50, 0, 1079), RightBar(60, 0, 1079)}
            << QRect(50, 0, 1870, 1080);
        QTest::newRow("left bar on the first, right bar on the second: second")
            << Wide << MonB << CardinalLists{LeftBar(50, 0, 1079), RightBar(60, 0, 1079)}
            << QRect(1920, 0, 1860, 1080);
        // Depths on one side are not added up: the result loses 30 rows, not 54.
        QTest::newRow("overlapping bars: the larger holds")
            << Wide << MonA << CardinalLists{TopBar(30, 0, 1919), TopBar(24, 0, 800)}
            << QRect(0, 30, 1920, 1050);
        QTest::newRow("top and bottom on one monitor")
            << Wide << MonA << CardinalLists{TopBar(30, 0, 1919), BottomBar(40, 0, 1919)}
            << QRect(0, 30, 1920, 1010);
        // Struts are measured from the root's edge, not the monitor's: rows 0 to 29 end far above
        // this monitor, which starts at 1080.
        QTest::newRow("stacked monitors, top bar, lower monitor")
            << QSize(1920, 2160) << QRect(0, 1080, 1920, 1080) << CardinalLists{TopBar(30, 0, 1919)}
            << QRect(0, 1080, 1920, 1080);
        QTest::newRow("stacked monitors, bottom bar, lower monitor")
            << QSize(1920, 2160) << QRect(0, 1080, 1920, 1080)
            << CardinalLists{BottomBar(30, 0, 1919)} << QRect(0, 1080, 1920, 1050);
        // The bar fills rows 1160 to 1199 of a 1200-high root, and this monitor ends at row 1079.
        // The taller one in the next row loses 40 and keeps 1160.
        QTest::newRow("shorter second monitor misses the bottom bar")
            << QSize(3840, 1200) << QRect(1920, 0, 1920, 1080) << CardinalLists{{0, 0, 0, 40}}
            << QRect(1920, 0, 1920, 1080);
        QTest::newRow("taller first monitor keeps it")
            << QSize(3840, 1200) << QRect(0, 0, 1920, 1200) << CardinalLists{{0, 0, 0, 40}}
            << QRect(0, 0, 1920, 1160);
        // Taking 1080 rows off would leave a height of 0; the expected result is the full monitor
        // instead of an empty area.
        QTest::newRow("a bar over the whole monitor leaves it whole")
            << Wide << MonA << CardinalLists{TopBar(1080, 0, 1919)} << MonA;
        QTest::newRow("an empty range reserves nothing")
            << Wide << MonA << CardinalLists{TopBar(30, 1919, 0)} << MonA;
    }
    void areaWithoutStruts() {
        QFETCH(QSize, Root);
        QFETCH(QRect, Monitor);
        QFETCH(CardinalLists, Panels);
        QFETCH(QRect, Expected);
        // The struts are cut to the same Root that AreaWithoutStruts measures from, so depths and
        // ranges refer to one coordinate system.
        std::vector<ui::TStrut> Struts;
        for (const Cardinals &Values : Panels)
            Struts.push_back(ui::StrutFromCardinals(Values, Root));
        QCOMPARE(ui::AreaWithoutStruts(Monitor, Root, Struts), Expected);
    }

    // A window fitted or placed stays inside the area.
    void clampInto_data() {
        QTest::addColumn<QRect>("Window");
        QTest::addColumn<QRect>("Area");
        QTest::addColumn<QRect>("Expected");
        const QRect Work(1920, 30, 1920, 1050);
        QTest::newRow("inside stays")
            << QRect(2000, 100, 800, 600) << Work << QRect(2000, 100, 800, 600);
        QTest::newRow("under the panel")
            << QRect(2000, 0, 800, 600) << Work << QRect(2000, 30, 800, 600);
        // The window is moved, not shrunk: x = 1920 + 1920 - 800 = 3040 and y = 30 + 1050 - 600 =
        // 480.
        QTest::newRow("past the right and bottom edges")
            << QRect(3500, 900, 800, 600) << Work << QRect(3040, 480, 800, 600);
        QTest::newRow("on the other monitor")
            << QRect(100, 100, 800, 600) << Work << QRect(1920, 100, 800, 600);
        // No position fits 1940 x 1100 into 1920 x 1050, so the top-left corner wins and the
        // excess runs out at the right and bottom.
        QTest::newRow("larger than the area keeps its top-left inside")
            << QRect(2500, 500, 1940, 1100) << Work << QRect(1920, 30, 1940, 1100);
    }
    void clampInto() {
        QFETCH(QRect, Window);
        QFETCH(QRect, Area);
        QFETCH(QRect, Expected);
        QCOMPARE(ui::ClampInto(Window, Area), Expected);
    }

    void centredIn_data() {
        QTest::addColumn<QSize>("Size");
        QTest::addColumn<QRect>("Area");
        QTest::addColumn<QRect>("Expected");
        // x = (1920 - 920) / 2 = 500, and y = 30 + (1050 - 600) / 2 = 255, so the area's own
        // origin counts.
        QTest::newRow("first monitor below a panel")
            << QSize(920, 600) << QRect(0, 30, 1920, 1050) << QRect(500, 255, 920, 600);
        QTest::newRow("second monitor") << QSize(920, 600) << MonB << QRect(2420, 240, 920, 600);
        // (1280 - 921) / 2 = 179.5 gives 179, and (800 - 601) / 2 = 99.5 gives 99.
        QTest::newRow("odd remainders round down")
            << QSize(921, 601) << QRect(0, 0, 1280, 800) << QRect(179, 99, 921, 601);
        // Plain centring would give 1920 - 60 = 1860, on the neighbouring monitor; the corner is
        // held at the area's origin instead.
        QTest::newRow("larger than the area")
            << QSize(920, 600) << QRect(1920, 0, 800, 480) << QRect(1920, 0, 920, 600);
    }
    void centredIn() {
        QFETCH(QSize, Size);
        QFETCH(QRect, Area);
        QFETCH(QRect, Expected);
        QCOMPARE(ui::CentredIn(Size, Area), Expected);
    }
};

QTEST_GUILESS_MAIN(TestWorkArea)
#include "test_workarea.moc"
