// SPDX-License-Identifier: GPL-2.0-or-later
// The picture at every size: the real main window with Debian's mplayer as
// the child, on an X display (Xvfb) whose only video output is x11, so the
// player scales in software. The picture is found on a grab of the screen as
// the area of the clip's bright colour; it must have the video's shape, fill
// the space it has along one side, and have black around it.
#include "mainwindow/mainfrm.h"

#include "platform/sysdirs.h"
#include "tests/testutil/waits.h"
#include "ui/errorreport.h"
#include "windows/logfrm.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

QString Clip(const char *Name) {
    return QStringLiteral(VELMORA_FIXTURES "/%1").arg(QLatin1String(Name));
}

bool Until(const std::function<bool()> &Pred, int TimeoutMs = 10000) {
    return PumpUntil(Pred, TimeoutMs, 20);
}

QRect GlobalRect(const QWidget *W) {
    return QRect(W->mapToGlobal(QPoint(0, 0)), W->size());
}

// What a grab of a space shows: the rectangle around the clip's bright
// pixels, how much of it is bright, and how many pixels away from it are not
// black (a placeholder, a stale frame, the player's own background).
struct TPicture {
    QSize Space; // in device pixels
    QRect Box;
    double Filled = 0.0;
    int Stray = 0;

    QString Text() const {
        return QStringLiteral("space %1x%2, picture %3,%4 %5x%6, filled %7, stray %8")
            .arg(Space.width())
            .arg(Space.height())
            .arg(Box.x())
            .arg(Box.y())
            .arg(Box.width())
            .arg(Box.height())
            .arg(Filled)
            .arg(Stray);
    }
    bool HasShape(double Ratio) const {
        return !Box.isEmpty() &&
               std::abs(static_cast<double>(Box.width()) / Box.height() / Ratio - 1.0) <= 0.02;
    }
    // Touches two opposite sides of its space.
    bool FillsSpace() const {
        const bool Across = Box.left() <= 1 && Box.right() >= Space.width() - 2;
        const bool Down = Box.top() <= 1 && Box.bottom() >= Space.height() - 2;
        return Across || Down;
    }
    bool Clean() const { return Filled >= 0.98 && Stray == 0; }
};

QImage Grab(const QRect &Area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

TPicture LookAt(const QImage &Image) {
    const auto Level = [](QRgb P) { return std::max({qRed(P), qGreen(P), qBlue(P)}); };
    TPicture R;
    R.Space = Image.size();
    int Left = Image.width(), Top = Image.height(), Right = -1, Bottom = -1;
    for (int Y = 0; Y < Image.height(); ++Y) {
        const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
        for (int X = 0; X < Image.width(); ++X)
            if (Level(Line[X]) >= 0x60) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y);
            }
    }
    if (Right < 0)
        return R;
    R.Box = QRect(QPoint(Left, Top), QPoint(Right, Bottom));
    // Scaled edges may blend into the black for a pixel or two.
    const QRect Edge = R.Box.adjusted(-2, -2, 2, 2);
    const QRect Inner = R.Box.adjusted(1, 1, -1, -1);
    qint64 Bright = 0;
    for (int Y = 0; Y < Image.height(); ++Y) {
        const auto *Line = reinterpret_cast<const QRgb *>(Image.constScanLine(Y));
        for (int X = 0; X < Image.width(); ++X) {
            const int L = Level(Line[X]);
            if (Inner.contains(X, Y))
                Bright += L >= 0x60;
            else if (!Edge.contains(X, Y) && L > 0x08)
                ++R.Stray;
        }
    }
    R.Filled = Inner.isEmpty() ? 0.0 : static_cast<double>(Bright) / Inner.width() / Inner.height();
    return R;
}

TPicture Look(const QRect &Area) {
    return LookAt(Grab(Area));
}

