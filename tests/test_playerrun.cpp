// SPDX-License-Identifier: GPL-2.0-or-later
// One run of the player on its own, against the fake player, without a
// window: its start, its answers and its end, a run that crashes or fails,
// one that is stopped, and the queue of its commands.
#include "platform/process.h"
#include "player/logstore.h"
#include "player/playerrun.h"
#include "player/readerthread.h"

#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>

#include <signal.h>
#include <sys/wait.h>

namespace {

// The lines the fake has read on its standard input so far.
QStringList StdinLines(const QTemporaryDir &Dir) {
    QFile F(Dir.filePath("stdin.log"));
    if (!F.open(QIODevice::ReadOnly))
        return {};
    QStringList Lines = QString::fromUtf8(F.readAll()).split('\n');
    Lines.removeLast(); // after the last LF
    return Lines;
}

bool ProcessGone(pid_t Pid) {
    return ::kill(Pid, 0) != 0 && errno == ESRCH;
}

// One run of the fake in a folder of its own, ended as the component ends
// it: when the child has ended, its last output is taken and it is reaped.
struct TFixture {
    QTemporaryDir Dir;
    std::shared_ptr<TLogStore> Log = std::make_shared<TLogStore>();
    std::unique_ptr<TPlayerRun> Run;
    QStringList Lines;
    int Ended = 0;
    int Status = -2;
    pid_t Pid = 0;

    explicit TFixture(const QString &Script = QString()) {
        if (!Script.isEmpty()) {
            QFile F(Dir.filePath("script.txt"));
            if (F.open(QIODevice::WriteOnly))
                F.write(Script.toUtf8() + '\n');
        }
    }
    bool Start() {
        int Error = 0;
        Run = TPlayerRun::Start({FAKEPLAYER_PATH, "-slave", "/media/clip.avi"},
                                Dir.path().toStdString() + "/", Log, Error);
        if (!Run)
            return false;
        Pid = Run->Process();
        Run->SetOnLines([this] { Take(); });
        Run->SetOnEnded([this] {
            ++Ended;
            Run->TakeLastOutput();
            Take();
            Status = Run->Reap();
        });
        Run->Resume();
        return true;
    }
    // What the component does with each line, as far as the run is told.
    void Take() {
        std::string Line;
        while (Run->Reader()->ReadLine(Line)) {
            if (Line == "Starting playback...")
                Run->NoteStartedPlay();
            Run->NoteLine(Line);
            Lines << QString::fromStdString(Line);
        }
    }
    bool WaitEnded(int TimeoutMs = 5000) {
        QDeadlineTimer Deadline(TimeoutMs);
        while (Ended == 0 && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return Ended == 1;
    }
    bool WaitLine(const QString &Line, int TimeoutMs = 5000) {
        QDeadlineTimer Deadline(TimeoutMs);
        while (!Lines.contains(Line) && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return Lines.contains(Line);
    }
    bool Logged(const QString &Line) const {
        return QString::fromStdString(Log->Text()).split('\n').contains(Line);
    }
};

} // namespace

class TestPlayerRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { platform::IgnoreBrokenPipe(); }

    // A run starts, answers what it is asked and ends when it is told to
    // quit: what it printed last belongs to it, and nothing of it is left.
    void startsAnswersEnds() {
        TFixture F("print ID_VIDEO_ID=0\nprint Starting playback...\ntime 12.5\n"
                   "answer volume 30.000000");
        QVERIFY(F.Start());
        QVERIFY(F.Run->Running());
        QVERIFY(F.Run->CanWrite());
        QVERIFY(F.WaitLine("Starting playback..."));
        QVERIFY(F.Run->StartedPlay());
        QCOMPARE(F.Lines.first(), QString("ID_VIDEO_ID=0"));
        // An answer wakes the run's thread as it arrives.
        QVERIFY(F.Run->Write("get_property volume\n"));
        QVERIFY(F.WaitLine("ANS_volume=30.000000"));
        // A position answer only while somebody waits for it (a seek).
        F.Run->SetWakeOnQuiet(true);
        QVERIFY(F.Run->Write("get_time_pos\n"));
        QVERIFY(F.WaitLine("ANS_TIME_POSITION=12.5"));
        F.Run->SetWakeOnQuiet(false);

        F.Run->NoteStopRequested();
        QVERIFY(F.Run->CanQuit());
        QVERIFY(F.Run->Write("quit\n"));
        F.Run->QuitSent();
        QVERIFY(F.WaitEnded());
        QVERIFY(WIFEXITED(F.Status));
        QCOMPARE(WEXITSTATUS(F.Status), 0);
        // Its last words were taken before it was reaped.
        QVERIFY(F.Lines.contains("Exiting... (Quit)"));
        QCOMPARE(F.Lines.last(), QString("ID_EXIT=QUIT"));
        QVERIFY(!F.Run->Running());
        QVERIFY(!F.Run->CanWrite());
        QCOMPARE(F.Run->Process(), pid_t(0));
        QVERIFY(F.Run->Reader()->Finished());
        QVERIFY(ProcessGone(F.Pid));
        QCOMPARE(StdinLines(F.Dir), QStringList({"get_property volume", "get_time_pos", "quit"}));
        QVERIFY(!F.Run->Verdict(F.Status, false, "/media/clip.avi"));
        // Once over, it writes nothing more.
        QVERIFY(!F.Run->Write("osd\n"));
    }

