// SPDX-License-Identifier: GPL-2.0-or-later
// The main window on a desktop of two monitors side by side, with a dock
// along the top of the first (tests/two_monitors.sh makes that desktop):
// where the window opens, where fitting a large video leaves it, and full
// screen on either monitor and back.
#include "mainwindow/mainfrm.h"

#include "startup/windowsize.h"
#include "tests/testutil/fakewindow.h"
#include "tests/testutil/waits.h"
#include "ui/workarea.h"

#include <QCursor>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <QtTest>

namespace {

const QRect MonitorA(0, 0, 1920, 1080);
const QRect MonitorB(1920, 0, 1920, 1080);
// The first monitor less the dock's 30 pixels.
const QRect WorkA(0, 30, 1920, 1050);

QString Text(const QRect &R) {
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
}

QString VideoScript(QSize Size) {
    return QStringLiteral("print ID_VIDEO_ID=0\nprint ID_LENGTH=120.00\n"
                          "print VO: [xv] %1x%2 => %1x%2 Planar YV12\n"
                          "print Starting playback...\nprint READY\n")
        .arg(Size.width())
        .arg(Size.height());
}

bool Until(const std::function<bool()> &Pred, int TimeoutMs = 5000) {
    return PumpUntil(Pred, TimeoutMs, 20);
}

// The mouse pointer moved on the X server, as a person moves it.
bool MovePointer(QPoint At) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(At.x()),
                              QString::number(At.y())}) == 0 &&
           Until([At] { return QCursor::pos() == At; }, 3000);
}

// A window's client area as the X server has it (xwininfo, not Qt's idea).
QRect XArea(WId Id) {
    QProcess Info;
    Info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(Id)});
    if (!Info.waitForFinished(5000) || Info.exitCode() != 0)
        return QRect();
    int X = 0, Y = 0, W = 0, H = 0;
    for (const QString &Line : QString::fromLocal8Bit(Info.readAllStandardOutput()).split('\n')) {
        const QString T = Line.trimmed();
        const int Value = T.section(':', 1).trimmed().section(' ', 0, 0).toInt();
        if (T.startsWith(QLatin1String("Absolute upper-left X:")))
            X = Value;
        else if (T.startsWith(QLatin1String("Absolute upper-left Y:")))
            Y = Value;
        else if (T.startsWith(QLatin1String("Width:")))
            W = Value;
        else if (T.startsWith(QLatin1String("Height:")))
            H = Value;
    }
    return QRect(X, Y, W, H);
}

QScreen *ScreenOf(const QRect &Monitor) {
    for (QScreen *S : QGuiApplication::screens())
        if (S->geometry() == Monitor)
            return S;
    return nullptr;
}

// The rows of the tests: a point on each monitor, the monitor, its free
// area.
void MonitorRows() {
    QTest::addColumn<QPoint>("Pointer");
    QTest::addColumn<QRect>("Monitor");
    QTest::addColumn<QRect>("Work");
    QTest::newRow("first monitor, under the dock") << QPoint(300, 700) << MonitorA << WorkA;
    QTest::newRow("second monitor") << QPoint(3000, 200) << MonitorB << MonitorB;
}

} // namespace