// Waits until the grab of Space() shows a picture for which Good holds;
// Seen keeps the last look.
bool Shows(const std::function<QRect()> &Space, const std::function<bool(const TPicture &)> &Good,
           TPicture &Seen, int TimeoutMs = 10000) {
    return Until(
        [&] {
            Seen = Look(Space());
            return Good(Seen);
        },
        TimeoutMs);
}

// One main window playing one clip.
struct TWindow {
    std::unique_ptr<TfrmMain> F;
    explicit TWindow(const QString &Media, TMPlayerAspect Aspect = mpaAutoDetect) {
        F = std::make_unique<TfrmMain>(std::string());
        // The next medium goes to a spare player, as in the program.
        P().SetSparePlayer(true);
        P().SetAspect(Aspect);
        // However slow the machine, the clip still plays while it is looked at.
        P().SetParams("-loop 0");
        F->show();
        F->WMDropFiles({QFile::encodeName(Media).toStdString()});
    }
    ~TWindow() { StopAndWait(P()); }
    TMPlayer &P() const { return *F->Player(); }
    QString Log() const { return P().LogForm()->Text().right(1500); }
    // The size the player draws at, from its video-output line.
    QSize Native() const {
        const TMediaPropList *Props = P().MediaProps();
        const int W = Props->IndexOf("VIDEONATIVE_WIDTH");
        const int H = Props->IndexOf("VIDEONATIVE_HEIGHT");
        if (W < 0 || H < 0)
            return QSize();
        return QSize(std::stoi(Props->Values(W)), std::stoi(Props->Values(H)));
    }
    // The window fits the video; the player lies where it belongs.
    bool Fitted(QSize Panel) const {
        return F->windowHandle() && F->windowHandle()->isExposed() && F->pnl->size() == Panel &&
               P().geometry() ==
                   TMPlayer::PictureRect(F->pnl->size(), Native().width(), Native().height());
    }
    QRect Panel() const { return GlobalRect(F->pnl); }
};

} // namespace