    // Why a run ended, from what its process did; a run that was stopped
    // failed in nothing.
    void verdict_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("reachedEnd");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("signal");
        const QString Started = "print Starting playback...\n";
        QTest::newRow("ends well") << Started + "exit 0" << false << false << int(rfNone) << 0;
        QTest::newRow("crashes while playing")
            << Started + "crash" << false << false << int(rfCrashed) << int(SIGSEGV);
        QTest::newRow("crashes before playing")
            << "crash" << false << false << int(rfCrashed) << int(SIGSEGV);
        QTest::newRow("error exit while playing")
            << Started + "exit 1" << false << false << int(rfCrashed) << 0;
        QTest::newRow("error exit at the end of the medium")
            << Started + "exit 1" << false << true << int(rfNone) << 0;
        QTest::newRow("ends before playing")
            << "exit 1" << false << false << int(rfNotStarted) << 0;
        QTest::newRow("player missing")
            << "exit 127" << false << false << int(rfPlayerMissing) << 0;
        QTest::newRow("player broken") << "exit 126" << false << false << int(rfPlayerBroken) << 0;
        QTest::newRow("nothing shown")
            << Started + "print [h264] error while decoding MB 3 7\nexit 0" << false << false
            << int(rfNothingShown) << 0;
        QTest::newRow("crashes as it is stopped")
            << Started + "waitfor quit\ncrash" << true << false << int(rfNone) << 0;
    }

    void verdict() {
        QFETCH(QString, script);
        QFETCH(bool, stop);
        QFETCH(bool, reachedEnd);
        QFETCH(int, kind);
        QFETCH(int, signal);
        TFixture F(script);
        QVERIFY(F.Start());
        if (stop) {
            QVERIFY(F.WaitLine("Starting playback..."));
            F.Run->NoteStopRequested();
            QVERIFY(F.Run->Write("quit\n"));
            F.Run->QuitSent();
        }
        QVERIFY(F.WaitEnded());
        QVERIFY(ProcessGone(F.Pid));
        const std::optional<TRunFailure> Failure =
            F.Run->Verdict(F.Status, reachedEnd, "/media/clip.avi");
        QCOMPARE(int(Failure ? Failure->Kind : rfNone), kind);
        if (!Failure)
            return;
        QCOMPARE(Failure->Signal, signal);
        QCOMPARE(Failure->MediaAddr, std::string("/media/clip.avi"));
        if (kind == rfNothingShown)
            QCOMPARE(Failure->Reasons,
                     std::vector<std::string>{"[h264] error while decoding MB 3 7"});
        QVERIFY(!DescribeRunFailure(*Failure).empty());
    }

    // A player that errs in its clean-up after the whole medium played is
    // not a failure, but the log says so.
    void errorAfterTheEndIsLogged() {
        TFixture F("print Starting playback...\nexit 3");
        QVERIFY(F.Start());
        QVERIFY(F.WaitEnded());
        QVERIFY(!F.Run->Verdict(F.Status, true, "/media/clip.avi"));
        QVERIFY(F.Logged("The player ended with an error after the end of the medium (exit code "
                         "3); the medium had played to its end."));
    }