class TestMonitors : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(ScreenOf(MonitorA) && ScreenOf(MonitorB));
        // The dock's reservation, though Qt gives no work area for either.
        QVERIFY2(Until([] { return ui::AvailableArea(*ScreenOf(MonitorA)) == WorkA; }),
                 qPrintable(Text(ui::AvailableArea(*ScreenOf(MonitorA)))));
        QCOMPARE(ui::AvailableArea(*ScreenOf(MonitorB)), MonitorB);
    }

    // The window opens centred in the free area of the monitor that holds
    // the pointer.
    void opensOnThePointersMonitor_data() { MonitorRows(); }
    void opensOnThePointersMonitor() {
        QFETCH(QPoint, Pointer);
        QFETCH(QRect, Monitor);
        QFETCH(QRect, Work);
        QVERIFY(MovePointer(Pointer));
        TFakeWindow T(QString(), {}, TFakeWindow::PollRunning);
        QVERIFY(T.Show());
        QVERIFY2(Until([&] {
                     const QRect Outer = T.F->frameGeometry();
                     return Outer.size() == QSize(NewWindowWidth, NewWindowHeight) &&
                            Outer.size() != T.F->size() &&
                            (Outer.center() - Work.center()).manhattanLength() <= 2 &&
                            T.F->screen()->geometry() == Monitor;
                 }),
                 qPrintable(Text(T.F->frameGeometry())));
        QVERIFY(Work.contains(T.F->frameGeometry()));
        QVERIFY2(Work.contains(XArea(T.F->winId())), qPrintable(Text(XArea(T.F->winId()))));
    }

    // A video of the monitor's own size: the largest 16:9 panel whose window
    // fits the free area, menu bar below the dock.
    void fitStaysInTheWorkArea_data() { MonitorRows(); }
    void fitStaysInTheWorkArea() {
        QFETCH(QPoint, Pointer);
        QFETCH(QRect, Work);
        QVERIFY(MovePointer(Pointer));
        TFakeWindow T(VideoScript(QSize(1920, 1080)), {}, TFakeWindow::PollRunning);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(Until([&] { return F.frameGeometry().size() != F.size(); }));
        QVERIFY(T.Play());
        const auto Fitted = [&] {
            const QRect Outer = F.windowHandle()->frameGeometry();
            const QSize Panel = F.pnl->size();
            return Work.contains(Outer) && Panel.width() > 640 &&
                   std::abs(Panel.width() * 9 - Panel.height() * 16) < 16 &&
                   (Outer.width() == Work.width() || Outer.height() == Work.height());
        };
        QVERIFY2(Until(Fitted), qPrintable(QStringLiteral("frame %1, panel %2x%3")
                                               .arg(Text(F.windowHandle()->frameGeometry()))
                                               .arg(F.pnl->width())
                                               .arg(F.pnl->height())));
        const QRect X = XArea(F.winId());
        QVERIFY2(Work.contains(X), qPrintable(Text(X)));
        QVERIFY(F.ActionMainMenuBar->mapToGlobal(QPoint(0, 0)).y() >= Work.top());
    }

    // Full screen covers the window's own monitor; Esc puts the window back
    // where and as large as it was.
    void fullScreenAndBack_data() { MonitorRows(); }
    void fullScreenAndBack() {
        QFETCH(QPoint, Pointer);
        QFETCH(QRect, Monitor);
        QVERIFY(MovePointer(Pointer));
        TFakeWindow T(VideoScript(QSize(640, 360)), {}, TFakeWindow::PollRunning);
        TfrmMain &F = *T.F;
        QVERIFY(T.Show());
        QVERIFY(Until([&] { return F.frameGeometry().size() != F.size(); }));
        QVERIFY(T.Play());
        QVERIFY(Until([&] { return F.pnl->size() == QSize(640, 360); }));
        QVERIFY(Until([&] { return XArea(F.winId()).size() == F.size(); }));
        // Where the window system has the window, frame included.
        const QRect Outer = F.windowHandle()->frameGeometry();
        const QRect Inner = XArea(F.winId());
        QVERIFY2(Monitor.contains(Outer), qPrintable(Text(Outer)));

        QVERIFY(Until([&] { return F.ctnFullScreen->isEnabled(); }));
        F.ctnFullScreen->trigger();
        QVERIFY2(Until([&] { return XArea(F.winId()) == Monitor; }),
                 qPrintable(Text(XArea(F.winId()))));
        QVERIFY(!F.ActionMainMenuBar->isVisible());

        QVERIFY(Until([&] { return QApplication::activeWindow() == &F; }, 3000));
        QVERIFY(QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("key"), QStringLiteral("Escape")}) == 0);
        QVERIFY2(
            Until([&] {
                return !T.P().FullScreen() && !F.isFullScreen() && XArea(F.winId()) == Inner &&
                       F.windowHandle()->frameGeometry() == Outer;
            }),
            qPrintable(QStringLiteral("%1 (was %2)").arg(Text(XArea(F.winId())), Text(Inner))));
        QCOMPARE(F.pnl->size(), QSize(640, 360));
    }
};

QTEST_MAIN(TestMonitors)
#include "test_monitors.moc"
