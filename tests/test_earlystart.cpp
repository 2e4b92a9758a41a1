// SPDX-License-Identifier: GPL-2.0-or-later
// The player started before the main window, on an X window of its own, and
// the main window taking it over (Xvfb, the fake player).
#include "earlystart.h"
#include "mainfrm.h"

#include "logfrm.h"
#include "sysdirs.h"
#include "testutil.h"
#include "waits.h"
#include "windowsize.h"

#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <poll.h>
#include <unistd.h>

namespace {

const std::string Sample = VELMORA_FIXTURES "/sample.mp4";
const std::string Other = VELMORA_FIXTURES "/audio.ogg";

// What the server says of a window, on a connection of the test's own.
struct TXWindow {
    xcb_connection_t *C;
    xcb_window_t W;
    xcb_window_t Parent() const {
        xcb_query_tree_reply_t *R = xcb_query_tree_reply(C, xcb_query_tree(C, W), nullptr);
        const xcb_window_t P = R != nullptr ? R->parent : 0;
        std::free(R);
        return P;
    }
    QSize Size() const {
        xcb_get_geometry_reply_t *R = xcb_get_geometry_reply(C, xcb_get_geometry(C, W), nullptr);
        const QSize S = R != nullptr ? QSize(R->width, R->height) : QSize();
        std::free(R);
        return S;
    }
    bool Viewable() const {
        xcb_get_window_attributes_reply_t *R =
            xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, W), nullptr);
        const bool V = R != nullptr && R->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(R);
        return V;
    }
};

long RecordedPid(const TFakePlayerDir &Dir) {
    QFile F(Dir.File("pid.txt"));
    return F.open(QIODevice::ReadOnly) ? F.readAll().trimmed().toLong() : 0;
}

QByteArray RecordedWid(const TFakePlayerDir &Dir) {
    const std::vector<QByteArray> Argv = Dir.Argv();
    for (std::size_t I = 0; I + 1 < Argv.size(); ++I)
        if (Argv[I] == "-wid")
            return Argv[I + 1];
    return QByteArray();
}

// A medium with a picture of 640 x 360, as the player tells it.
const char *const VideoScript = "print ID_VIDEO_ID=0\n"
                                "print ID_LENGTH=120.00\n"
                                "print VO: [x11] 640x360 => 640x360 Planar YV12\n"
                                "print Starting playback...\n";

// The program's start, up to the point where the window is built: main's
// connection, its early window and run, offered to the window's component.
struct TStart {
    TFakePlayerDir Dir{VideoScript};
    std::unique_ptr<TEarlyPlayer> Player;
    std::unique_ptr<TEarlyStart> Early;
    xcb_connection_t *Probe = nullptr;

    TStart() {
        platform::SetExecutableDir(Dir.Path());
        int Screen = 0;
        xcb_connection_t *C = xcb_connect(nullptr, &Screen);
        Player = std::make_unique<TEarlyPlayer>(C, Screen);
        Probe = xcb_connect(nullptr, nullptr);
    }
    ~TStart() {
        Early.reset();
        Player.reset();
        xcb_disconnect(Probe);
    }
    bool Start(const std::string &Name) {
        if (!Player->Start(Name))
            return false;
        Early = std::make_unique<TEarlyStart>(*Player);
        return TMPlayer::EarlyRunOffered();
    }
    TXWindow Window() const { return {Probe, Player->Window()}; }
};

} // namespace

class TestEarlyStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QString("xcb")); }

    // The window takes the run over: the same process, its command line in
    // the log, its window in the panel at the player's size through resizes
    // and full screen; after the run the panel's own window is used again.
    void windowTakesTheRunOver() {
        TStart S;
        QVERIFY(S.Start(Sample));
        QVERIFY(S.Early->Window() != 0);
        QCOMPARE(S.Early->Window(), static_cast<unsigned long long>(S.Player->Window()));
        QVERIFY(S.Dir.WaitArgv());
        const long Pid = RecordedPid(S.Dir);
        QCOMPARE(RecordedWid(S.Dir), QByteArray::number(S.Early->Window()));
        QVERIFY(!S.Window().Viewable()); // unseen until the window takes it
        // The size of a new window's panel, where the player may set its
        // output up before the take-over.
        QCOMPARE(S.Window().Size(), QSize(NewPanelWidth, NewPanelHeight));

        TfrmMain W(Sample);
        TMPlayer *P = W.Player();
        QVERIFY(!TMPlayer::EarlyRunOffered());
        QCOMPARE(long(P->ProcessId()), Pid);
        QCOMPARE(P->PictureWindow(), static_cast<unsigned long long>(S.Early->Window()));
        const QStringList Log = P->LogForm()->Text().split('\n');
        QVERIFY(Log.size() >= 3);
        QCOMPARE(Log[0], QString("command line:"));
        QVERIFY(Log[1].contains(" -wid " + QString::number(S.Early->Window()) + " "));
        QVERIFY(Log[1].endsWith(QString::fromStdString(Sample)));
        QCOMPARE(Log[2], QString());
        // Main gave the player its first commands; the window counts
        // them as sent and does not send them again.
        const QStringList &First = PlayerStartLines;
        QVERIFY(S.Dir.WaitStdinLines(First.size()));
        QCOMPARE(S.Dir.StdinLines().mid(0, First.size()), First);
        QCOMPARE(P->CommandsSent(), std::uint64_t(First.size()));

        W.show();
        QVERIFY(QTest::qWaitForWindowExposed(&W));
        const TXWindow X = S.Window();
        QCOMPARE(static_cast<WId>(X.Parent()), P->winId());
        const auto Follows = [&] { return X.Viewable() && X.Size() == P->size(); };
        QVERIFY(PumpUntil(Follows));
        const QSize Before = P->size();
        W.resize(W.width() + 120, W.height() + 90);
        QVERIFY(PumpUntil([&] { return P->size() != Before && Follows(); }));
        const QSize Windowed = P->size();
        P->SetFullScreen(true);
        QVERIFY(PumpUntil([&] { return P->width() > Windowed.width() && Follows(); }));
        P->SetFullScreen(false);
        QVERIFY(PumpUntil([&] { return P->size() == Windowed && Follows(); }));

        QCOMPARE(S.Dir.StdinLines().count("pausing_toggle seek 0 2"), 1);

        // The run ends: its window goes, the next run draws into the panel's.
        QVERIFY(StopAndWait(*P));
        QVERIFY(PumpUntil([&] { return !X.Viewable(); }));
        QCOMPARE(P->PictureWindow(), static_cast<unsigned long long>(P->winId()));
        S.Dir.ClearRecords();
        P->SetActive(true);
        QVERIFY(S.Dir.WaitArgv());
        QCOMPARE(RecordedWid(S.Dir), QByteArray::number(P->winId()));
        QVERIFY(RecordedPid(S.Dir) != Pid);
        QVERIFY(S.Dir.WaitStdinLines(First.size()));
        QCOMPARE(S.Dir.StdinLines().mid(0, First.size()), First);
        QVERIFY(StopAndWait(*P));
    }

    // A window that starts something else ends the early run and starts
    // its own; a name that cannot be played starts nothing early.
    void runNotTakenIsEnded() {
        TStart S;
        QVERIFY(S.Start(Other));
        QVERIFY(S.Dir.WaitArgv());
        const long Pid = RecordedPid(S.Dir);
        S.Dir.ClearRecords();
        TfrmMain W(Sample);
        TMPlayer *P = W.Player();
        QVERIFY(!TMPlayer::EarlyRunOffered());
        QVERIFY(!ProcessExists(Pid));
        QVERIFY(S.Dir.WaitArgv());
        QCOMPARE(long(P->ProcessId()), RecordedPid(S.Dir));
        QCOMPARE(RecordedWid(S.Dir), QByteArray::number(P->winId()));
        QVERIFY(StopAndWait(*P));
    }

    void unplayableNameStartsNothing() {
        TStart S;
        QVERIFY(!S.Start(VELMORA_FIXTURES "/no such file.mp4"));
        QVERIFY(!S.Start(""));
        TMPlayerEarlyRun Run;
        QVERIFY(!S.Player->TakeRun(Run));
        QVERIFY(!TMPlayer::EarlyRunOffered());
        QCOMPARE(S.Player->Window(), xcb_window_t(0));
    }

    // On a slow start of the window the real player sets its output
    // up in the early window before the panel takes it over, and plays on
    // there (on a window of a few pixels MPlayer's x11 output crashed).
    void playerPlaysBeforeTheTakeOver() {
        if (!QFileInfo::exists("/usr/bin/mplayer"))
            QSKIP("MPlayer is not installed");
        TStart S;
        platform::SetExecutableDir(QFileInfo(VELMORA_LAUNCHER).absolutePath().toStdString());
        qunsetenv("VELMORA_MPLAYER");
        TMPlayerEarlyRun Run;
        QVERIFY(S.Player->Start(VELMORA_FIXTURES "/mpeg4-352x288.avi") && S.Player->TakeRun(Run));
        QByteArray Lines;
        QDeadlineTimer Deadline(20000);
        // Reads the player's output until a line starts with Prefix (into
        // Line); false at its end (the player is gone) or at the deadline.
        const auto ReadUntil = [&](const QByteArray &Prefix, QByteArray &Line) {
            Lines.clear();
            while (!Deadline.hasExpired()) {
                pollfd P{Run.OutputRead, POLLIN, 0};
                if (::poll(&P, 1, 200) <= 0)
                    continue;
                char Buf[4096];
                const ssize_t N = ::read(Run.OutputRead, Buf, sizeof Buf);
                if (N <= 0)
                    return false;
                Lines.append(Buf, N);
                for (const QByteArray &L : Lines.split('\n'))
                    if (L.startsWith(Prefix)) {
                        Line = L.trimmed();
                        return true;
                    }
            }
            return false;
        };
        QByteArray Line;
        QVERIFY2(ReadUntil("VO:", Line), Lines.right(800).constData());
        // Half a second of the clip has played in the early window: the
        // player answers its position.
        double Position = 0;
        while (Position < 0.5) {
            const char Ask[] = "get_time_pos\n";
            QVERIFY(::write(Run.InputWrite, Ask, sizeof Ask - 1) > 0);
            QVERIFY2(ReadUntil("ANS_TIME_POSITION=", Line), Lines.right(800).constData());
            Position = Line.mid(int(std::strlen("ANS_TIME_POSITION="))).toDouble();
            if (Position < 0.5)
                QTest::qWait(100); // the next query, as the poll would
        }
        EndUnclaimedRun(Run);
    }
};

QTEST_MAIN(TestEarlyStart)
#include "test_earlystart.moc"
