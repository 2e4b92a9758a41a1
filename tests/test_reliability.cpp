// SPDX-License-Identifier: GPL-2.0-or-later
// Reliability of the player component against the fake player: many runs in
// one process leak nothing; a child that crashes, hangs, floods its output or
// misbehaves otherwise still ends its run cleanly, once, without freezing the
// window; and a Velmora killed while it plays leaves no player behind.
//
// The number of runs in cycles() comes from VELMORA_CYCLES (default 200, as
// in CI). The full count:
//
//   VELMORA_CYCLES=1000 ctest --test-dir build -R test_reliability --output-on-failure
//
// chattyDay() runs only with VELMORA_DAY set, as the ctest test_reliability_day.
#include "component/mplayer.h"

#include "platform/sysdirs.h"
#include "player/logstore.h"
#include "player/readerthread.h"
#include "tests/testutil.h"
#include "ui/errorreport.h"
#include "windows/logfrm.h"

#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ORPHANPROBE_PATH
#error ORPHANPROBE_PATH must name the orphan probe binary
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_SANITIZED 1
#endif
#endif

namespace {

// A player that counts what its run delivers. Marker is a line the test
// looks for; MarkerLines counts its dispatches, MarkerLogged those that went
// the whole way to the log and OnLogAdd. ReadyLines counts the dispatches of
// the line Ready.
class TCountingPlayer : public TMPlayer {
public:
    TCountingPlayer() {
        platform::SetWindowsDirectory("/nonexistent");
        SetMediaAddr("/media/clip.avi");
        SetOnPlayEnd([this](TMPlayer *) { ++PlayEnds; });
        SetOnStartPlay([this](TMPlayer *) { ++Starts; });
        SetOnLogAdd([this](TMPlayer *) { ++LogAdds; });
    }
    void ResetCounts(const std::string &NewMarker, const std::string &NewReady) {
        Marker = NewMarker;
        Ready = NewReady;
        PlayEnds = Starts = 0;
        Lines = LogAdds = MarkerLines = MarkerLogged = ReadyLines = 0;
        LongestLine = 0;
        MarkerAt.invalidate();
    }

    std::string Marker;
    std::string Ready;
    int PlayEnds = 0;
    int Starts = 0;
    qint64 Lines = 0;
    qint64 LogAdds = 0;
    qint64 MarkerLines = 0;
    qint64 MarkerLogged = 0;
    qint64 ReadyLines = 0;
    std::size_t LongestLine = 0;
    QElapsedTimer MarkerAt; // since the first marker line was dispatched

protected:
    void DoLine(const std::string &Line) override {
        ++Lines;
        LongestLine = std::max(LongestLine, Line.size());
        const bool IsMarker = !Marker.empty() && Line == Marker;
        const qint64 Logged = LogAdds;
        if (!Ready.empty() && Line == Ready)
            ++ReadyLines;
        TMPlayer::DoLine(Line);
        if (IsMarker) {
            if (!MarkerAt.isValid())
                MarkerAt.start();
            ++MarkerLines;
            MarkerLogged += LogAdds > Logged ? 1 : 0;
        }
    }
};

// Lets the event loop run until Pred holds; false on timeout.
bool WaitUntil(const std::function<bool()> &Pred, int TimeoutMs) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Pred()) {
        if (Deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Dispatches the player's buffered lines itself (its poll is stopped) until
// Pred holds.
bool DispatchUntil(TMPlayer &P, const std::function<bool()> &Pred, int TimeoutMs = 5000) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Pred()) {
        if (Deadline.hasExpired())
            return false;
        P.DispatchLines();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

// Waits until this process has exactly Fds descriptors and Threads threads:
// the threads of an ended run take a moment to leave after their last step.
bool CountsSettle(int Fds, int Threads, int TimeoutMs = 3000) {
    return WaitUntil([&] { return OpenFdCount() == Fds && ThreadCount() == Threads; }, TimeoutMs);
}

// The fields of /proc/<pid>/stat after the command name; empty when the
// process does not exist.
QList<QByteArray> StatFields(long Pid) {
    QFile F(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!F.open(QIODevice::ReadOnly))
        return {};
    const QByteArray S = F.readAll();
    const qsizetype Close = S.lastIndexOf(')');
    return Close < 0 ? QList<QByteArray>() : S.mid(Close + 2).split(' ');
}

char ProcessState(long Pid) {
    const auto F = StatFields(Pid);
    return F.isEmpty() || F[0].isEmpty() ? '\0' : F[0][0];
}

long ParentOf(long Pid) {
    const auto F = StatFields(Pid);
    return F.size() > 1 ? F[1].toLong() : -1;
}

// Every process whose parent is this one, zombies included.
QList<long> OurChildren() {
    QList<long> R;
    const auto Names = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &Name : Names) {
        bool Ok = false;
        const long Pid = Name.toLong(&Ok);
        if (Ok && ParentOf(Pid) == ::getpid())
            R << Pid;
    }
    return R;
}

// Processes of any parent whose short name (comm) is Name.
QSet<long> ProcessesNamed(const QByteArray &Name) {
    QSet<long> R;
    const auto Names = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &Entry : Names) {
        bool Ok = false;
        const long Pid = Entry.toLong(&Ok);
        QFile F(QStringLiteral("/proc/%1/comm").arg(Entry));
        if (Ok && F.open(QIODevice::ReadOnly) && F.readAll().trimmed() == Name)
            R << Pid;
    }
    return R;
}