class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(
            QFile::exists(QString::fromStdString(platform::ExecutableDir() + "/VideoPlayer.DLL")),
            "the player launcher belongs beside the test");
    }
    void init() {
        Reported.clear();
        ui::SetExceptionHandler(
            [this](const std::string &M) { Reported << QString::fromStdString(M); });
    }
    void cleanup() {
        ui::SetExceptionHandler(nullptr);
        QVERIFY2(Reported.isEmpty(), qPrintable(Reported.join('\n')));
    }

    // The picture's place in a space, worked out.
    void pictureRect_data() {
        QTest::addColumn<QSize>("space");
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("same size") << QSize(640, 360) << QSize(640, 360) << QRect(0, 0, 640, 360);
        QTest::newRow("4:3 on 16:10")
            << QSize(1280, 800) << QSize(640, 480) << QRect(106, 0, 1067, 800);
        QTest::newRow("2.35:1 in a tall space")
            << QSize(600, 700) << QSize(564, 240) << QRect(0, 222, 600, 255);
        QTest::newRow("scaled fit, rounded")
            << QSize(1244, 700) << QSize(3840, 2160) << QRect(0, 0, 1244, 700);
        QTest::newRow("shape unknown") << QSize(300, 200) << QSize(-1, -1) << QRect(0, 0, 300, 200);
        QTest::newRow("extreme shape")
            << QSize(300, 200) << QSize(1, 2000000000) << QRect(142, 0, 16, 200);
        QTest::newRow("empty space") << QSize(0, 200) << QSize(4, 3) << QRect(-8, 0, 16, 200);
        QTest::newRow("a sliver of a panel")
            << QSize(300, 2) << QSize(352, 288) << QRect(142, -7, 16, 16);
        QTest::newRow("narrow, shape unknown")
            << QSize(3, 200) << QSize(-1, -1) << QRect(-6, 0, 16, 200);
    }
    void pictureRect() {
        QFETCH(QSize, space);
        QFETCH(QSize, video);
        QFETCH(QRect, expected);
        QCOMPARE(TMPlayer::PictureRect(space, video.width(), video.height()), expected);
    }

    // Each clip fits the window exactly, then keeps its shape in full
    // screen, maximised and at a size the person gives the window.
    void shape_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("aspect");
        QTest::addColumn<QSize>("native");
        QTest::addColumn<QString>("way");
        struct TClip {
            const char *Tag, *File;
            TMPlayerAspect Aspect;
            QSize Native;
        };
        const TClip Clips[] = {{"4:3", "shape-4x3.mp4", mpaAutoDetect, {480, 360}},
                               {"2.35:1", "shape-235x100.mp4", mpaAutoDetect, {752, 320}},
                               {"1:1", "shape-1x1.mp4", mpaAutoDetect, {400, 400}},
                               {"1:1 as 16:9", "shape-1x1.mp4", mpa160_90, {712, 400}}};
        for (const TClip &C : Clips)
            for (const char *Way : {"full screen", "maximised", "resized"})
                QTest::addRow("%s %s", C.Tag, Way)
                    << Clip(C.File) << static_cast<int>(C.Aspect) << C.Native << Way;
    }
    void shape() {
        QFETCH(QString, clip);
        QFETCH(int, aspect);
        QFETCH(QSize, native);
        QFETCH(QString, way);
        const double Ratio = static_cast<double>(native.width()) / native.height();
        TWindow W(clip, static_cast<TMPlayerAspect>(aspect));
        TfrmMain &F = *W.F;
        QVERIFY2(Until([&] { return W.Fitted(native); }),
                 qPrintable(QStringLiteral("pnl %1x%2, player %3x%4\n")
                                .arg(F.pnl->width())
                                .arg(F.pnl->height())
                                .arg(W.P().width())
                                .arg(W.P().height()) +
                            W.Log()));
        const WId Window = W.P().winId();
        const auto Panel = [&] { return W.Panel(); };
        const auto Whole = [&](const TPicture &S) { return S.Space == S.Box.size() && S.Clean(); };
        TPicture Seen;
        // At its own size the picture is the whole panel: no bars.
        QVERIFY2(Shows(Panel, Whole, Seen), qPrintable(Seen.Text()));

        const auto Kept = [&](const TPicture &S) {
            return S.HasShape(Ratio) && S.FillsSpace() && S.Clean();
        };
        if (way == QLatin1String("full screen")) {
            W.P().SetFullScreen(true);
            const QRect Screen = F.screen()->geometry();
            QVERIFY(Until([&] { return F.isFullScreen() && F.pnl->size() == Screen.size(); }));
            QVERIFY2(Shows([&] { return Screen; }, Kept, Seen), qPrintable(Seen.Text()));
            // Back in the window, nothing of the full-screen picture stays.
            W.P().SetFullScreen(false);
            QVERIFY(Until([&] { return !F.isFullScreen() && W.Fitted(native); }));
            QVERIFY2(Shows(Panel, Whole, Seen), qPrintable(Seen.Text()));
        } else if (way == QLatin1String("maximised")) {
            const QSize Before = F.pnl->size();
            F.showMaximized();
            // A desktop without a window manager leaves the size as it was.
            QVERIFY(Until([&] { return F.isMaximized(); }));
            if (F.windowHandle()->isExposed())
                Until([&] { return F.pnl->size() != Before; }, 2000);
            QVERIFY2(Shows(Panel, Kept, Seen), qPrintable(Seen.Text()));
        } else {
            // The other shape: a wide picture in a tall panel, and the other
            // way round.
            const QSize Outer = Ratio > 1.5 ? QSize(620, 760) : QSize(1100, 480);
            F.resize(Outer - (F.frameGeometry().size() - F.size()));
            QVERIFY(Until([&] { return F.pnl->size() != native; }));
            QVERIFY2(Shows(Panel, Kept, Seen), qPrintable(Seen.Text()));
            // The panel's other side has the bars.
            QVERIFY2(Seen.Box.size() != Seen.Space, qPrintable(Seen.Text()));
        }
        // The player drew into the same window throughout.
        QCOMPARE(W.P().winId(), Window);
        QVERIFY2(W.P().LogForm()->Text().contains(QStringLiteral(" -wid %1 ").arg(Window)),
                 qPrintable(W.Log()));
        QVERIFY(W.P().Active());
    }

    // Bursts of screenshots while the window goes full screen and comes
    // back: the picture area shows black or the picture at its new scale,
    // never the frame drawn for the old size, and the panel around the
    // picture stays black. The clip is orange with a blue box in its top left
    // corner a tenth of its size; a frame left at the old scale puts the
    // other colour in the band between the two boxes' right edges.
    void fullScreenBurst() {
        const QSize native(854, 480);
        TWindow W(Clip("corner-854x480.mp4"));
        TfrmMain &F = *W.F;
        QVERIFY2(Until([&] { return W.Fitted(native); }), qPrintable(W.Log()));
        TPicture Seen;
        QVERIFY2(Shows([&] { return W.Panel(); },
                       [](const TPicture &S) { return S.Space == S.Box.size() && S.Clean(); },
                       Seen),
                 qPrintable(Seen.Text()));
        const QRect Screen = F.screen()->geometry();
        // In the player's own coordinates; inside both boxes' height, between
        // their right edges (86 px at native size, 129 px on this screen).
        const QRect Band(92, 4, 30, 40);
        const auto Count = [](const QImage &Shot, const QRect &Area, auto &&Is) {
            int N = 0;
            const QRect In = Area & Shot.rect();
            for (int Y = In.top(); Y <= In.bottom(); ++Y) {
                const auto *Line = reinterpret_cast<const QRgb *>(Shot.constScanLine(Y));
                for (int X = In.left(); X <= In.right(); ++X)
                    N += Is(Line[X]) ? 1 : 0;
            }
            return N;
        };
        const auto Orange = [](QRgb P) { return qRed(P) >= 0xa0 && qBlue(P) < 0x80; };
        const auto Blue = [](QRgb P) { return qBlue(P) >= 0xa0 && qRed(P) < 0x80; };
        const auto Bright = [](QRgb P) { return std::max({qRed(P), qGreen(P), qBlue(P)}) > 0x30; };
        for (const bool On : {true, false}) {
            const QString Step = On ? QStringLiteral("entering") : QStringLiteral("leaving");
            W.P().SetFullScreen(On);
            QElapsedTimer Clock;
            Clock.start();
            qint64 Settled = -1;
            int Frames = 0, StaleFrames = 0, StrayFrames = 0;
            QString Failure;
            while (Clock.elapsed() < 10000 && (Settled < 0 || Clock.elapsed() < Settled + 600)) {
                QCoreApplication::processEvents();
                const QRect Picture = GlobalRect(&W.P()).translated(-Screen.topLeft());
                const QRect Panel = W.Panel().translated(-Screen.topLeft());
                const QImage Shot = Grab(Screen);
                ++Frames;
                const QRect Where = Band.translated(Picture.topLeft());
                // The old scale's colour in the band: the old frame.
                const int Stale = On ? Count(Shot, Where, Orange) : Count(Shot, Where, Blue);
                // Anything lit on the panel beside the picture.
                int Stray = 0;
                const QRect Edge = Picture.adjusted(-2, -2, 2, 2);
                for (const QRect &Part :
                     {QRect(Panel.left(), Panel.top(), Panel.width(), Edge.top() - Panel.top()),
                      QRect(QPoint(Panel.left(), Edge.bottom() + 1), Panel.bottomRight()),
                      QRect(QPoint(Panel.left(), Edge.top()),
                            QPoint(Edge.left() - 1, Edge.bottom())),
                      QRect(QPoint(Edge.right() + 1, Edge.top()),
                            QPoint(Panel.right(), Edge.bottom()))})
                    if (Part.isValid())
                        Stray += Count(Shot, Part, Bright);
                const auto Keep = [&](const QString &What) {
                    const QString Name =
                        QDir::temp().filePath(QStringLiteral("velmora-burst-%1.png").arg(Step));
                    if (Failure.isEmpty()) {
                        Shot.save(Name);
                        Failure = QStringLiteral("%1, %2 ms in: %3 (picture %4,%5 %6x%7; %8)")
                                      .arg(Step)
                                      .arg(Clock.elapsed())
                                      .arg(What)
                                      .arg(Picture.x())
                                      .arg(Picture.y())
                                      .arg(Picture.width())
                                      .arg(Picture.height())
                                      .arg(Name);
                    }
                };
                if (Stale > Where.width() * Where.height() / 4) {
                    ++StaleFrames;
                    Keep(QStringLiteral("the frame of the old size, %1 px").arg(Stale));
                }
                if (Stray > 0) {
                    ++StrayFrames;
                    Keep(QStringLiteral("%1 px lit beside the picture").arg(Stray));
                }
                // Done once the window has its new state and the picture
                // shows at the new scale.
                const bool There = On ? F.isFullScreen() && F.pnl->size() == Screen.size()
                                      : !F.isFullScreen() && W.Fitted(native);
                const int Right = On ? Count(Shot, Where, Blue) : Count(Shot, Where, Orange);
                if (Settled < 0 && There && Right == Where.width() * Where.height())
                    Settled = Clock.elapsed();
            }
            QVERIFY2(Settled >= 0,
                     qPrintable(Step + QStringLiteral(": no picture at the new size\n") + W.Log()));
            qInfo("%s: %d screenshots, %d with the old frame, %d with stray pixels; settled at "
                  "%lld ms",
                  qPrintable(Step), Frames, StaleFrames, StrayFrames, Settled);
            QVERIFY2(Failure.isEmpty(), qPrintable(Failure));
        }
        QVERIFY(W.P().Active());
    }

    // A very small video: the window stays wide enough for a usable track
    // bar, and the picture keeps its own size in the middle of the panel.
    void smallVideo() {
        TWindow W(Clip("shape-tiny.mp4"));
        TfrmMain &F = *W.F;
        QVERIFY2(Until([&] { return W.Native() == QSize(64, 48) && F.pnl->height() == 48; }),
                 qPrintable(W.Log()));
        QVERIFY2(F.TrackBar()->width() >= 150, qPrintable(QString::number(F.TrackBar()->width())));
        TPicture Seen;
        const QRect Panel = W.Panel();
        QVERIFY2(Shows([&] { return Panel; },
                       [&](const TPicture &S) {
                           const QPoint Off = S.Box.center() - QRect(QPoint(), S.Space).center();
                           return S.Box.size() == QSize(64, 48) && std::abs(Off.x()) <= 1 &&
                                  std::abs(Off.y()) <= 1 && S.Clean();
                       },
                       Seen),
                 qPrintable(Seen.Text()));
        // The person cannot make the window narrower either.
        F.resize(100, F.height());
        QVERIFY(Until([&] { return F.TrackBar()->width() >= 150; }, 3000));
    }

    // The first picture shows as soon as the player has it (it seeks to the
    // start first), and the seek puts no position bar over the picture for
    // the second such a bar would last: every pixel inside the picture is
    // the clip's colour.
    void noPositionBarAtTheStart() {
        TWindow W(Clip("shape-4x3.mp4"));
        const auto Stray = [&](QRect &Box) {
            const QImage Image = Grab(W.Panel());
            Box = LookAt(Image).Box.adjusted(3, 3, -3, -3);
            int Count = 0;
            for (int Y = std::max(Box.top(), 0); Y <= Box.bottom() && Y < Image.height(); ++Y)
                for (int X = std::max(Box.left(), 0); X <= Box.right() && X < Image.width(); ++X) {
                    const QRgb P = Image.pixel(X, Y);
                    Count += std::abs(qRed(P) - 0xf0) > 48 || std::abs(qGreen(P) - 0xa0) > 48 ||
                             std::abs(qBlue(P) - 0x30) > 48;
                }
            return Count;
        };
        QRect Box;
        QVERIFY2(Until([&] {
                     Stray(Box);
                     return Box.width() >= 100 && Box.height() >= 75;
                 }),
                 qPrintable(W.Log()));
        QElapsedTimer Clock;
        Clock.start();
        int Looks = 0;
        while (Clock.elapsed() < 1200) {
            const int Count = Stray(Box);
            ++Looks;
            QVERIFY2(Count == 0, qPrintable(QStringLiteral("%1 pixels of the picture %2x%3 are "
                                                           "not the clip's colour after %4 ms")
                                                .arg(Count)
                                                .arg(Box.width())
                                                .arg(Box.height())
                                                .arg(Clock.elapsed())));
            QTest::qWait(40);
        }
        QVERIFY(Looks >= 5);
    }

    // The person shrinks the window until its panel is a sliver: the picture
    // keeps its smallest size and the player plays on (MPlayer's x11 output
    // crashed on a window a few pixels high).
    void sliverOfAPanel() {
        TWindow W(Clip("mpeg4-352x288.avi"));
        TfrmMain &F = *W.F;
        QVERIFY2(Until([&] { return W.Native() == QSize(352, 288) && F.pnl->height() == 288; }),
                 qPrintable(W.Log()));
        F.resize(F.width(), F.height() - F.pnl->height() + 2);
        QVERIFY(Until([&] { return F.pnl->height() <= 2; }));
        QCOMPARE(W.P().size(), QSize(TMPlayer::MinPictureSide, TMPlayer::MinPictureSide));
        // A second of the clip plays at that size (the clip loops).
        double Last = W.P().TimePos(), Played = 0;
        QVERIFY2(Until(
                     [&] {
                         const double Now = W.P().TimePos();
                         Played += Now > Last ? Now - Last : 0.0;
                         Last = Now;
                         return Played >= 1.0;
                     },
                     15000),
                 qPrintable(W.Log()));
        QVERIFY(W.P().Active());
    }

    // The sizes people play, on a display the player takes for a remote one
    // (numbered 10 or higher, as remote desktops and ssh give; the suite's
    // displays are): its x11 output draws there without shared memory. The
    // widths are 2 more than a multiple of 4, the player is resized through
    // widths of every remainder, and it goes full screen; after each step it
    // still plays and its picture fills its place.
    void remoteDisplay_data() {
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QString>("way");
        for (const QSize V : {QSize(854, 480), QSize(470, 264), QSize(1366, 768)})
            for (const char *Way : {"native", "resized", "full screen"})
                QTest::addRow("%dx%d %s", V.width(), V.height(), Way) << V << QString(Way);
    }
    void remoteDisplay() {
        QFETCH(QSize, video);
        QFETCH(QString, way);
        const QByteArray Display = qgetenv("DISPLAY");
        const int Colon = Display.lastIndexOf(':');
        if (Colon < 0 || Display.mid(Colon + 1).split('.').value(0).toInt() < 10)
            QSKIP("the display is local: the player draws with shared memory there");
        const QString Media = MadeClip(video);
        QVERIFY2(!Media.isEmpty(), "ffmpeg made no clip");
        TWindow W(Media);
        TfrmMain &F = *W.F;
        const double Ratio = static_cast<double>(video.width()) / video.height();
        const QRect Area = F.screen()->availableGeometry();
        const bool Fits =
            video.width() <= Area.width() - 40 && video.height() <= Area.height() - 120;
        QVERIFY2(Until([&] { return W.Native() == video && (!Fits || W.Fitted(video)); }),
                 qPrintable(W.Log()));
        TPicture Seen;
        // The clips are wide and every place is taller than they need: the
        // picture spans its place's whole width, without bars at the sides.
        const auto Kept = [&](const TPicture &S) {
            return S.HasShape(Ratio) && S.Box.left() <= 1 && S.Box.right() >= S.Space.width() - 2 &&
                   S.Clean();
        };
        const auto Playing = [&](const char *Step) {
            // Half a second of the clip plays on (it loops).
            double Last = W.P().TimePos(), Played = 0;
            const bool On = Until(
                [&] {
                    const double Now = W.P().TimePos();
                    Played += Now > Last ? Now - Last : 0.0;
                    Last = Now;
                    return Played >= 0.5 || !W.P().Active();
                },
                10000);
            return On && W.P().Active() && Reported.isEmpty()
                       ? QString()
                       : QStringLiteral("%1: the player stopped\n").arg(QLatin1String(Step)) +
                             Reported.join('\n') + W.Log();
        };
        QString Failed = Playing("at the start");
        QVERIFY2(Failed.isEmpty(), qPrintable(Failed));
        if (way == QLatin1String("native")) {
            QVERIFY2(Shows([&] { return W.Panel(); }, Kept, Seen), qPrintable(Seen.Text()));
        } else if (way == QLatin1String("resized")) {
            for (const int Width : {700, 701, 702, 703, 998, 1001}) {
                // A panel taller than the picture needs: the picture is that
                // wide.
                const QSize Panel(Width, Width * video.height() / video.width() + 40);
                F.resize(F.size() - F.pnl->size() + Panel);
                QVERIFY(Until([&] { return F.pnl->size() == Panel; }));
                QVERIFY(Until([&] { return W.P().width() == Width; }));
                Failed = Playing(qPrintable(QStringLiteral("%1 px wide").arg(Width)));
                QVERIFY2(Failed.isEmpty(), qPrintable(Failed));
                QVERIFY2(Shows([&] { return W.Panel(); }, Kept, Seen),
                         qPrintable(QStringLiteral("%1 px: ").arg(Width) + Seen.Text()));
            }
        } else {
            W.P().SetFullScreen(true);
            const QRect Screen = F.screen()->geometry();
            QVERIFY(Until([&] { return F.isFullScreen() && F.pnl->size() == Screen.size(); }));
            Failed = Playing("in full screen");
            QVERIFY2(Failed.isEmpty(), qPrintable(Failed));
            QVERIFY2(Shows([&] { return Screen; }, Kept, Seen), qPrintable(Seen.Text()));
        }
        QVERIFY(W.P().Active());
    }

    // A scaled screen (run with QT_SCALE_FACTOR=2): the native size is the
    // video's pixels at the screen's scale, and the picture fills it.
    void scaledScreen() {
        const qreal Scale = QGuiApplication::primaryScreen()->devicePixelRatio();
        if (Scale < 1.5)
            QSKIP("the screen is not scaled (QT_SCALE_FACTOR)");
        TWindow W(Clip("shape-4x3.mp4"));
        QVERIFY2(Until([&] { return W.Fitted(QSize(480, 360)); }), qPrintable(W.Log()));
        TPicture Seen;
        const QSize Device(qRound(480 * Scale), qRound(360 * Scale));
        QVERIFY2(Shows([&] { return W.Panel(); },
                       [&](const TPicture &S) {
                           return S.Space == Device && S.Box.size() == Device && S.Clean();
                       },
                       Seen),
                 qPrintable(Seen.Text()));
    }

private:
    QStringList Reported;
    QTemporaryDir Clips;

    // A clip of the clip's bright colour at Size, made once per size.
    QString MadeClip(QSize Size) {
        const QString File =
            Clips.filePath(QStringLiteral("clip-%1x%2.mp4").arg(Size.width()).arg(Size.height()));
        if (QFile::exists(File))
            return File;
        QProcess Ffmpeg;
        Ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("color=c=0xf0a030:size=%1x%2:rate=25:duration=4")
                          .arg(Size.width())
                          .arg(Size.height()),
                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", File});
        return Ffmpeg.waitForFinished(60000) && Ffmpeg.exitCode() == 0 && QFile::exists(File)
                   ? File
                   : QString();
    }
};

QTEST_MAIN(TestPicture)
#include "test_picture.moc"
