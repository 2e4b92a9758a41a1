// SPDX-License-Identifier: GPL-2.0-or-later
// The player started before the main window, on an X window of its own, and
// the main window taking it over (Xvfb, the fake player).
#include "mainwindow/earlystart.h"
#include "mainwindow/mainfrm.h"

#include "platform/sysdirs.h"
#include "startup/windowsize.h"
#include "tests/testutil.h"
#include "tests/testutil/waits.h"
#include "windows/logfrm.h"

#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

// The program's start, up to the point where the window is built: the
// entry's connection, its early window and run, handed on to the window
// program's side (in this process: no exec in between).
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
        TEarlyHandOver H;
        if (!Player->Start(Name) || !Player->HandOver(H))
            return false;
        Early = std::make_unique<TEarlyStart>(H);
        return true;
    }
    TXWindow Window() const { return {Probe, Player->Window()}; }
};

// A child of the test's own that waits until its stdin closes.
struct TChild {
    pid_t Pid = 0;
    int In = -1;
    TChild() {
        int P[2];
        if (::pipe2(P, O_CLOEXEC) != 0)
            return;
        Pid = ::fork();
        if (Pid == 0) {
            char C;
            ::close(P[1]);
            ::dup2(P[0], 0);
            while (::read(0, &C, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(P[0]);
        In = P[1];
    }
    ~TChild() {
        ::close(In);
        int Status = 0;
        if (Pid > 0)
            ::waitpid(Pid, &Status, 0);
    }
};

bool CloseOnExec(int Fd) {
    return (::fcntl(Fd, F_GETFD) & FD_CLOEXEC) != 0;
}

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
        // The entry gave the player its first commands; the window counts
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

        QCOMPARE(S.Dir.StdinLines().count("seek 0 2"), 1);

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
        TEarlyHandOver H;
        QVERIFY(!S.Player->HandOver(H));
        QVERIFY(!TMPlayer::EarlyRunOffered());
        QCOMPARE(S.Player->Window(), xcb_window_t(0));
    }

    // On a slow start of the window program the real player sets its output
    // up in the early window before the panel takes it over, and plays on
    // there (on a window of a few pixels MPlayer's x11 output crashed).
    void playerPlaysBeforeTheTakeOver() {
        if (!QFileInfo::exists("/usr/bin/mplayer"))
            QSKIP("MPlayer is not installed");
        TStart S;
        platform::SetExecutableDir(QFileInfo(VELMORA_LAUNCHER).absolutePath().toStdString());
        qunsetenv("VELMORA_MPLAYER");
        TEarlyHandOver H;
        QVERIFY(S.Player->Start(VELMORA_FIXTURES "/mpeg4-352x288.avi") && S.Player->HandOver(H));
        QByteArray Lines;
        QDeadlineTimer Deadline(20000);
        // Reads the player's output until a line starts with Prefix (into
        // Line); false at its end (the player is gone) or at the deadline.
        const auto ReadUntil = [&](const QByteArray &Prefix, QByteArray &Line) {
            Lines.clear();
            while (!Deadline.hasExpired()) {
                pollfd P{H.Run.OutputRead, POLLIN, 0};
                if (::poll(&P, 1, 200) <= 0)
                    continue;
                char Buf[4096];
                const ssize_t N = ::read(H.Run.OutputRead, Buf, sizeof Buf);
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
            QVERIFY(::write(H.Run.InputWrite, Ask, sizeof Ask - 1) > 0);
            QVERIFY2(ReadUntil("ANS_TIME_POSITION=", Line), Lines.right(800).constData());
            Position = Line.mid(int(std::strlen("ANS_TIME_POSITION="))).toDouble();
            if (Position < 0.5)
                QTest::qWait(100); // the next query, as the poll would
        }
        EndHandOver(H);
    }

    // Across exec the hand-over is a variable: it is taken only when it
    // names what this process holds, and it never reaches a child.
    void handOverThroughTheEnvironment() {
        TStart S;
        TEarlyHandOver H;
        QVERIFY(S.Player->Start(Sample));
        QVERIFY(S.Player->HandOver(H));
        PassHandOverOnExec(H);
        QVERIFY(!CloseOnExec(H.Run.OutputRead) && !CloseOnExec(H.Connection));
        TEarlyHandOver Taken;
        QVERIFY(TakeHandOver(Taken));
        QVERIFY(std::getenv(EarlyRunVariable) == nullptr);
        QCOMPARE(EncodeHandOver(Taken), EncodeHandOver(H));
        for (const int Fd :
             {Taken.Connection, Taken.Run.InputWrite, Taken.Run.OutputRead, Taken.Run.GuardWrite})
            QVERIFY(CloseOnExec(Fd));
        // Once taken, the variable is gone: a second take finds nothing.
        QVERIFY(!TakeHandOver(Taken));
        const pid_t Pid = H.Run.Process;
        EndHandOver(H);
        QVERIFY(!ProcessExists(Pid));
    }

    void forgedHandOverIsLeftAlone_data() {
        QTest::addColumn<QString>("Case");
        for (const char *C :
             {"garbage", "no command line", "not a child", "this process", "a file for a pipe",
              "one descriptor twice", "pid out of range", "sign", "closed descriptor"})
            QTest::newRow(C) << QString(C);
    }
    void forgedHandOverIsLeftAlone() {
        QFETCH(QString, Case);
        TChild Child;
        QVERIFY(Child.Pid > 0);
        int Out[2], Guard[2];
        QVERIFY(::pipe2(Out, O_CLOEXEC) == 0 && ::pipe2(Guard, O_CLOEXEC) == 0);
        int Sock[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Sock) == 0);
        const int File = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        TEarlyHandOver H;
        H.Connection = Sock[0];
        H.Run.Process = Child.Pid;
        H.Run.InputWrite = Child.In;
        H.Run.OutputRead = Out[0];
        H.Run.GuardWrite = Guard[1];
        H.Run.Window = 0x400001;
        H.Run.CommandLine = "/x/VideoPlayer.DLL -slave clip.avi";
        // The genuine form is taken; each forgery below is not.
        ::setenv(EarlyRunVariable, EncodeHandOver(H).c_str(), 1);
        TEarlyHandOver Taken;
        QVERIFY(TakeHandOver(Taken));
        std::string Text = EncodeHandOver(H);
        if (Case == "garbage")
            Text = "12 x 4 5 6 7 cmd";
        else if (Case == "no command line")
            Text = Text.substr(0, Text.rfind(H.Run.CommandLine));
        else if (Case == "not a child")
            H.Run.Process = 1, Text = EncodeHandOver(H);
        else if (Case == "this process")
            H.Run.Process = ::getpid(), Text = EncodeHandOver(H);
        else if (Case == "a file for a pipe")
            H.Run.OutputRead = File, Text = EncodeHandOver(H);
        else if (Case == "one descriptor twice")
            H.Run.GuardWrite = H.Run.InputWrite, Text = EncodeHandOver(H);
        else if (Case == "pid out of range")
            Text = std::to_string(H.Connection) + " 99999999999999999999 " +
                   Text.substr(Text.find(' ', Text.find(' ') + 1) + 1);
        else if (Case == "sign")
            Text = "-" + Text;
        else if (Case == "closed descriptor")
            H.Connection = 1000, Text = EncodeHandOver(H);
        ::setenv(EarlyRunVariable, Text.c_str(), 1);
        QVERIFY(!TakeHandOver(Taken));
        QVERIFY(std::getenv(EarlyRunVariable) == nullptr);
        // Nothing it named was touched: the child runs, the pipes are open.
        QVERIFY(ProcessExists(Child.Pid));
        QVERIFY(::fcntl(Out[0], F_GETFD) >= 0 && ::fcntl(Sock[0], F_GETFD) >= 0);
        for (const int Fd : {Out[0], Out[1], Guard[0], Guard[1], Sock[0], Sock[1], File})
            ::close(Fd);
    }
};

QTEST_MAIN(TestEarlyStart)
#include "test_earlystart.moc"