QByteArray CommandLineOf(long Pid) {
    QFile F(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    if (!F.open(QIODevice::ReadOnly))
        return {};
    QByteArray B = F.readAll();
    while (B.endsWith('\0') || B.endsWith(' '))
        B.chop(1);
    return B;
}

long ReadPidFile(const QString &File) {
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? F.readAll().trimmed().toLong() : 0;
}

// The largest gap between the ticks of a 50 ms timer: the longest time the
// event loop, and so the window, was kept from turning.
class TGapMonitor {
public:
    TGapMonitor() {
        FTimer.setInterval(50);
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FClock.start();
        FTimer.start();
    }
    qint64 MaxGapMs() {
        Tick();
        return FMax;
    }

private:
    void Tick() {
        const qint64 Now = FClock.elapsed();
        FMax = std::max(FMax, Now - FLast);
        FLast = Now;
    }
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    qint64 FMax = 0;
};

// More runnable work than cores: the load average of the last minute.
bool Busy() {
    QFile F(QStringLiteral("/proc/loadavg"));
    return F.open(QIODevice::ReadOnly) &&
           F.readAll().split(' ').value(0).toDouble() > QThread::idealThreadCount();
}

int CycleCount() {
    bool Ok = false;
    const int N = qEnvironmentVariableIntValue("VELMORA_CYCLES", &Ok);
    return Ok ? std::max(N, 2) : 200;
}

// Text of a fake-player script line: Bytes as \xHH escapes.
QString Escaped(const QByteArray &Bytes) {
    QString S;
    for (const char C : Bytes)
        S += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(C), 2, 16, QLatin1Char('0'));
    return S;
}

// Pseudo-random bytes (a fixed sequence): every value, NUL and LF included.
QByteArray Garbage(int Size) {
    QByteArray B(Size, '\0');
    std::uint32_t X = 0x9e3779b9u;
    for (char &C : B) {
        X ^= X << 13;
        X ^= X >> 17;
        X ^= X << 5;
        C = static_cast<char>(X >> 24);
    }
    return B;
}

// The sanitizers' own allocators keep freed memory aside and slow every copy
// several times over: there the resident size says nothing about leaks
// (LeakSanitizer checks those) and the time bounds get room to match.
#ifdef VELMORA_SANITIZED
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
constexpr qint64 MaxUiGapMs = Sanitized ? 6000 : 2000;

const QByteArray FloodLine = "A:  12.3 V:  12.3 A-V:  0.000 ct:  0.000 296/296  4%  1%  0.4% 0 0";
constexpr qint64 FloodBytes = 100ll << 20;
constexpr qint64 BigLineBytes = 10ll << 20;

} // namespace

class TestReliability : public QObject {
    Q_OBJECT

    QStringList FReported; // errors that reached the standard error report
    std::unique_ptr<TCountingPlayer> FPlayer;
    int FBaseFds = 0;
    int FBaseThreads = 0;

    // The player of the fault table: it lives across the rows, like the
    // program's single component. One ordinary run first, so that the
    // baseline already holds what an ended run keeps until the next start.
    void FaultPlayer(const TFakePlayerDir &Warmup) {
        if (FPlayer)
            return;
        const int ThreadsBefore = ThreadCount();
        FPlayer = std::make_unique<TCountingPlayer>();
        FPlayer->SetMPlayerPath(Warmup.Path());
        FPlayer->SetActive(true);
        QVERIFY(WaitUntil([&] { return FPlayer->Starts == 1; }, 5000));
        FPlayer->SetActive(false);
        QVERIFY(
            WaitUntil([&] { return !FPlayer->Active() && FPlayer->Reader()->Finished(); }, 5000));
        WaitUntil([&] { return ThreadCount() <= ThreadsBefore; }, 2000);
        FBaseFds = OpenFdCount();
        FBaseThreads = ThreadCount();
    }

private slots:
    void initTestCase() {
        ui::SetExceptionHandler(
            [this](const std::string &M) { FReported << QString::fromStdString(M); });
        platform::SetWindowsDirectory("/nonexistent");
    }

    void cleanupTestCase() {
        FPlayer.reset();
        ui::SetExceptionHandler({});
    }

    // Start, some output, dispatch, stop; every other run the child ignores
    // "quit" and the second stop request kills it.
    void cycles() {
        const int N = CycleCount();
        const QString Output =
            "print ID_VIDEO_ID=0\nprint ID_LENGTH=12.50\nprint Starting playback...\n";
        TFakePlayerDir Dir;
        TCountingPlayer P;
        P.PollTimer()->stop();
        P.SetDispatchOnArrival(false);
        P.SetMPlayerPath(Dir.Path());
        const int ThreadsBefore = ThreadCount();
        int Fds1 = 0, Threads1 = 0;
        long Rss1 = 0;
        QElapsedTimer Clock;
        Clock.start();
        for (int I = 0; I < N; ++I) {
            const bool Kill = I % 2 == 1;
            Dir.SetScript(Kill ? Output + "ignorequit\n" : Output);
            P.SetActive(true);
            const long Pid = P.ProcessId();
            QVERIFY(Pid > 0);
            QVERIFY2(DispatchUntil(P, [&] { return P.Starts == I + 1; }),
                     qPrintable(QStringLiteral("cycle %1: no start of playback").arg(I)));
            QVERIFY(P.HaveVideo());
            QCOMPARE(P.MediaLength(), 12.5);
            P.SetActive(false);
            if (Kill)
                P.SetActive(false);
            QVERIFY2(WaitUntil([&] { return !P.Active(); }, 5000),
                     qPrintable(QStringLiteral("cycle %1: still active").arg(I)));
            QCOMPARE(P.PlayEnds, I + 1);
            QVERIFY2(!ProcessExists(Pid),
                     qPrintable(QStringLiteral("cycle %1: child %2 left").arg(I).arg(Pid)));
            QVERIFY(WaitUntil([&] { return P.Reader()->Finished(); }, 2000));
            P.DispatchLines();           // the run's last lines
            P.LogForm()->DoClearClick(); // the log keeps everything by design
            if (I == 0) {
                WaitUntil([&] { return ThreadCount() <= ThreadsBefore; }, 2000);
                Fds1 = OpenFdCount();
                Threads1 = ThreadCount();
                Rss1 = RssKb();
            }
        }
        const qint64 Ms = Clock.elapsed();
        QTest::qWait(200);
        QCOMPARE(P.PlayEnds, N);
        QVERIFY(OurChildren().isEmpty());
        const bool Settled = CountsSettle(Fds1, Threads1);
        const long Rss = RssKb();
        qInfo("cycles: %d runs in %lld ms; fds %d -> %d, threads %d -> %d, RSS %ld kB -> %ld kB "
              "(%+ld kB)",
              N, Ms, Fds1, OpenFdCount(), Threads1, ThreadCount(), Rss1, Rss, Rss - Rss1);
        QVERIFY(Settled);
        if (!Sanitized)
            QVERIFY2(Rss - Rss1 < 1024,
                     qPrintable(QStringLiteral("RSS grew by %1 kB").arg(Rss - Rss1)));
        QVERIFY(FReported.isEmpty());
    }