    // Stopping: a player that ignores "quit" is killed when its time is
    // up, one that is killed ends at once; neither is a failure. A run that
    // goes while its player still runs kills and reaps it, and tells nobody.
    void stopped_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("quit ignored") << "quit";
        QTest::newRow("killed") << "kill";
        QTest::newRow("run deleted") << "delete";
    }

    void stopped() {
        QFETCH(QString, how);
        TFixture F("ignorequit\nprint Starting playback...");
        QVERIFY(F.Start());
        QVERIFY(F.WaitLine("Starting playback..."));
        F.Run->NoteStopRequested();
        QElapsedTimer Clock;
        Clock.start();
        if (how == "quit") {
            QVERIFY(F.Run->CanQuit());
            QVERIFY(F.Run->Write("quit\n"));
            F.Run->QuitSent();
            QVERIFY(!F.Run->CanQuit()); // a second request kills
        } else if (how == "kill")
            F.Run->Kill();
        else {
            F.Run.reset();
            QVERIFY(ProcessGone(F.Pid));
            QCoreApplication::processEvents();
            QCOMPARE(F.Ended, 0);
            return;
        }
        QVERIFY(F.WaitEnded(TPlayerRun::QuitWaitMs + 5000));
        if (how == "quit") {
            QVERIFY(Clock.elapsed() >= TPlayerRun::QuitWaitMs);
            QCOMPARE(StdinLines(F.Dir), QStringList{"quit"});
        }
        QVERIFY(WIFSIGNALED(F.Status));
        QCOMPARE(WTERMSIG(F.Status), SIGKILL);
        QVERIFY(ProcessGone(F.Pid));
        QVERIFY(!F.Run->Verdict(F.Status, false, "/media/clip.avi"));
    }

    // A playing player that reads none of its input is hung: the run's
    // watch ends it after HangMs and the log says so; a failure even for a
    // run that was being stopped.
    void hung() {
        TFixture F("print Starting playback...\nhang");
        QVERIFY(F.Start());
        QVERIFY(F.WaitLine("Starting playback..."));
        QElapsedTimer Clock;
        Clock.start();
        // A query now and then: the ones written after the fake stopped
        // reading stay in the pipe, and the watch sees them wait.
        QDeadlineTimer Deadline(TPlayerRun::HangMs + 10000);
        while (F.Ended == 0 && !Deadline.hasExpired()) {
            if (F.Run->CanWrite())
                F.Run->Write("get_time_pos\n");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 250);
        }
        QCOMPARE(F.Ended, 1);
        QVERIFY(Clock.elapsed() >= TPlayerRun::HangMs);
        QVERIFY(WIFSIGNALED(F.Status));
        QCOMPARE(WTERMSIG(F.Status), SIGKILL);
        QVERIFY(F.Logged("The player has read none of its input for 5 seconds and waits for no "
                         "medium; it is ended."));
        F.Run->NoteStopRequested();
        const std::optional<TRunFailure> Failure =
            F.Run->Verdict(F.Status, false, "/media/clip.avi");
        QVERIFY(Failure);
        QCOMPARE(int(Failure->Kind), int(rfHung));
    }

    // While the watch rides on the owner's tick, a command to a playing
    // player sets no look of its own; the tick's look finds the player that
    // left it unread, and the stall counts from the command, not from the
    // look: one that waited longer than HangMs is ended at that look.
    void hangFoundAtTheTick() {
        TFixture F("print Starting playback...\nhang");
        QTimer Tick; // the owner's poll, standing still: the test looks in its place
        Tick.start(3600 * 1000);
        QVERIFY(F.Start());
        F.Run->SetWatchTick(&Tick);
        QVERIFY(F.WaitLine("Starting playback..."));
        F.Run->WatchInput(); // a tick: nothing waits, the watch's own timer stops
        QVERIFY(F.Run->Write("get_time_pos\n"));
        const QString Hung = QStringLiteral("The player has read none of its input for 5 seconds "
                                            "and waits for no medium; it is ended.");
        QTest::qWait(TPlayerRun::HangMs + 500);
        QCOMPARE(F.Ended, 0);
        QVERIFY(!F.Logged(Hung));
        F.Run->WatchInput();
        QVERIFY(F.Logged(Hung));
        QVERIFY(F.WaitEnded());
        QVERIFY(WIFSIGNALED(F.Status));
        QCOMPARE(WTERMSIG(F.Status), SIGKILL);
    }

    // Commands that find the player's input full wait, in order, and go out
    // as it reads; beyond the queue's bound they are dropped, and the log
    // says so once.
    void commandsQueueAndDrop() {
        TFixture F("pipesize 4096\nstallinput 1500\nprint ready");
        QVERIFY(F.Start());
        QVERIFY(F.WaitLine("ready"));
        const std::string Command = "set_property volume 10.00\n";
        int Taken = 0;
        while (F.Run->Write(Command + std::to_string(Taken) + "\n"))
            ++Taken;
        QVERIFY(F.Run->QueuedBytes() > 0);
        QVERIFY(F.Run->QueuedBytes() <= TPlayerRun::MaxQueuedCommandBytes);
        // Longer than any taken: it cannot fit where they did not.
        const std::string Late = "osd_show_text a command that comes too late\n";
        QVERIFY(!F.Run->Write(Late));
        const QString Dropped = "The player reads no commands; further commands are dropped.";
        QCOMPARE(QString::fromStdString(F.Log->Text()).split('\n').count(Dropped), 1);
        QTRY_COMPARE_WITH_TIMEOUT(F.Run->QueuedBytes(), std::size_t(0), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(StdinLines(F.Dir).size(), 2 * Taken, 10000);
        const QStringList Read = StdinLines(F.Dir);
        QCOMPARE(Read.last(), QString::number(Taken - 1));
        QVERIFY(!Read.contains(QString::fromStdString(Late).trimmed()));
    }
};

QTEST_GUILESS_MAIN(TestPlayerRun)
#include "test_playerrun.moc"