    void childFaults_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("stops");            // stop requests; 0: the child ends by itself
        QTest::addColumn<QByteArray>("ready");     // dispatched before the first stop request
        QTest::addColumn<QByteArray>("marker");    // a log line the run must deliver...
        QTest::addColumn<qint64>("markerLines");   // ...this many times
        QTest::addColumn<qint64>("longest");       // the longest line dispatched, or -1
        QTest::addColumn<bool>("readerEndsFirst"); // the output ends while the child runs on
        QTest::addColumn<bool>("grandchild");      // a grandchild keeps the output pipe open

        const QByteArray Ready = "ID_READY=1";
        const QString Start = "print " + Ready + "\n";
        QTest::newRow("crash") << "print ID_BEFORE=1\ncrash" << 0 << QByteArray()
                               << QByteArray("ID_BEFORE=1") << 1ll << -1ll << false << false;
        QTest::newRow("quit ignored, killed")
            << Start + "ignorequit" << 2 << Ready << Ready << 1ll << -1ll << false << false;
        QTest::newRow("exits at once")
            << "exit 0" << 0 << QByteArray() << QByteArray() << 0ll << -1ll << false << false;
        QTest::newRow("hangs silent")
            << "hang" << 2 << QByteArray() << QByteArray() << 0ll << -1ll << false << false;
        const qint64 FloodCount = (FloodBytes + FloodLine.size()) / (FloodLine.size() + 1);
        // A player that goes on printing after "quit" is ended after a
        // moment; this one ends by itself once it has printed it all.
        QTest::newRow("flood 100 MB")
            << "floodbytes " + QString::number(FloodBytes) + " " + FloodLine + "\nexit 0" << 0
            << QByteArray() << FloodLine << FloodCount << -1ll << false << false;
        QTest::newRow("NUL and garbage")
            << Start +
                   "raw "
                   "\\0\\0ID_NUL=\\x01\\0\\xff\\xfe\\x80\\0\\n\\xc3\\x28\\xa0\\xa1\\r\\n\nraw " +
                   Escaped(Garbage(8192)) + "\nprint\nprint ID_AFTER=1"
            << 1 << Ready << QByteArray("ID_AFTER=1") << 1ll << -1ll << false << false;
        // The quit reply follows the long line without an LF in between:
        // it is cut with the rest of the line.
        QTest::newRow("10 MB line")
            << Start + "bigline " + QString::number(BigLineBytes) << 1 << Ready
            << QByteArray("ID_EXIT=QUIT") << 1ll
            << qint64(TProcessor::MaxLineBytes + std::strlen(TProcessor::LineCutMark)) << false
            << false;
        QTest::newRow("closes its output") << Start + "closeout\nignorequit" << 2 << Ready << Ready
                                           << 1ll << -1ll << true << false;
        QTest::newRow("grandchild holds pipe")
            << Start + "grandchild 30\nprint ID_AFTER=1\nexit 0" << 0 << QByteArray()
            << QByteArray("ID_AFTER=1") << 1ll << -1ll << false << true;
    }

    // After each fault the run ends once, the component is idle, the reader
    // is gone with its descriptor and thread, and the window never froze.
    // The poll runs as in the program.
    void childFaults() {
        QFETCH(QString, script);
        QFETCH(int, stops);
        QFETCH(QByteArray, ready);
        QFETCH(QByteArray, marker);
        QFETCH(qint64, markerLines);
        QFETCH(qint64, longest);
        QFETCH(bool, readerEndsFirst);
        QFETCH(bool, grandchild);

        TFakePlayerDir Dir(script);
        {
            TFakePlayerDir Warmup;
            FaultPlayer(Warmup);
            if (QTest::currentTestFailed())
                return;
        }
        TCountingPlayer &P = *FPlayer;
        P.SetMPlayerPath(Dir.Path());
        P.ResetCounts(marker.toStdString(), ready.toStdString());
        FReported.clear();
        long Grandchild = 0;
        const auto KillGrandchild = qScopeGuard([&] {
            if (Grandchild > 0)
                ::kill(static_cast<pid_t>(Grandchild), SIGKILL);
        });

        TGapMonitor Gaps;
        QElapsedTimer Clock;
        Clock.start();
        P.SetActive(true);
        const long Pid = P.ProcessId();
        QVERIFY(Pid > 0);
        if (stops > 0) {
            if (!ready.isEmpty())
                QVERIFY(WaitUntil([&] { return P.ReadyLines > 0; }, 10000));
            if (readerEndsFirst) {
                QVERIFY(WaitUntil([&] { return P.Reader()->Finished(); }, 5000));
                QVERIFY(P.Active()); // the child runs on without its output
            }
            P.SetActive(false);
            if (stops > 1) {
                QTest::qWait(300);
                QVERIFY(P.Active()); // "quit" alone did not end this child
                P.SetActive(false);
            }
        }
        QVERIFY(WaitUntil([&] { return !P.Active(); }, 120000));
        const qint64 EndMs = Clock.elapsed();
        if (grandchild) {
            Grandchild = ReadPidFile(Dir.File("grandchild.txt"));
            QVERIFY(Grandchild > 0);
        }
        QVERIFY2(WaitUntil([&] { return P.Reader()->Finished(); }, 2000), "the reader did not end");
        if (grandchild) {
            // What the player forked ends with its run.
            QVERIFY(WaitUntil(
                [&] { return !ProcessExists(Grandchild) || ProcessState(Grandchild) == 'Z'; },
                2000));
        }
        QVERIFY2(WaitUntil([&] { return P.MarkerLines >= markerLines; }, 120000),
                 qPrintable(
                     QStringLiteral("%1 of %2 marker lines").arg(P.MarkerLines).arg(markerLines)));
        const qint64 AllLinesMs = Clock.elapsed();
        QTest::qWait(300); // a second end, or more lines, would show up now
        const qint64 MaxGap = Gaps.MaxGapMs();

        QCOMPARE(P.PlayEnds, 1);
        QVERIFY(!P.Active());
        QCOMPARE(P.MarkerLines, markerLines);
        QCOMPARE(P.MarkerLogged, markerLines);
        if (longest >= 0)
            QCOMPARE(qint64(P.LongestLine), longest);
        // Every run here ends its output with an LF: nothing stays behind.
        QVERIFY(WaitUntil([&] { return P.Reader()->BufferedBytes() == 0; }, 3000));
        QVERIFY(!ProcessExists(Pid));
        QVERIFY(OurChildren().isEmpty());
        QVERIFY(FReported.isEmpty());
        qInfo("%s: idle after %lld ms, all lines after %lld ms (%lld lines, longest %zu bytes), "
              "max UI gap %lld ms",
              QTest::currentDataTag(), EndMs, AllLinesMs, P.Lines, P.LongestLine, MaxGap);
        QVERIFY2(MaxGap < MaxUiGapMs,
                 qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(MaxGap)));
        P.LogForm()->DoClearClick();
        const bool Settled = CountsSettle(FBaseFds, FBaseThreads);
        QVERIFY2(Settled,
                 qPrintable(QStringLiteral("fds %1 (baseline %2), threads %3 (baseline %4)")
                                .arg(OpenFdCount())
                                .arg(FBaseFds)
                                .arg(ThreadCount())
                                .arg(FBaseThreads)));
    }

    // What ends a run, and what is told, is decided by what the process
    // does. Lines that say the player crashed may come from a tag or a name:
    // a player that goes on reading its input is well and plays on. A real
    // crash is told, and its run ended, within 2 s.
    void runVerdicts_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("forged");      // the run goes on; the test stops it
        QTest::addColumn<int>("kind");         // the kind of failure told; -1: none
        QTest::addColumn<QStringList>("says"); // in the message told, or else in the log
        QTest::addColumn<QByteArray>("from");  // the line the run's end is timed from
        QTest::addColumn<qint64>("endMs");     // the longest time to the end; -1: any

        const QString Open = "print ID_VIDEO_ID=0\nprint ID_LENGTH=60.00\n";
        const QString Start = "print Starting playback...\n";
        const QString Name = "print Playing /media/Nice song\n"
                             "print MPlayer interrupted by signal 11 in module: demux_open.\n";
        const QString Tags = "print  title: Nice song\nprint MPlayer crashed\n"
                             "print ID_CLIP_INFO_VALUE1=Band\n"
                             "print - MPlayer crashed by bad usage of CPU/FPU/RAM.\n";
        const QByteArray Fault = "MPlayer interrupted by signal 6 in module: decode_video";
        const QString Moved = "waitfor get_time_pos\nprint ANS_TIME_POSITION=1.9\n";
        QTest::newRow("forged in a tag")
            << Open + Start + Tags + "time 1.0" << true << -1
            << QStringList{"MPlayer crashed", "- MPlayer crashed by bad usage"} << QByteArray()
            << -1ll;
        QTest::newRow("forged in a name")
            << Name + Open + Start + "time 1.0" << true << -1
            << QStringList{"MPlayer interrupted by signal 11 in module: demux_open."}
            << QByteArray() << -1ll;
        QTest::newRow("forged in both")
            << Name + Open + Tags + Start + "time 1.0" << true << -1
            << QStringList{"demux_open.", "MPlayer crashed", "- MPlayer crashed by bad usage"}
            << QByteArray() << -1ll;
        QTest::newRow("crash") << Open + Start + "crash" << false << int(rfCrashed)
                               << QStringList{"(it was ended by signal 11)"} << QByteArray()
                               << 2000ll;
        QTest::newRow("crash handler exits")
            << Open + Start + "eprint " + Fault +
                   "\neprint - MPlayer crashed. This shouldn't "
                   "happen.\nexit 1"
            << false << int(rfCrashed)
            << QStringList{"The player failed on \"/media/clip.avi\".", QString(Fault)} << Fault
            << 2000ll;
        QTest::newRow("says it crashed, hangs")
            << Open + Start + "eprint " + Fault + "\nhang" << false << int(rfCrashed)
            << QStringList{"The player failed on \"/media/clip.avi\".", QString(Fault)} << Fault
            << 2000ll;
        QTest::newRow("aborts in its clean-up after the end")
            << "print ID_LENGTH=2.00\n" + Start + Moved +
                   "eprint MPlayer interrupted by signal 6 in module: uninit_vo\nexit 1"
            << false << -1 << QStringList{"after the end of the medium"} << QByteArray() << -1ll;
        QTest::newRow("aborts before the end")
            << Open + Start + Moved +
                   "eprint MPlayer interrupted by signal 6 in module: uninit_vo\nexit 1"
            << false << int(rfCrashed) << QStringList{"in module: uninit_vo"} << QByteArray()
            << -1ll;
        QTest::newRow("decoder errors, nothing shown")
            << Open + Start +
                   "eprint [mov] moov atom not found\n"
                   "eprint [ffh264] Error while decoding frame!\nexit 0"
            << false << int(rfNothingShown)
            << QStringList{"Velmora could not play \"/media/clip.avi\".",
                           "Error while decoding frame!", "damaged or incomplete"}
            << QByteArray() << -1ll;
        QTest::newRow("decoder errors after a move")
            << Open + Start + Moved + "eprint [ffh264] Error while decoding frame!\nexit 0" << false
            << -1 << QStringList{"Error while decoding frame!"} << QByteArray() << -1ll;
        QTest::newRow("ordinary end") << Open + Start + "print last\nexit 0" << false << -1
                                      << QStringList{"last"} << QByteArray() << -1ll;
    }

    void runVerdicts() {
        QFETCH(QString, script);
        QFETCH(bool, forged);
        QFETCH(int, kind);
        QFETCH(QStringList, says);
        QFETCH(QByteArray, from);
        QFETCH(qint64, endMs);
        TFakePlayerDir Dir(script);
        TCountingPlayer P;
        P.SetMPlayerPath(Dir.Path());
        P.ResetCounts(from.toStdString(), std::string());
        int Told = 0;
        TRunFailure Failure;
        P.SetOnFailure([&](TMPlayer *Sender) {
            ++Told;
            Failure = Sender->RunFailure();
        });
        FReported.clear();
        const auto Logged = [&](const QString &Part) {
            return QString::fromStdString(P.LogStore().Text()).contains(Part);
        };
        QElapsedTimer Clock;
        Clock.start();
        P.SetActive(true);
        QVERIFY(P.Active());
        if (forged) {
            // Every forged line has been handled, and the player has read
            // the check that followed them.
            QVERIFY(WaitUntil(
                [&] {
                    return std::all_of(says.begin(), says.end(), Logged) && !P.CheckingPlayer();
                },
                5000));
            QVERIFY(P.Active());
            QCOMPARE(Told, 0);
            P.SetActive(false);
        }
        QVERIFY(WaitUntil([&] { return !P.Active(); }, 10000));
        const qint64 Ms = from.isEmpty() ? Clock.elapsed() : P.MarkerAt.elapsed();
        QCOMPARE(P.PlayEnds, 1);
        QCOMPARE(Told, kind >= 0 ? 1 : 0);
        if (kind >= 0) {
            QCOMPARE(int(Failure.Kind), kind);
            const QString Message = QString::fromStdString(DescribeRunFailure(Failure));
            for (const QString &Part : says)
                QVERIFY2(Message.contains(Part), qPrintable(Message));
        } else {
            for (const QString &Part : says)
                QVERIFY2(Logged(Part), qPrintable(Part));
        }
        if (endMs > 0) {
            qInfo("%s: ended %lld ms after %s", QTest::currentDataTag(), Ms,
                  from.isEmpty() ? "its start" : "the line");
            QVERIFY(Ms < endMs * (Sanitized ? 3 : 1));
        }
        QVERIFY(FReported.isEmpty());
    }

    // A flood at the start of a run, of any length: lines are dispatched as
    // they arrive and at every poll, and however those meet in a turn of the
    // event loop, together they keep it from turning for no longer than one
    // slice. Every line arrives, in order, once.
    void floodOfAnyLength_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint64>("lines");
        QTest::newRow("4 M status lines") << FloodLine << 4000000ll;
        QTest::newRow("4 M identify lines") << QByteArray("ID_VIDEO_FPS=25.000") << 4000000ll;
    }
    void floodOfAnyLength() {
        QFETCH(QByteArray, line);
        QFETCH(qint64, lines);
        TFakePlayerDir Dir("print Starting playback...\nflood " + QString::number(lines) + " " +
                           QString::fromLatin1(line) + "\nprint ID_AFTER=1\nexit 0");
        TCountingPlayer P;
        P.SetMPlayerPath(Dir.Path());
        P.ResetCounts("ID_AFTER=1", line.toStdString());
        FReported.clear();
        TGapMonitor Gaps;
        QElapsedTimer Clock;
        Clock.start();
        P.SetActive(true);
        QVERIFY(WaitUntil([&] { return !P.Active(); }, 300000));
        const qint64 MaxGap = Gaps.MaxGapMs();
        qInfo("%s: %lld lines in %lld ms, longest UI gap %lld ms", QTest::currentDataTag(), P.Lines,
              Clock.elapsed(), MaxGap);
        QCOMPARE(P.ReadyLines, lines);
        QCOMPARE(P.MarkerLines, 1ll);
        QCOMPARE(P.PlayEnds, 1);
        // One slice is 100 ms; the timer that measures ticks every 50 ms.
        const qint64 Bound = Sanitized ? MaxUiGapMs : Busy() ? 500 : 150;
        QVERIFY2(MaxGap <= Bound, qPrintable(QStringLiteral("the event loop stood still for %1 ms "
                                                            "(bound %2 ms)")
                                                 .arg(MaxGap)
                                                 .arg(Bound)));
        QVERIFY(FReported.isEmpty());
    }

    // A player that stops reading its input (and whose input pipe holds only
    // a page): commands wait in a bounded queue instead of the window
    // waiting, the poll does not pile queries on it, and after a few seconds
    // the run is ended as a stop would end it and the user told once.
    void stalledPlayer() {
        TFakePlayerDir Dir("pipesize 4096\nprint ID_LENGTH=60.00\nprint Starting playback...\n"
                           "print ID_READY=1\nhang");
        TCountingPlayer P;
        P.SetMPlayerPath(Dir.Path());
        P.ResetCounts(std::string(), "ID_READY=1");
        int Told = 0;
        TRunFailure Failure;
        P.SetOnFailure([&](TMPlayer *Sender) {
            ++Told;
            Failure = Sender->RunFailure();
        });
        FReported.clear();
        P.SetActive(true);
        QVERIFY(WaitUntil([&] { return P.ReadyLines > 0; }, 5000));
        TGapMonitor Gaps;
        QElapsedTimer Clock;
        Clock.start();
        // Far more than the pipe and the queue hold together.
        std::size_t MaxQueued = 0;
        for (int I = 0; I < 20000; ++I) {
            P.SendCommand("osd_show_text " + std::to_string(I));
            MaxQueued = std::max(MaxQueued, P.QueuedCommandBytes());
        }
        const qint64 SendMs = Clock.elapsed();
        QVERIFY(WaitUntil([&] { return !P.Active(); }, TMPlayer::HangMs + 5000));
        const qint64 EndMs = Clock.elapsed();
        const qint64 MaxGap = Gaps.MaxGapMs();
        qInfo("stalled player: 20000 commands sent in %lld ms (queue at most %zu bytes), ended "
              "after %lld ms, longest UI gap %lld ms",
              SendMs, MaxQueued, EndMs, MaxGap);
        QCOMPARE(Told, 1);
        QCOMPARE(int(Failure.Kind), int(rfHung));
        const std::string Message = DescribeRunFailure(Failure);
        QVERIFY2(Message.find("The player stopped responding while playing \"/media/clip.avi\"") !=
                     std::string::npos,
                 Message.c_str());
        QCOMPARE(P.PlayEnds, 1);
        QVERIFY(MaxQueued > 0);
        QVERIFY(MaxQueued <= TMPlayer::MaxQueuedCommandBytes);
        const QString Log = QString::fromStdString(P.LogStore().Text());
        QCOMPARE(Log.count(QStringLiteral("further commands are dropped")), 1);
        QVERIFY(EndMs >= TMPlayer::HangMs - 500);
        // On a busy machine the scheduler alone keeps a process from running
        // for 100 ms and more; a wait for the player would still show as a
        // second or more.
        const qint64 Bound = Sanitized ? MaxUiGapMs : Busy() ? 500 : 100;
        QVERIFY2(MaxGap <= Bound, qPrintable(QStringLiteral("the event loop stood still for %1 ms "
                                                            "(bound %2 ms)")
                                                 .arg(MaxGap)
                                                 .arg(Bound)));
        QVERIFY(FReported.isEmpty());
    }

    // A file that takes the player longer to open than a hang lasts (an
    // index rebuilt, a slow disk): its first commands wait unread all that
    // time, and that is no hang; the wait counts from the start of playing.
    void slowOpenIsNoHang() {
        TFakePlayerDir Dir(QStringLiteral("stallinput %1\nsleep %2\nprint Starting playback...\n"
                                          "print ID_READY=1")
                               .arg(TMPlayer::HangMs + 1500)
                               .arg(TMPlayer::HangMs + 700));
        QFile Medium(Dir.File("clip.avi"));
        QVERIFY(Medium.open(QIODevice::WriteOnly));
        TCountingPlayer P;
        P.SetMPlayerPath(Dir.Path());
        P.SetMediaAddr(Medium.fileName().toStdString());
        P.ResetCounts(std::string(), "ID_READY=1");
        int Told = 0;
        P.SetOnFailure([&](TMPlayer *) { ++Told; });
        P.SetActive(true);
        QVERIFY(WaitUntil([&] { return P.ReadyLines > 0; }, TMPlayer::HangMs + 5000));
        // The player reads its input again; what waited is read.
        QVERIFY(Dir.WaitStdinLines(3, 5000));
        QCOMPARE(Dir.StdinLines().mid(0, 3), PlayerStartLines);
        QVERIFY(P.Active());
        QCOMPARE(Told, 0);
        QVERIFY(
            !QString::fromStdString(P.LogStore().Text()).contains("has read none of its input"));
        P.SetActive(false);
        QVERIFY(WaitUntil([&] { return P.PlayEnds == 1; }, 5000));
    }

    // 600 MB without a line feed: the reader keeps the line's first
    // megabyte and a mark, memory stays flat, and the lines after it come
    // through.
    void lineWithoutEnd() {
        constexpr qint64 Bytes = 600ll << 20;
        TFakePlayerDir Dir("print Starting playback...\nbigline " + QString::number(Bytes) +
                           "\nprint\nprint ID_AFTER=1\nexit 0");
        TCountingPlayer P;
        P.SetMPlayerPath(Dir.Path());
        P.ResetCounts("ID_AFTER=1", std::string());
        const long Rss0 = RssKb();
        long RssMax = Rss0;
        std::size_t BufferMax = 0;
        QTimer Sampler;
        Sampler.setInterval(5);
        QObject::connect(&Sampler, &QTimer::timeout, [&] {
            RssMax = std::max(RssMax, RssKb());
            if (P.Reader())
                BufferMax = std::max(BufferMax, P.Reader()->BufferedBytes());
        });
        Sampler.start();
        QElapsedTimer Clock;
        Clock.start();
        P.SetActive(true);
        QVERIFY(WaitUntil([&] { return !P.Active(); }, 120000));
        Sampler.stop();
        const std::size_t Cut = TProcessor::MaxLineBytes + std::strlen(TProcessor::LineCutMark);
        qInfo("600 MB without a line feed: %lld ms, reader buffer at most %zu bytes, RSS %ld kB "
              "-> at most %ld kB (%+ld kB)",
              Clock.elapsed(), BufferMax, Rss0, RssMax, RssMax - Rss0);
        QCOMPARE(P.MarkerLines, 1ll);
        QCOMPARE(P.LongestLine, Cut);
        QVERIFY(BufferMax <= Cut + 4096);
        const std::string Log = P.LogStore().Text();
        QVERIFY(Log.find(std::string(2000, 'a') + TProcessor::LineCutMark + "\nID_AFTER=1") !=
                std::string::npos);
        if (!Sanitized)
            QVERIFY2(RssMax - Rss0 < 32 * 1024,
                     qPrintable(QStringLiteral("RSS grew by %1 kB").arg(RssMax - Rss0)));
        QVERIFY(FReported.isEmpty());
    }

    // A day of a chatty stream: two decoder warnings a frame at 25 frames a
    // second, about 430 MB of output. The log keeps its newest part, says
    // what it dropped, and memory stays flat once the log is full. It takes
    // about a minute, so it runs as a test of its own (test_reliability_day,
    // which sets VELMORA_DAY).
    void chattyDay() {
        if (qEnvironmentVariableIsEmpty("VELMORA_DAY"))
            QSKIP("runs as test_reliability_day (VELMORA_DAY=1)");
        const QByteArray Warning = "[h264 @ 0x55d0c3a1e2c0] error while decoding MB 57 33, "
                                   "bytestream -7; concealing 1210 DC, 1210 AC, 1210 MV errors";
        constexpr qint64 Lines = 2ll * 25 * 86400;
        TFakePlayerDir Dir("print Starting playback...\nflood " + QString::number(Lines) + " " +
                           Warning + "\nprint ID_AFTER=1\nexit 0");
        TCountingPlayer P;
        P.SetMPlayerPath(Dir.Path());
        P.ResetCounts("ID_AFTER=1", std::string());
        const long Rss0 = RssKb();
        long RssFull = 0, RssMax = 0;
        QTimer Sampler;
        Sampler.setInterval(20);
        QObject::connect(&Sampler, &QTimer::timeout, [&] {
            // Once a quarter of the day is in, the log is full.
            if (RssFull == 0 && P.Lines >= Lines / 4)
                RssFull = RssKb();
            if (RssFull > 0)
                RssMax = std::max(RssMax, RssKb());
        });
        Sampler.start();
        QElapsedTimer Clock;
        Clock.start();
        P.SetActive(true);
        QVERIFY(WaitUntil([&] { return !P.Active(); }, 600000));
        Sampler.stop();
        const TLogStore &Log = P.LogStore();
        qInfo("a day of warnings: %lld lines in %lld ms; log %zu bytes, %llu lines dropped; RSS "
              "%ld kB at the start, %ld kB with the log full, at most %ld kB after (%+ld kB)",
              P.Lines, Clock.elapsed(), Log.TextSize(),
              static_cast<unsigned long long>(Log.DroppedLines()), Rss0, RssFull, RssMax,
              RssMax - RssFull);
        QCOMPARE(P.MarkerLines, 1ll);
        QVERIFY(Log.DroppedLines() > 0);
        QVERIFY(Log.TextSize() <= TLogStore::DefaultMaxBytes + (2u << 20));
        QVERIFY(std::string(Log.Line(0)).find(" older lines (") != std::string::npos);
        QCOMPARE(std::string(Log.Line(Log.LineCount() - 1)), std::string("ID_AFTER=1"));
        QVERIFY(RssFull > 0);
        if (!Sanitized)
            QVERIFY2(RssMax - RssFull < 16 * 1024,
                     qPrintable(QStringLiteral("RSS grew by %1 kB").arg(RssMax - RssFull)));
        QVERIFY(FReported.isEmpty());
    }

    // The player gets its standard input, output and error and nothing
    // else, whatever this process holds; the run's guard goes by a name of
    // its own, not by ours, and leaves with the run.
    void childDescriptorsAndGuard() {
        // Descriptors without close-on-exec, as a launching shell leaves them.
        const int Loose = ::open("/dev/null", O_RDONLY);
        int LoosePipe[2] = {-1, -1};
        QVERIFY(Loose >= 0 && ::pipe(LoosePipe) == 0);
        const auto Close = qScopeGuard([&] {
            for (int Fd : {Loose, LoosePipe[0], LoosePipe[1]})
                ::close(Fd);
        });
        const QSet<long> GuardsBefore = ProcessesNamed("velmora-guard");
        TFakePlayerDir Dir("print Starting playback...");
        TCountingPlayer P;
        P.SetMPlayerPath(Dir.Path());
        P.SetActive(true);
        QVERIFY(WaitUntil([&] { return QFile::exists(Dir.File("pid.txt")); }, 5000));
        QFile F(Dir.File("fds.txt"));
        QVERIFY(F.open(QIODevice::ReadOnly));
        const QList<QByteArray> Fds = F.readAll().trimmed().split('\n');
        QCOMPARE(Fds.size(), 3);
        QVERIFY2(Fds[0].startsWith("0 pipe:") && Fds[1].startsWith("1 pipe:") &&
                     Fds[2].startsWith("2 pipe:"),
                 Fds.join(", ").constData());
        QCOMPARE(Fds[1].mid(2), Fds[2].mid(2)); // output and error share a pipe
        QVERIFY(Fds[0].mid(2) != Fds[1].mid(2));

        // Ours: in this process's group (other programs on the machine may
        // run guards of their own meanwhile).
        const QByteArray OurGroup = QByteArray::number(static_cast<qlonglong>(::getpgrp()));
        QSet<long> Guards;
        QVERIFY(WaitUntil(
            [&] {
                Guards = ProcessesNamed("velmora-guard") - GuardsBefore;
                for (auto I = Guards.begin(); I != Guards.end();) {
                    const auto F = StatFields(*I);
                    I = F.size() > 2 && F[2] == OurGroup ? std::next(I) : Guards.erase(I);
                }
                return !Guards.isEmpty();
            },
            3000));
        for (long Guard : Guards)
            QCOMPARE(CommandLineOf(Guard), QByteArray("velmora-guard"));
        P.SetActive(false);
        QVERIFY(WaitUntil([&] { return !P.Active(); }, 5000));
        QVERIFY(
            WaitUntil([&] { return (ProcessesNamed("velmora-guard") & Guards).isEmpty(); }, 3000));
    }

    // A Velmora process killed with SIGKILL while it plays takes its player
    // child with it, and what the player forked (as a stream's cache
    // process). This process becomes the subreaper of the probe's orphans,
    // so it can see how the child ended.
    void noOrphanAfterSigkill() {
        TFakePlayerDir Dir("grandchild 60\nprint ID_VIDEO_ID=0\nprint Starting playback...");
        QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        long Child = 0;
        long Grandchild = 0;
        const auto Cleanup = qScopeGuard([&] {
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
            for (long Pid : {Child, Grandchild})
                if (Pid > 0 && ::waitpid(static_cast<pid_t>(Pid), nullptr, WNOHANG) == 0) {
                    ::kill(static_cast<pid_t>(Pid), SIGKILL);
                    ::waitpid(static_cast<pid_t>(Pid), nullptr, 0);
                }
            // The probe's guard, handed to us when the probe died.
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        });
        QProcess Probe;
        Probe.setProgram(QStringLiteral(ORPHANPROBE_PATH));
        Probe.setArguments({QString::fromStdString(Dir.Path())});
        Probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Probe.start();
        QVERIFY(Probe.waitForStarted(5000));
        QDeadlineTimer Deadline(10000);
        while (!Probe.canReadLine() && !Deadline.hasExpired() && Probe.state() == QProcess::Running)
            Probe.waitForReadyRead(100);
        const QByteArray Line = Probe.readLine().trimmed();
        QVERIFY2(Line.startsWith("playing "), Line.constData());
        Child = Line.mid(8).toLong();
        QVERIFY(Child > 0);
        QCOMPARE(ParentOf(Child), long(Probe.processId()));
        QCOMPARE(ReadPidFile(Dir.File("pid.txt")), Child); // it is the fake player
        Grandchild = ReadPidFile(Dir.File("grandchild.txt"));
        QVERIFY(Grandchild > 0);

        QElapsedTimer Clock;
        Clock.start();
        QVERIFY(::kill(static_cast<pid_t>(Probe.processId()), SIGKILL) == 0);
        QVERIFY(Probe.waitForFinished(2000));
        int Status = 0;
        pid_t Reaped = 0;
        while (Clock.elapsed() < 2000) {
            Reaped = ::waitpid(static_cast<pid_t>(Child), &Status, WNOHANG);
            if (Reaped != 0)
                break;
            QThread::msleep(5);
        }
        const qint64 Ms = Clock.elapsed();
        if (Reaped == Child) {
            qInfo("child %ld ended %lld ms after its parent was killed", Child, Ms);
            QVERIFY(WIFSIGNALED(Status));
            QCOMPARE(WTERMSIG(Status), SIGKILL);
            Child = 0;
        } else {
            // Not handed to us: it must be gone, or dead and waiting for a
            // reaper that never comes.
            const char State = ProcessState(Child);
            QVERIFY2(State == '\0' || State == 'Z',
                     qPrintable(QStringLiteral("child %1 in state %2 after %3 ms")
                                    .arg(Child)
                                    .arg(State)
                                    .arg(Ms)));
        }
        // The grandchild has no parent that would kill it: the run's guard
        // ends it.
        Status = 0;
        Reaped = 0;
        while (Clock.elapsed() < 3000 && Reaped == 0) {
            Reaped = ::waitpid(static_cast<pid_t>(Grandchild), &Status, WNOHANG);
            QThread::msleep(5);
        }
        QCOMPARE(Reaped, static_cast<pid_t>(Grandchild));
        QVERIFY(WIFSIGNALED(Status));
        QCOMPARE(WTERMSIG(Status), SIGKILL);
        Grandchild = 0;
    }
};

QTEST_MAIN(TestReliability)
#include "test_reliability.moc"
