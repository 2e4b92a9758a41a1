// SPDX-License-Identifier: GPL-2.0-or-later
// The player component against the fake player: the run's life, the line
// dispatch, the answers and the commands it sends.
#include "component/mplayer.h"
#include "player/playerargs.h"

#include "platform/process.h"
#include "platform/sysdirs.h"
#include "platform/tickcount.h"
#include "player/readerthread.h"
#include "tests/testutil.h"
#include "tests/testutil/waits.h"
#include "ui/errorreport.h"
#include "windows/logfrm.h"
#include "windows/propfrm.h"

#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <csignal>

namespace {

class TTestPlayer : public TMPlayer {
public:
    using TMPlayer::DoLine;
    using TMPlayer::TMPlayer;
    // The player's answer Line to Query, as it comes once the player has
    // read the query (only an answer to a query asked counts as one).
    void Answer(const std::string &Query, const std::string &Line) {
        SendCommand(Query);
        DoLine(Line);
    }
};

// One player pointed at a fresh fake-player folder. The poll timer is
// stopped, so the test decides when lines are dispatched and nothing but
// the test's own commands reaches the fake.
struct TRun {
    // Declared before P, so it is destroyed after P: members go in reverse order, and the player
    // never outlives the folder it was pointed at.
    TFakePlayerDir Dir;
    std::unique_ptr<TTestPlayer> P = std::make_unique<TTestPlayer>();
    // Counted by the handler set in the constructor. A test that sets its own OnPlayEnd replaces
    // that handler and has to count for itself.
    int PlayEnds = 0;

    // Puts path and medium in place before a run exists, since both are refused once the player is
    // active. Script tells the fake what to print and how to behave.
    explicit TRun(const QString &Script = QString()) : Dir(Script) {
        P->PollTimer()->stop();
        // Together with the stopped timer this leaves output in the reader's buffer until a test
        // calls TimerTick or DispatchLines. The end of a run is the exception: it handles what is
        // left by itself.
        P->SetDispatchOnArrival(false);
        P->SetMPlayerPath(Dir.Path());
        P->SetMediaAddr("/media/clip.avi");
        // The handler keeps the address of this TRun, so a TRun has to stay where it was built and
        // must not be copied or moved.
        P->SetOnPlayEnd([this](TMPlayer *) { ++PlayEnds; });
    }
    // Runs while P and Dir both still exist, so a test that returns early on a failed check also
    // ends its child before the members are destroyed.
    ~TRun() {
        if (P)
            StopAndWait(*P);
    }
    // Starts the run and waits until the fake has recorded its arguments. A failing QVERIFY in
    // here leaves only Start: the failure is recorded, but the calling test function goes on.
    void Start() {
        P->SetActive(true);
        QVERIFY(P->Active());
        QVERIFY(Dir.WaitArgv());
    }
    // Runs Action and returns exactly the lines that reach the fake by it.
    QStringList Sent(const std::function<void()> &Action, int Expected) {
        // CommandsSent is passed as a function, not a value, so that it can be read again after
        // Action has run. Expected is the number of lines to wait for; 0 is used to show that an
        // action sends nothing.
        return Dir.SentBy([this] { return P->CommandsSent(); }, Action, Expected);
    }
    // Dispatches buffered output until Pred holds.
    bool DispatchUntil(const std::function<bool()> &Pred, int TimeoutMs = 5000) {
        // The leading :: is needed: without it the name finds this member, which takes no player,
        // and the call does not compile.
        return ::DispatchUntil(*P, Pred, TimeoutMs);
    }
    QString Log() const { return P->LogForm()->Text(); }
};

} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

private slots:
    // Puts back process-wide settings that tests replace. Some install handlers or clocks that
    // refer to their own locals, and a failed check returns before any tidying at the end of a
    // test, so the reset has to happen here, before the next one.
    void init() {
        // An error reported here is printed as a warning and does not fail the test. Tests that
        // care about reports install a handler of their own.
        ui::SetExceptionHandler([](const std::string &M) { qWarning("reported: %s", M.c_str()); });
        platform::SetTickCountSource({});
        // With no Fonts/Arial.ttf to be found below this directory, command lines carry no -font
        // argument.
        platform::SetWindowsDirectory("/nonexistent");
    }

    // The expected text is written with the markers DIR, FONTS and WID, because the temporary
    // folder and the window id are known only once the test runs.
    void commandLine_data() {
        QTest::addColumn<QString>("subdir");
        QTest::addColumn<bool>("font");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("aspect");
        QTest::addColumn<bool>("reindex");
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("expected");
        // The part common to all rows. What varies follows it, so a new fixed argument belongs
        // here and a new optional one in the rows.
        const QString Base = " -quiet -slave -identify -wid WID -colorkey 0x101010"
                             " -nokeepaspect -framedrop -autosync 100";
        QTest::newRow("defaults") << "" << false << int(maoWin32) << int(mpaAutoDetect) << false
                                  << ""
                                  << "DIR/VideoPlayer.DLL" + Base + " -ao win32 /media/clip.avi";
        // Fixes the order of the optional arguments: font, index, sound, aspect, the free
        // parameters, and the medium last. It also shows the program path quoted for its blank,
        // and -nosound taking the place of an -ao argument.
        QTest::newRow("blank in path, all set")
            << "with blank" << true << int(maoNoSound) << int(mpa40_30) << true << "-fs -vo x11"
            << "\"DIR/VideoPlayer.DLL\"" + Base +
                   " -font \"FONTS/Fonts/Arial.ttf\" -idx -nosound -aspect 4:3 -fs -vo x11 "
                   "/media/clip.avi";
        QTest::newRow("null, 16:9")
            << "" << false << int(maoNull) << int(mpa160_90) << false << ""
            << "DIR/VideoPlayer.DLL" + Base + " -ao null -aspect 16:9 /media/clip.avi";
        QTest::newRow("dsound, 2.35")
            << "" << false << int(maoDsSound) << int(mpa235_10) << false << ""
            << "DIR/VideoPlayer.DLL" + Base + " -ao dsound -aspect 2.35:1 /media/clip.avi";
    }

    void commandLine() {
        QFETCH(QString, subdir);
        QFETCH(bool, font);
        QFETCH(int, audio);
        QFETCH(int, aspect);
        QFETCH(bool, reindex);
        QFETCH(QString, params);
        QFETCH(QString, expected);
        QTemporaryDir Tmp;
        // The folder's name decides the quoting: a subdirectory with a blank must give a quoted
        // program path, the plain temporary path an unquoted one.
        const QString Dir = subdir.isEmpty() ? Tmp.path() : Tmp.filePath(subdir);
        QDir().mkpath(Dir);
        const QString Fonts = Tmp.filePath("win dir");
        QDir().mkpath(Fonts + "/Fonts");
        // The Fonts directory exists in every row and the file in just one, so the -font argument
        // is shown to depend on the file and not on the directory.
        if (font)
            QFile(Fonts + "/Fonts/Arial.ttf").open(QIODevice::WriteOnly);
        platform::SetWindowsDirectory(Fonts.toStdString());
        // A bare component that is never started: the command line can be composed while idle.
        TMPlayer P;
        P.SetMPlayerPath(Dir.toStdString());
        P.SetAudioOut(TMPlayerAudioOut(audio));
        P.SetAspect(TMPlayerAspect(aspect));
        P.SetReIndex(reindex);
        P.SetParams(params.toStdString());
        P.SetMediaAddr("/media/clip.avi");
        // Done after P exists, because asking for winId is what gives the widget its native
        // window. The replacement is case-sensitive, so FONTS is replaced while the directory name
        // Fonts after it stays.
        expected.replace("DIR", Dir)
            .replace("FONTS", Fonts)
            .replace("WID", QString::number(P.winId()));
        QCOMPARE(QString::fromStdString(P.ComposeCommandLine()), expected);
    }

    // The medium is given in quotes because of its blank. The quotes belong to the command line
    // and are gone once it is split, so the child must receive one argument without them.
    void startRunsChildWithSplitArgumentsAndLogsCommandLine() {
        TRun R;
        R.P->SetMediaAddr("\"/media/my clip.avi\"");
        R.Start();
        const std::string Line = R.P->ComposeCommandLine();
        std::vector<QByteArray> Expected;
        const auto Split = SplitCommandLine(Line);
        // Starts at 1 because element 0 is the program itself, which the fake's argument record
        // does not hold.
        for (std::size_t I = 1; I < Split.size(); ++I)
            Expected.push_back(QByteArray::fromStdString(Split[I]));
        QCOMPARE(R.Dir.Argv(), Expected);
        QCOMPARE(R.Dir.Argv().back(), QByteArray("/media/my clip.avi"));
        // Three lines: the caption, the command line, an empty line.
        QCOMPARE(R.Log(), "command line:\n" + QString::fromStdString(Line) + "\n");
        QCOMPARE(R.P->LogForm()->LineCount(), 3);
        // The child runs in the player's folder.
        QFile Cwd(R.Dir.File("pid.txt"));
        QVERIFY(Cwd.exists());
    }

    // Gives the first player two faults at once, no executable and no medium, so that the message
    // tells which check comes first. The second player has its executable and so gets as far as
    // the medium.
    void openErrorsChangeNothing() {
        TRun R;
        R.Dir.RemovePlayer();
        R.P->SetMediaAddr("");
        // The executable test comes first, even with no medium.
        QVERIFY_THROWS_EXCEPTION(EMPlayerExeption, R.P->SetActive(true));
        // Tried again to read the message. The first failure must have left the component idle, or
        // this start would not fail in the same way.
        try {
            R.P->SetActive(true);
        } catch (const EMPlayerExeption &E) {
            QCOMPARE(QByteArray(E.what()), QByteArray("mplayer not found"));
        }
        // The command line is logged only for a start that passes both checks.
        QCOMPARE(R.P->LogForm()->LineCount(), 0);
        TRun R2;
        R2.P->SetMediaAddr("");
        try {
            R2.P->SetActive(true);
            // QFAIL returns from the test function, so the checks below the catch are reached only
            // when the right exception came.
            QFAIL("no error");
        } catch (const EMPlayerExeption &E) {
            QCOMPARE(QByteArray(E.what()), QByteArray("media data not found"));
        }
        QVERIFY(!R2.P->Active());
        QCOMPARE(R2.P->Speed(), 0.0); // run values are set only by a start
        QCOMPARE(R2.P->Brightness(), 0);
    }

    // Writing the value already held is allowed during a run; a different value raises. The
    // distinction matters to callers that assign all settings without looking.
    void settingsRefusedWhileActive() {
        TRun R;
        R.Start();
        R.P->SetMediaAddr("/media/clip.avi"); // the same value: nothing happens
        R.P->SetAspect(mpaAutoDetect);
        // True only for this exact message. No exception or another text gives false, and an
        // exception of another type passes through and ends the test.
        const auto Refused = [&](const std::function<void()> &F) {
            try {
                F();
            } catch (const EMPlayerExeption &E) {
                return QByteArray(E.what()) == "media open, close first";
            }
            return false;
        };
        // The values written from here on differ from those in force. An equal one would be
        // ignored without an error and Refused would give false.
        QVERIFY(Refused([&] { R.P->SetMediaAddr("/other.avi"); }));
        QVERIFY(Refused([&] { R.P->SetMPlayerPath("/tmp"); }));
        QVERIFY(Refused([&] { R.P->SetParams("-fs"); }));
        QVERIFY(Refused([&] { R.P->SetAspect(mpa40_30); }));
        QVERIFY(Refused([&] { R.P->SetAudioOut(maoNull); }));
        QVERIFY(Refused([&] { R.P->SetReIndex(true); }));
        QVERIFY(Refused([&] { R.P->OpenMedia(); }));
        // A refused setter must raise before it stores, so the values of the running player are
        // still readable.
        QCOMPARE(R.P->MediaAddr(), std::string("/media/clip.avi"));
        QCOMPARE(R.P->AudioOut(), maoWin32);
    }

    // The column second tells whether the child outlives the first stop and needs another one.
    void stopQuitsThenKills_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("second");
        QTest::newRow("child obeys quit") << "print Starting playback..." << false;
        QTest::newRow("child ignores quit") << "ignorequit" << true;
        QTest::newRow("child hangs") << "hang" << true;
    }

    // Stopping has two stages: the first SetActive(false) asks the player to quit, a second one
    // while the run still lives kills it.
    void stopQuitsThenKills() {
        QFETCH(QString, script);
        QFETCH(bool, second);
        TRun R(script);
        R.Start();
        // Kept now, since it is needed after the run is over to look for a leftover process.
        const long Pid = R.P->ProcessId();
        R.P->SetActive(false);
        // Waits for the quit to be recorded before going on. The hanging child is left out here
        // and in the check below, as no recorded input is expected of it.
        if (script != "hang")
            QVERIFY(R.Dir.WaitStdinLines(1));
        if (second) {
            QTest::qWait(200);
            QVERIFY(R.P->Active()); // quit alone did not end it
            R.P->SetActive(false);
        }
        // The end of a run reaches the component through the event loop, so this has to wait with
        // events running; a plain check straight after the stop could come too early.
        QTRY_VERIFY(!R.P->Active());
        QCOMPARE(R.PlayEnds, 1);
        QVERIFY(!ProcessExists(Pid)); // reaped: no zombie
        if (script != "hang")
            QCOMPARE(R.Dir.StdinLines().first(), QString("quit"));
        // Lets further events through, so that a second end notice for the same run would be
        // counted.
        QTest::qWait(100);
        QCOMPARE(R.PlayEnds, 1);
        R.P->SetActive(false); // idle: nothing happens, no error
    }

    // Changes as many run values as it can, ends the run, and then checks which of them are reset
    // and which are kept for reading.
    void endOfRunResetsState() {
        TRun R("print ID_VIDEO_ID=0\nprint ID_AUDIO_ID=1\nprint ID_LENGTH=120.00\n"
               "print Starting playback...\nanswer volume 50.000000");
        R.P->SetPaused(true); // the run starts paused and stays so
        R.Start();
        // The fake prints its lines one by one: wait for the last of them.
        QVERIFY(R.DispatchUntil([&] { return R.P->HaveVideo() && R.P->MediaLength() > 0; }));
        QVERIFY(R.P->HaveAudio());
        QCOMPARE(R.P->MediaLength(), 120.0);
        R.P->SetVolume(50);
        // The fake answers the volume query with 50.000000, and Volume() follows when that answer
        // is dispatched.
        QVERIFY(R.DispatchUntil([&] { return R.P->Volume() == 50.0; }));
        R.P->SetBrightness(10);
        const int Props = R.P->MediaProps()->Count();
        QVERIFY(Props > 0);
        QCOMPARE(R.P->PropForm()->RowCount(), Props);
        QVERIFY(!R.P->PropForm()->RunEnded());
        R.P->SetActive(false);
        QTRY_VERIFY(!R.P->Active());
        QCOMPARE(R.PlayEnds, 1);
        // The end sets volume 10, brightness -85 and speed 1.0 in place of this run's values. A
        // component that has never run reads 0 for all three, so the two idle states can be told
        // apart.
        QCOMPARE(R.P->Volume(), 10.0);
        QCOMPARE(R.P->Brightness(), -85);
        QCOMPARE(R.P->Speed(), 1.0);
        // The properties stay readable, marked as those of an ended run,
        // until the next run starts.
        QVERIFY(R.P->MediaProps()->Count() >= Props); // with the run's last lines
        QCOMPARE(R.P->PropForm()->RowCount(), R.P->MediaProps()->Count());
        QVERIFY(R.P->PropForm()->RunEnded());
        QVERIFY(R.P->PropForm()->windowTitle().contains(QLatin1String("ended")));
        QVERIFY(!R.P->HaveAudio());
        QCOMPARE(R.P->MediaLength(), 0.0);
        QCOMPARE(R.P->PercentPos(), 0);
        QCOMPARE(R.P->TimePos(), 0.0);
        QCOMPARE(R.P->MediaLength(), 0.0);
        // The next run starts with an empty list.
        R.P->SetActive(true);
        QVERIFY(R.P->Active());
        QCOMPARE(R.P->MediaProps()->Count(), 0);
        QCOMPARE(R.P->PropForm()->RowCount(), 0);
        QVERIFY(!R.P->PropForm()->RunEnded());
    }

    // What the player is told first: a seek to the start of a file on disk,
    // with the on-screen display off around it; nothing for anything else,
    // nor when anything else chooses where the medium starts.
    void startCommands_data() {
        QTest::addColumn<QString>("medium"); // FILE: a file in a temporary folder
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("config"); // MPlayer's configuration ($MPLAYER_HOME/config)
        QTest::addColumn<QString>("expected");
        const auto SeekTo = [](const char *Level) {
            return QStringLiteral("osd 0\nseek 0 2\nosd %1\n").arg(Level);
        };
        const QString Seek = SeekTo("1");
        const auto Row = [](const char *Name, const QString &Medium, const QString &Params,
                            const QString &Config, const QString &Expected) {
            QTest::newRow(Name) << Medium << Params << Config << Expected;
        };
        Row("file", "FILE", "", "", Seek);
        Row("file, blank in name, quoted", "\"DIR/a b.avi\"", "", "", Seek);
        Row("other parameters", "FILE", "-fs -vo x11 -loop 0", "", Seek);
        // At levels 2 and 3 the time is shown, and the seek's mark beside it.
        Row("display level given", "FILE", "-osdlevel 3", "", "");
        Row("display level 2", "FILE", "-osdlevel 2", "", "");
        Row("the last level counts", "FILE", "-osdlevel 2 -osdlevel 0", "", SeekTo("0"));
        Row("the last level counts, 1", "FILE", "-osdlevel 3 -osdlevel 1", "", Seek);
        Row("no such level", "FILE", "-osdlevel 9", "", Seek);
        Row("start position", "FILE", "-ss 30", "", "");
        Row("start position, joined", "FILE", "-ss=1:30", "", "");
        Row("start position, two dashes", "FILE", "--ss=30", "", "");
        Row("start byte", "FILE", "-fs -sb 4096", "", "");
        Row("chapter", "FILE", "-chapter 2", "", "");
        Row("chapter, joined", "FILE", "-chapter=2-3", "", "");
        Row("edit list", "FILE", "-edl cuts.edl", "", "");
        Row("an option only like one", "FILE", "-ssf lgb=2 -chapters-file x", "", Seek);
        Row("configured start", "FILE", "", "# mine\nss=30\n", "");
        Row("configured chapter", "FILE", "", "  chapter = 2\n", "");
        Row("configured edit list", "FILE", "", "edl=/tmp/cuts.edl\n", "");
        Row("configured display level", "FILE", "", "osdlevel=3\n", "");
        Row("start only in a profile", "FILE", "", "[late]\nss=30\n", Seek);
        Row("other configuration", "FILE", "", "volume=50\nssf=lgb=2\n", Seek);
        // An AVI without its index (cut short, say): MPlayer cannot seek in it
        // unless it builds one.
        Row("AVI with its index", "DIR/indexed.avi", "", "", Seek);
        Row("AVI without its index", "DIR/unindexed.avi", "", "", "");
        Row("AVI without its index, -idx", "DIR/unindexed.avi", "-idx", "", Seek);
        Row("AVI without its index, -forceidx", "DIR/unindexed.avi", "-forceidx", "", Seek);
        Row("missing file", "DIR/none.avi", "", "", "");
        Row("folder", "DIR", "", "", "");
        Row("device", "/dev/null", "", "", "");
        Row("address", "http://localhost/clip.avi", "", "", "");
        Row("file address", "file://DIR/clip.avi", "", "", "");
        Row("disc", " -dvd-device /dev/sr0 dvd://1", "", "", "");
        Row("two names", "DIR/clip.avi DIR/clip.avi", "", "", "");
        Row("nothing", "", "", "", "");
    }

    void startCommands() {
        QFETCH(QString, medium);
        QFETCH(QString, params);
        QFETCH(QString, config);
        QFETCH(QString, expected);
        QTemporaryDir Tmp;
        for (const char *Name : {"clip.avi", "a b.avi"}) {
            QFile F(Tmp.filePath(QLatin1String(Name)));
            QVERIFY(F.open(QIODevice::WriteOnly));
            F.write("RIFF");
        }
        // An AVI's chunks: its headers, its data, and its index after them
        // (or, cut short, without it).
        const auto Chunk = [](const QByteArray &Id, const QByteArray &Data) {
            QByteArray C = Id;
            const quint32 Size = static_cast<quint32>(Data.size());
            for (int I = 0; I < 4; ++I)
                C.append(static_cast<char>((Size >> (8 * I)) & 0xFF));
            return C + Data + (Data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
        };
        const QByteArray Body = Chunk("LIST", "hdrlavih" + QByteArray(60, '\0')) +
                                Chunk("LIST", "movi" + Chunk("00dc", QByteArray(333, 'x')));
        for (const bool Index : {true, false}) {
            const QByteArray All =
                "AVI " + Body + (Index ? Chunk("idx1", QByteArray(16, '\0')) : "");
            QFile F(Tmp.filePath(Index ? "indexed.avi" : "unindexed.avi"));
            QVERIFY(F.open(QIODevice::WriteOnly));
            // The header counts the index in both: the cut file has lost it.
            const QByteArray Full = "AVI " + Body + Chunk("idx1", QByteArray(16, '\0'));
            F.write(Chunk("RIFF", Full).left(8) + All);
        }
        // The player's configuration of this row only.
        QVERIFY(QDir(Tmp.path()).mkpath("mph"));
        QFile Config(Tmp.filePath("mph/config"));
        QVERIFY(Config.open(QIODevice::WriteOnly));
        Config.write(config.toUtf8());
        Config.close();
        const QByteArray Home = qgetenv("MPLAYER_HOME");
        const bool HadHome = qEnvironmentVariableIsSet("MPLAYER_HOME");
        qputenv("MPLAYER_HOME", QFile::encodeName(Tmp.filePath("mph")));
        medium.replace("FILE", Tmp.filePath("clip.avi")).replace("DIR", Tmp.path());
        TMPlayerLaunch Launch = DefaultPlayerLaunch();
        Launch.MediaAddr = medium.toStdString();
        Launch.Params = params.toStdString();
        const QString Got = QString::fromStdString(PlayerStartCommands(Launch));
        if (HadHome)
            qputenv("MPLAYER_HOME", Home);
        else
            qunsetenv("MPLAYER_HOME");
        QCOMPARE(Got, expected);
    }

    // The first commands reach the player before any other, once, and count
    // as sent; a medium without them gets none.
    void startCommandsGoFirst_data() {
        QTest::addColumn<bool>("file");
        QTest::newRow("file on disk") << true;
        QTest::newRow("address") << false;
    }

    void startCommandsGoFirst() {
        QFETCH(bool, file);
        TRun R("print ID_LENGTH=120\nprint Starting playback...");
        if (file) {
            QFile F(R.Dir.File("clip.avi"));
            QVERIFY(F.open(QIODevice::WriteOnly));
            R.P->SetMediaAddr(F.fileName().toStdString());
        } else
            R.P->SetMediaAddr("http://localhost/clip.avi");
        R.Start();
        const QStringList First = file ? PlayerStartLines : QStringList{};
        QCOMPARE(R.P->CommandsSent(), std::uint64_t(First.size()));
        QCOMPARE(R.Sent([&] { R.P->Seek(false, 10); }, 2),
                 (QStringList{"seek +10.00", "get_time_pos"}));
        QCOMPARE(R.Dir.StdinLines(), First + QStringList({"seek +10.00", "get_time_pos"}));
    }

    // A seek is answered by the position answer to its own query: neither a
    // pause nor a line printed before any query (a tag) counts.
    void seekAnswers() {
        // The fake answers no position query: the test gives the answers.
        TRun R("print ID_LENGTH=100\nprint ANS_TIME_POSITION=99\nprint Starting playback...\n"
               "print READY");
        // The ANS_TIME_POSITION=99 in the script is printed before any query. If it were counted,
        // each later answer would be matched with the wrong query.
        R.Start();
        QVERIFY(R.DispatchUntil([&] { return R.Log().contains("READY"); }));
        // The checks below compare with this count, so they do not depend on what happened during
        // the start.
        const std::uint32_t Before = R.P->SeeksAnswered();
        // Each toggle sends a position query of its own. With the seek after them, three queries
        // wait for answers, and the answers are matched by order: 1.0 and 2.0 belong to the
        // toggles, 12.0 to the seek.
        R.P->PauseToggle();
        R.P->PauseToggle();
        QCOMPARE(R.P->SeekPending(), false);
        R.P->Seek(false, 10);
        QVERIFY(R.P->SeekPending());
        R.P->DoLine("ANS_TIME_POSITION=1.0"); // the pause's
        R.P->DoLine("ANS_TIME_POSITION=2.0"); // the resume's
        QCOMPARE(R.P->SeeksAnswered(), Before);
        QVERIFY(R.P->SeekPending());
        R.P->DoLine("ANS_TIME_POSITION=12.0");
        QCOMPARE(R.P->SeeksAnswered(), Before + 1);
        QVERIFY(!R.P->SeekPending());
        // The position comes from the answer itself; it is not worked out from the requested step
        // of 10.
        QCOMPARE(R.P->SeekPosition(), 12.0);
    }

    // Once playback has started the run's volume is the player's own: asked
    // once, quietly (nothing on the picture), and only where there is sound.
    void volumeFromThePlayer_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("query");
        QTest::addColumn<double>("volume");
        const QString Start = "print Starting playback...\nanswer volume 90.909088\n";
        QTest::newRow("audio") << "print ID_AUDIO_ID=0\n" + Start << false << "get_property volume"
                               << 90.91;
        QTest::newRow("audio, paused") << "print ID_AUDIO_ID=0\n" + Start << true
                                       << "pausing_keep_force get_property volume" << 90.91;
        QTest::newRow("no audio") << "print ID_VIDEO_ID=0\n" + Start << false << QString() << 10.0;
    }
    void volumeFromThePlayer() {
        QFETCH(QString, script);
        QFETCH(bool, paused);
        QFETCH(QString, query);
        QFETCH(double, volume);
        TRun R(script + "print READY");
        R.P->SetPaused(paused);
        int Changes = 0;
        R.P->SetOnChangeVolume([&](TMPlayer *) { ++Changes; });
        R.Start();
        QVERIFY(R.DispatchUntil([&] { return R.Log().contains("READY"); }));
        if (!query.isEmpty())
            QTRY_VERIFY(R.Dir.StdinLines().contains(query));
        if (volume != 10.0)
            QVERIFY(R.DispatchUntil([&] { return Changes == 1; }));
        else
            R.P->DispatchLines();
        QCOMPARE(R.P->Volume(), volume);
        QCOMPARE(R.Dir.StdinLines().filter("osd_show_property_text").size(), 0);
        QCOMPARE(R.Dir.StdinLines().filter("volume").size(), query.isEmpty() ? 0 : 1);
        // A later answer is an ordinary change again, shown on the picture.
        if (!paused && !query.isEmpty()) {
            R.P->SetVolume(50);
            QVERIFY(R.Dir.WaitStdinLines(3));
            QVERIFY(R.DispatchUntil([&] { return Changes == 2; }));
            QVERIFY(R.Dir.WaitStdinLines(4));
            QCOMPARE(R.Dir.StdinLines().last(), QString("osd_show_property_text volume:+90.91"));
        }
    }

    // The file stays in place but loses its execute permission, so the start gets past the test
    // for a missing player and fails when the child is to be started.
    void childThatCannotStart() {
        TRun R;
        ::chmod(R.Dir.File("VideoPlayer.DLL").toLocal8Bit().constData(), 0644);
        // Both counts are taken after the component is built and before the failing start, so a
        // difference below comes from that start alone.
        const int Fds = OpenFdCount();
        const int Threads = ThreadCount();
        bool Raised = false;
        try {
            R.P->SetActive(true);
        } catch (const EMPlayerExeption &E) {
            // Compares just the beginning, because the text may go on after it.
            Raised = QByteArray(E.what()).startsWith("mplayer could not be started");
        }
        QVERIFY(Raised);
        QVERIFY(!R.P->Active());
        QCOMPARE(OpenFdCount(), Fds);
        QCOMPARE(ThreadCount(), Threads);
        // A later good start works.
        ::chmod(R.Dir.File("VideoPlayer.DLL").toLocal8Bit().constData(), 0755);
        // The same component is used again: a failed start must leave nothing behind that blocks
        // the next.
        R.Start();
    }

    // A run started before the component, on a window of its own, that the
    // component does not take: it is ended (killed, reaped, its pipes
    // closed) and the component's own run is the one that plays.
    void offeredRunNotTaken_data() {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<bool>("open");
        QTest::newRow("another medium") << "/media/other.avi" << true;
        // This platform cannot take a foreign window in: nothing is drawn
        // into the panel by that run, so it does not stay.
        QTest::newRow("same run, no foreign window here") << "/media/clip.avi" << true;
        QTest::newRow("never opened") << "/media/clip.avi" << false;
    }

    // Plays the part of a program that spawns the player early and then hands it over. The
    // component has to end that run completely, whether or not it is ever opened.
    void offeredRunNotTaken() {
        QFETCH(QString, medium);
        QFETCH(bool, open);
        TRun R;
        // What a first run keeps open for the next ones is no leak.
        R.Start();
        QVERIFY(StopAndWait(*R.P));
        // The baseline for the last check; at this point no child is running.
        const int Fds = OpenFdCount();
        // Path, font and medium are set as the component would use them, so that in the row with
        // the same medium the window is what still sets the two runs apart.
        TMPlayerLaunch Launch = TMPlayer::DefaultLaunch();
        Launch.MPlayerPath = R.Dir.Path();
        Launch.Font = R.P->FontPath();
        Launch.Window = 4242;
        Launch.MediaAddr = medium.toStdString();
        TMPlayerEarlyRun Run;
        Run.CommandLine = TMPlayer::ComposeCommandLine(Launch);
        Run.Window = Launch.Window;
        const auto Started =
            platform::SpawnChild(SplitCommandLine(Run.CommandLine), R.Dir.Path() + "/");
        QVERIFY(Started.Process > 0);
        Run.Process = Started.Process;
        Run.InputWrite = Started.InputWrite;
        Run.OutputRead = Started.OutputRead;
        Run.GuardWrite = Started.GuardWrite;
        // With the offer, TMPlayer takes charge of the process and its pipe ends. The test closes
        // none of them, so the count at the end would show one left open.
        TMPlayer::OfferEarlyRun(Run);
        QVERIFY(TMPlayer::EarlyRunOffered());
        if (open) {
            R.Start();
            // A process id other than the offered one shows that the component started a child of
            // its own.
            QVERIFY(R.P->ProcessId() != Run.Process);
            const QStringList Lines = R.P->LogForm()->Text().split('\n');
            QVERIFY(Lines.size() >= 3);
            QCOMPARE(Lines[1], QString::fromStdString(R.P->ComposeCommandLine()));
            QCOMPARE(R.P->PictureWindow(), static_cast<unsigned long long>(R.P->winId()));
        } else
            TMPlayer::EndEarlyRun();
        QVERIFY(!TMPlayer::EarlyRunOffered());
        QVERIFY(!ProcessExists(Run.Process)); // killed and reaped
        // In the row that was never opened nothing is running here, and stopping must still
        // succeed.
        QVERIFY(StopAndWait(*R.P));
        QCOMPARE(OpenFdCount(), Fds);
    }

    // Uses a bare component instead of TRun, because the destructor of the player itself is what
    // must end the run.
    void destroyWhileRunning() {
        // A child that ignores quit does not end when merely asked, so the destructor has to kill
        // it.
        TFakePlayerDir Dir("ignorequit\nprint Starting playback...");
        auto P = std::make_unique<TMPlayer>();
        int Ends = 0;
        P->SetOnPlayEnd([&](TMPlayer *) { ++Ends; });
        P->SetMPlayerPath(Dir.Path());
        P->SetMediaAddr("/media/clip.avi");
        P->SetActive(true);
        QVERIFY(Dir.WaitArgv());
        const long Pid = P->ProcessId();
        // The check follows without any event loop in between, so killing and reaping must both be
        // finished when the destructor returns.
        P.reset();
        QVERIFY(!ProcessExists(Pid)); // killed and reaped, no zombie
        QTest::qWait(100);
        QCOMPARE(Ends, 0); // the end of that run never reached the freed component
    }

    void pollDispatchesLogsAndQueries() {
        // The answer comes once the query has been read; then the player
        // handles no more commands.
        TRun R("print ID_VIDEO_ID=0\nprint Starting playback...\nprint some noise\r\n"
               "waitfor get_property volume\nprint ANS_volume=20.000000\n"
               "raw tail without end\nsleep 60000");
        int Logged = 0, Timers = 0, Started = 0;
        R.P->SetOnLogAdd([&](TMPlayer *) { ++Logged; });
        R.P->SetOnTimer([&](TMPlayer *) { ++Timers; });
        R.P->SetOnStartPlay([&](TMPlayer *) { ++Started; });
        R.P->TimerTick(); // nothing runs: only OnTimer
        QCOMPARE(Timers, 1);
        R.Start();
        R.P->GetProperty("volume");
        QTRY_VERIFY(R.P->Reader()->BufferedBytes() >= 84);
        const QStringList Sent = R.Sent([&] { R.P->TimerTick(); }, 2);
        QCOMPARE(Sent, (QStringList{"osd_show_property_text volume:+20.00", "get_time_pos"}));
        QCOMPARE(Timers, 2);
        QCOMPARE(Started, 1);
        QCOMPARE(R.P->Volume(), 20.0);
        const QString Log = R.Log();
        QVERIFY(Log.contains("ID_VIDEO_ID=0\nsome noise\r"));
        QVERIFY(!Log.contains("ANS_volume"));       // answers are not logged
        QVERIFY(!Log.contains("Starting"));         // nor the start of playback
        QVERIFY(!Log.contains("tail without end")); // no LF yet
        QCOMPARE(Logged, 2);
        // Paused: no query goes out.
        R.P->SetPaused(true);
        QCOMPARE(R.Sent([&] { R.P->TimerTick(); }, 0), QStringList{});
    }

    // One position query at a time: a tick while one waits for its answer
    // sends none, and the answer frees the next.
    void pollAsksOneAtATime() {
        TRun R("print Starting playback...");
        R.Start();
        // The first tick also dispatches the start of playback; the query that goes out now stays
        // open, because the answer is given by hand further down.
        QCOMPARE(R.Sent([&] { R.P->TimerTick(); }, 1), QStringList{"get_time_pos"});
        QCOMPARE(R.Sent([&] { R.P->TimerTick(); }, 0), QStringList{});
        R.P->DoLine("ANS_TIME_POSITION=1.5");
        QCOMPARE(R.Sent([&] { R.P->TimerTick(); }, 1), QStringList{"get_time_pos"});
    }

    // A player that reads nothing for a while: the commands wait in the
    // queue instead of the caller, and reach it whole and in order once it
    // reads again.
    void commandsWaitForRoom() {
        TRun R("pipesize 4096\nstallinput 1500\nprint Starting playback...");
        bool Started = false;
        R.P->SetOnStartPlay([&](TMPlayer *) { Started = true; });
        R.Start();
        // Filling the pipe only makes sense once the child no longer reads, so the test goes on
        // from the line that marks this.
        QVERIFY(R.DispatchUntil([&] { return Started; })); // it has stopped reading
        QElapsedTimer Clock;
        Clock.start();
        QStringList Expected;
        for (int I = 0; I < 1000; ++I) { // about 20 kB, five times the pipe
            R.P->SendCommand("osd_show_text " + std::to_string(I));
            Expected << QStringLiteral("osd_show_text %1").arg(I);
        }
        // Taken before anything waits for the child, so it measures the calls alone. A caller held
        // up by the full pipe would show in this number.
        const qint64 SendMs = Clock.elapsed();
        // The child cannot have taken everything yet, so part of the commands must still be held
        // in the component's own queue.
        QVERIFY(R.P->QueuedCommandBytes() > 0);
        QVERIFY(R.Dir.WaitStdinLines(1000, 10000));
        QCOMPARE(R.Dir.StdinLines(), Expected);
        // Once all lines have arrived the queue has to be empty; bytes left here would be sent a
        // second time or never.
        QCOMPARE(R.P->QueuedCommandBytes(), std::size_t(0));
        QVERIFY2(SendMs < 1000, qPrintable(QString::number(SendMs)));
    }

    // What the child prints before it ends belongs to its run: it is handled
    // before the run ends, while the run is current, its unfinished last line
    // included; nothing of it comes later. An answer among it makes an echo
    // to a player that has ended: dropped quietly.
    void lastLinesBelongToTheirRun() {
        TRun R("print ID_AUDIO_ID=0\nprint Starting playback...\nwaitfor get_property volume\n"
               "print ANS_volume=30.000000\nraw last words\nexit 0");
        R.P->SetDispatchOnArrival(true); // the start asks for the volume
        bool ActiveAtStart = false, AudioAtStart = false;
        QString LogAtEnd;
        QStringList Errors;
        ui::SetExceptionHandler([&](const std::string &M) { Errors << M.c_str(); });
        R.P->SetOnStartPlay([&](TMPlayer *P) {
            ActiveAtStart = P->Active();
            AudioAtStart = P->HaveAudio();
        });
        R.P->SetOnPlayEnd([&](TMPlayer *) {
            ++R.PlayEnds;
            LogAtEnd = R.Log();
        });
        R.P->SetActive(true);
        QTRY_VERIFY(!R.P->Active());
        QCOMPARE(R.PlayEnds, 1);
        QVERIFY(ActiveAtStart);
        QVERIFY(AudioAtStart);
        QCOMPARE(R.P->Volume(), 10.0); // reset by the end, after the answer
        QVERIFY2(LogAtEnd.endsWith("ID_AUDIO_ID=0\nlast words"), qPrintable(LogAtEnd));
        const int Kept = R.P->MediaProps()->Count();
        R.P->DispatchLines();
        QTest::qWait(50);
        R.P->DispatchLines();
        QCOMPARE(R.P->MediaProps()->Count(), Kept);
        QCOMPARE(R.Log(), LogAtEnd);
        QVERIFY2(Errors.isEmpty(), qPrintable(Errors.join('\n')));
    }

    // Without a length (a stream) a position in percent leads nowhere: the
    // player is not sent back to the start.
    void percentWithoutLengthSendsNothing() {
        TRun R("print ID_VIDEO_ID=0\nprint Starting playback...");
        R.Start();
        // Property names are stored without their ID_ prefix, and index 0 means that it is the
        // first entry of this run.
        QVERIFY(R.DispatchUntil([&] { return R.P->MediaProps()->IndexOf("VIDEO_ID") == 0; }));
        // Gives the component a position, so that the missing length is what keeps the percentage
        // from becoming a seek.
        R.P->DoLine("ANS_TIME_POSITION=30");
        QCOMPARE(R.Sent([&] { R.P->SetPercentPos(50); }, 0), QStringList{});
    }

    // The first two messages begin like a failed open but concern a device and a library. The
    // third names the medium; from there on the lines of the run are dropped, even valid answers.
    void failedOpenDropsLaterLines() {
        TRun R(
            "eprint Failed to open LIRC support. You will not be able to use your remote control.\n"
            "eprint Failed to open VDPAU backend libvdpau_nvidia.so: cannot open shared object "
            "file\n"
            "print ID_VIDEO_ID=0\neprint Failed to open /media/clip.avi.\nprint ID_AUDIO_ID=1\n"
            "print ANS_VOLUME=30\nprint after");
        int Failed = 0;
        R.P->SetOnFailedOpen([&](TMPlayer *) { ++Failed; });
        R.Start();
        QVERIFY(R.DispatchUntil([&] { return R.P->FailedOpen(); }));
        // Gives the lines after the failure time to arrive, so their absence below means that they
        // were dropped and not merely late.
        QTest::qWait(100);
        R.P->DispatchLines();
        QCOMPARE(Failed, 1); // device and library lines are no failure of the medium
        // What was read before the failure stays.
        QCOMPARE(R.P->MediaProps()->ValueOf("VIDEO_ID"), std::string("0"));
        QVERIFY(R.Log().contains("Failed to open /media/clip.avi."));
        QVERIFY(!R.Log().contains("after"));
        QCOMPARE(R.P->MediaProps()->IndexOf("AUDIO_ID"), -1);
        QCOMPARE(R.P->Volume(), 10.0);
    }

    void answers_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        QTest::newRow("volume lower case")
            << QByteArray("ANS_volume=10.000000") << true << "volume" << 10.0;
        QTest::newRow("volume empty") << QByteArray("ANS_VOLUME=") << false << "volume" << 0.0;
        QTest::newRow("volume abc") << QByteArray("ANS_VOLUME=abc") << false << "volume" << 0.0;
        QTest::newRow("volume comma") << QByteArray("ANS_VOLUME=1,5") << false << "volume" << 0.0;
        QTest::newRow("delay tie even")
            << QByteArray("ANS_AUDIO_DELAY=0.125") << true << "delay" << 0.12;
        QTest::newRow("delay negative")
            << QByteArray("ANS_audio_delay=-0.375") << true << "delay" << -0.38;
        QTest::newRow("speed 1.004") << QByteArray("ANS_SPEED=1.004") << true << "speed" << 1.0;
        QTest::newRow("speed 1.006") << QByteArray("ANS_speed=1.006") << true << "speed" << 1.01;
        QTest::newRow("mute yes") << QByteArray("ANS_MUTE=yes") << true << "mute" << 1.0;
        QTest::newRow("mute 1") << QByteArray("ANS_mute=1") << true << "mute" << 1.0;
        QTest::newRow("mute No") << QByteArray("ANS_MUTE=No") << true << "mute" << 0.0;
        QTest::newRow("drop 1 is 0") << QByteArray("ANS_framedropping=1") << true << "drop" << 0.0;
        QTest::newRow("drop 0 is 2") << QByteArray("ANS_FRAMEDROPPING=0") << true << "drop" << 2.0;
        QTest::newRow("drop 2 is 1") << QByteArray("ANS_FRAMEDROPPING=2") << true << "drop" << 1.0;
        QTest::newRow("drop 3") << QByteArray("ANS_FRAMEDROPPING=3") << false << "drop" << 0.0;
        QTest::newRow("drop 10") << QByteArray("ANS_FRAMEDROPPING=10") << false << "drop" << 0.0;
        QTest::newRow("time") << QByteArray("ANS_TIME_POSITION=1.4") << true << "time" << 1.4;
        QTest::newRow("time no =") << QByteArray("ANS_TIME_POSITION 1.4") << false << "time" << 0.0;
        QTest::newRow("percent") << QByteArray("ANS_PERCENT_POSITION=37.5") << true << "percent"
                                 << 38.0;
        QTest::newRow("start any case")
            << QByteArray("starting PLAYBACK...") << true << "start" << 1.0;
        QTest::newRow("failed open, no medium")
            << QByteArray("Failed to open x.") << false << "failed" << 0.0;
        QTest::newRow("failed lower") << QByteArray("failed to open x") << false << "failed" << 0.0;
        QTest::newRow("property error")
            << QByteArray("ANS_ERROR=PROPERTY_UNAVAILABLE") << false << "none" << 0.0;
    }

    // How the parsers read a line (which lines reach them is trustedLines').
    void answers() {
        // An idle component: on-screen level 0, so no echo is sent.
        QFETCH(QByteArray, line);
        QFETCH(bool, taken);
        QFETCH(QString, field);
        QFETCH(double, value);
        TTestPlayer P;
        P.PollTimer()->stop();
        P.SetDispatchOnArrival(false);
        int Events = 0, Starts = 0, Failed = 0;
        const TNotifyEvent Count = [&](TMPlayer *) { ++Events; };
        P.SetOnChangeVolume(Count);
        P.SetOnChangeAudioDelay(Count);
        P.SetOnChangeSpeed(Count);
        P.SetOnChangeFrameDrop(Count);
        P.SetOnProgress(Count);
        P.SetOnStartPlay([&](TMPlayer *) { ++Starts; });
        P.SetOnFailedOpen([&](TMPlayer *) { ++Failed; });
        const std::string L = line.toStdString();
        const bool Taken = P.ParseTimePosition(L) || P.ParsePercentPosition(L) || P.ParseMute(L) ||
                           P.ParseSpeed(L) || P.ParseFrameDropping(L) || P.ParseVolume(L) ||
                           P.ParseStartingPlayback(L) || P.ParseAudioDelay(L);
        if (!Taken)
            P.ParseFailedOpen(L);
        QCOMPARE(Taken, taken);
        if (field == "volume" && taken)
            QCOMPARE(P.Volume(), value);
        if (field == "delay")
            QCOMPARE(P.AudioDelay(), value);
        if (field == "speed") {
            QCOMPARE(P.Speed(), value);
            QCOMPARE(P.SpeedChanged(), value != 1.0);
        }
        if (field == "mute") {
            QCOMPARE(P.Mute(), value != 0.0);
            QCOMPARE(Events, 0); // mute fires no event
        }
        if (field == "drop" && taken)
            QCOMPARE(double(P.FrameDrop()), value);
        if (field == "percent")
            QCOMPARE(P.PercentPos(), 0); // 0 while idle; stored though
        if (field == "start")
            QCOMPARE(Starts, 1);
        if (field == "failed") {
            QCOMPARE(Failed, int(value));
            QCOMPARE(P.FailedOpen(), value != 0.0);
        }
        if (taken && field != "mute" && field != "start" && field != "time")
            QCOMPARE(Events, 1);
        if (!taken)
            QCOMPARE(Events, 0);
    }

    // Which lines count as the player's answers, its start or its failure
    // to open the medium: those it can have printed at that point. Tags and
    // names reach its output raw and can hold any line.
    void trustedLines_data() {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("taken");
        const QString Q = "get_time_pos", T = "ANS_TIME_POSITION=7.5";
        QTest::newRow("time, not asked") << "" << T << "answer" << false;
        QTest::newRow("time asked") << Q << T << "answer" << true;
        QTest::newRow("time asked, pause kept")
            << "pausing_keep_force get_time_pos" << T << "answer" << true;
        QTest::newRow("time, two decimals") << Q << T + "0"
                                            << "answer" << false;
        QTest::newRow("time, whole") << Q << "ANS_TIME_POSITION=7"
                                     << "answer" << false;
        QTest::newRow("time, answered already")
            << Q << "ANS_TIME_POSITION=1.0\n" + T << "answer" << false;
        QTest::newRow("time, asked twice")
            << Q + "\n" + Q << "ANS_TIME_POSITION=1.0\n" + T << "answer" << true;
        QTest::newRow("speed asked") << "get_property speed"
                                     << "ANS_speed=9.000000"
                                     << "answer" << true;
        QTest::newRow("speed, name not as asked") << "get_property speed"
                                                  << "ANS_SPEED=9.000000"
                                                  << "answer" << false;
        QTest::newRow("speed, short float") << "get_property speed"
                                            << "ANS_speed=9.0"
                                            << "answer" << false;
        QTest::newRow("speed, volume asked") << "get_property volume"
                                             << "ANS_speed=9.000000"
                                             << "answer" << false;
        QTest::newRow("volume asked") << "get_property volume"
                                      << "ANS_volume=50.000000"
                                      << "answer" << true;
        QTest::newRow("volume unavailable")
            << "get_property volume"
            << "Failed to get value of property 'volume'.\nANS_volume=50.000000"
            << "answer" << false;
        QTest::newRow("delay asked") << "get_property audio_delay"
                                     << "ANS_audio_delay=-0.500000"
                                     << "answer" << true;
        QTest::newRow("mute asked") << "get_property mute"
                                    << "ANS_mute=yes"
                                    << "answer" << true;
        QTest::newRow("mute as a number") << "get_property mute"
                                          << "ANS_mute=1"
                                          << "answer" << false;
        QTest::newRow("drop asked") << "get_property framedropping"
                                    << "ANS_framedropping=2"
                                    << "answer" << true;
        QTest::newRow("drop out of range") << "get_property framedropping"
                                           << "ANS_framedropping=3"
                                           << "answer" << false;
        QTest::newRow("percent asked") << "get_percent_pos"
                                       << "ANS_PERCENT_POSITION=37"
                                       << "answer" << true;
        QTest::newRow("percent, not asked") << ""
                                            << "ANS_PERCENT_POSITION=37"
                                            << "answer" << false;
        QTest::newRow("percent, a fraction") << "get_percent_pos"
                                             << "ANS_PERCENT_POSITION=37.5"
                                             << "answer" << false;
        QTest::newRow("answer in the tags")
            << Q << "ID_VIDEO_ID=0\nClip info:\n title: a\n" + T << "answer" << false;
        QTest::newRow("answer after the tags")
            << Q << "ID_VIDEO_ID=0\nClip info:\n title: a\nID_CLIP_INFO_N=1\n" + T << "answer"
            << true;
        QTest::newRow("start") << ""
                               << "Starting playback..."
                               << "start" << true;
        QTest::newRow("start, twice") << ""
                                      << "Starting playback...\nStarting playback..."
                                      << "start" << false;
        QTest::newRow("start, another case") << ""
                                             << "starting PLAYBACK..."
                                             << "start" << false;
        QTest::newRow("start in the tags")
            << ""
            << "ID_AUDIO_ID=0\nClip info:\n title: a\nStarting playback..."
            << "start" << false;
        QTest::newRow("start after a name that says the tags begin")
            << ""
            << "Playing a\nClip info:\n.avi.\nID_VIDEO_ID=0\nStarting playback..."
            << "start" << true;
        const QString F = "Failed to open /media/clip.avi.";
        QTest::newRow("failed open") << "" << F << "failed" << true;
        QTest::newRow("failed, a longer name") << ""
                                               << "Failed to open /media/clip.avi.part."
                                               << "failed" << false;
        QTest::newRow("failed, no full stop") << ""
                                              << "Failed to open /media/clip.avi"
                                              << "failed" << false;
        QTest::newRow("failed, a device") << ""
                                          << "Failed to open LIRC support."
                                          << "failed" << false;
        QTest::newRow("failed after the start")
            << ""
            << "Starting playback...\n" + F << "failed" << false;
        QTest::newRow("failed in the tags")
            << ""
            << "ID_VIDEO_ID=0\nClip info:\n title: a\n" + F << "failed" << false;
        QTest::newRow("failed after a chapter's name")
            << ""
            << "ID_CHAPTER_0_NAME=a\n" + F << "failed" << false;
    }

    void trustedLines() {
        QFETCH(QString, asked);
        QFETCH(QString, lines);
        QFETCH(QString, kind);
        QFETCH(bool, taken);
        TRun R("sleep 0");
        int Starts = 0;
        R.P->SetOnStartPlay([&](TMPlayer *) { ++Starts; });
        R.Start();
        if (!asked.isEmpty())
            for (const QString &Command : asked.split('\n'))
                R.P->SendCommand(Command.toStdString());
        const QStringList Lines = lines.split('\n');
        for (const QString &Line : Lines)
            R.P->DoLine(Line.toStdString());
        const bool Logged = R.Log().endsWith("\n" + Lines.last());
        if (kind == "failed") {
            QCOMPARE(R.P->FailedOpen(), taken);
            QVERIFY(Logged);
        } else
            QCOMPARE(!Logged, taken);
        if (kind == "start")
            QCOMPARE(Starts, taken || (Lines.size() > 1 && Lines[0] == Lines.last()) ? 1 : 0);
    }

    void timeAnswersMovePercent() {
        TRun R("print ID_LENGTH=120\nprint Starting playback...");
        int Progress = 0;
        R.P->SetOnProgress([&](TMPlayer *) { ++Progress; });
        R.Start();
        QVERIFY(R.DispatchUntil([&] { return R.P->MediaLength() == 120.0; }));
        R.P->Answer("get_time_pos", "ANS_TIME_POSITION=30.0");
        QCOMPARE(R.P->PercentPos(), 25);
        QCOMPARE(Progress, 1);
        R.P->Answer("get_time_pos", "ANS_TIME_POSITION=30.2"); // still 25: nothing fires
        QCOMPARE(Progress, 1);
        R.P->Answer("get_percent_pos", "ANS_PERCENT_POSITION=25"); // a percent answer always fires
        QCOMPARE(Progress, 2);
        R.P->Answer("get_time_pos", "ANS_TIME_POSITION=240.0"); // not clamped
        QCOMPARE(R.P->PercentPos(), 200);
    }

    void raisingProgressHandlerDoesNotStopLines() {
        TRun R("print ID_LENGTH=100\nwaitfor get_time_pos\nprint ANS_TIME_POSITION=50.0\n"
               "print ID_AFTER=1\nwaitfor get_percent_pos\nprint ANS_PERCENT_POSITION=70\n"
               "print ID_LAST=2");
        int Calls = 0;
        R.P->SetOnProgress([&](TMPlayer *) {
            ++Calls;
            throw std::runtime_error("handler fault");
        });
        R.Start();
        R.P->SendCommand("get_time_pos");
        R.P->SendCommand("get_percent_pos");
        QVERIFY(R.DispatchUntil([&] { return R.P->MediaProps()->IndexOf("LAST") >= 0; }));
        QCOMPARE(Calls, 2);
        QCOMPARE(R.P->MediaProps()->ValueOf("AFTER"), std::string("1"));
        QCOMPARE(R.P->PercentPos(), 70);
    }

    void otherHandlerErrorsEndTheTickAndKeepLines() {
        TRun R("waitfor get_property volume\nprint ANS_volume=20.000000\nprint ID_NEXT=1");
        QStringList Reported;
        ui::SetExceptionHandler(
            [&](const std::string &M) { Reported << QString::fromStdString(M); });
        bool Fail = true;
        R.P->SetOnChangeVolume([&](TMPlayer *) {
            if (Fail)
                throw EMPlayerExeption("volume handler");
        });
        R.Start();
        R.P->GetProperty("volume");
        QTRY_VERIFY(R.P->Reader()->BufferedBytes() >= 20);
        ui::Guarded([&] { R.P->TimerTick(); }); // the poll as its timer runs it
        QCOMPARE(Reported, QStringList{"volume handler"});
        QCOMPARE(R.P->MediaProps()->IndexOf("NEXT"), -1);
        Fail = false;
        R.P->DispatchLines(); // the next tick goes on with the line after it
        QCOMPARE(R.P->MediaProps()->ValueOf("NEXT"), std::string("1"));
    }

    // Subtitle files: a loaded one is the next file of the player's and is
    // shown at once; a name the player's command cannot carry is refused
    // before anything is sent. A paused player is asked which tracks play
    // without ending the pause.
    void subtitlesAndChapters() {
        TRun R("print ID_VIDEO_ID=0\nprint ID_SUBTITLE_ID=0\nprint ID_FILE_SUB_ID=0\n"
               "print ID_CHAPTER_ID=0\nprint ID_CHAPTER_0_START=0\n"
               "print Starting playback...");
        R.P->SetPaused(true);
        R.Start();
        QVERIFY(R.DispatchUntil([&] { return R.P->Tracks().Subtitles().size() == 2; }));
        using L = QStringList;
        TTestPlayer &P = *R.P;
        QVERIFY(R.Dir.WaitStdinLines(3));
        QVERIFY(R.Dir.StdinLines().contains(
            QStringLiteral("pausing_keep_force get_property sub_file")));
        QVERIFY(!R.Dir.StdinLines().contains(QStringLiteral("get_property sub_file")));
        QCOMPARE(R.Sent([&] { P.LoadSubtitles("/my subs/b.srt"); }, 4),
                 (L{"sub_load \"/my subs/b.srt\"", "set_property sub_file 1",
                    "get_property sub_demux", "get_property sub_file"}));
        for (const char *Bad : {"/a\"b.srt", "/a\\b.srt", "/a\nb.srt", "relative.srt", ""}) {
            bool Refused = false;
            const QStringList Sent = R.Sent(
                [&] {
                    try {
                        P.LoadSubtitles(Bad);
                    } catch (const EMPlayerExeption &) {
                        Refused = true;
                    }
                },
                0);
            QVERIFY2(Refused && Sent.isEmpty(), Bad);
        }
        // A chapter jump keeps a paused player paused, as a seek does.
        P.SetPaused(true);
        QCOMPARE(R.Sent([&] { P.SeekChapter(0); }, 3),
                 (L{"seek_chapter 0 1", "get_time_pos", "pause"}));
        QVERIFY(P.Paused());
    }

    void commandSequences() {
        TRun R("print ID_LENGTH=120\nprint ID_VIDEO_ID=0\nprint ID_AUDIO_ID=0");
        R.Start();
        QVERIFY(R.DispatchUntil([&] { return R.P->MediaLength() == 120.0; }));
        using L = QStringList;
        TTestPlayer &P = *R.P;
        QCOMPARE(R.Sent([&] { P.Seek(false, 10); }, 2), (L{"seek +10.00", "get_time_pos"}));
        QCOMPARE(R.Sent([&] { P.Seek(true, 50); }, 2), (L{"seek +50.00 1", "get_time_pos"}));
        QCOMPARE(R.Sent([&] { P.SetPaused(true); }, 2), (L{"get_time_pos", "pause"}));
        QVERIFY(P.Paused());
        QCOMPARE(R.Sent([&] { P.Seek(false, -10); }, 3),
                 (L{"seek -10.00", "get_time_pos", "pause"}));
        QVERIFY(P.Paused());
        // A paused player is asked so that it stays paused: the resume is the
        // pause command's alone.
        QCOMPARE(R.Sent([&] { P.SetPaused(false); }, 2),
                 (L{"pausing_keep_force get_time_pos", "pause"}));
        QCOMPARE(R.Sent([&] { P.FrameStep(); }, 2), (L{"get_time_pos", "frame_step"}));
        QVERIFY(P.Paused());
        QCOMPARE(R.Sent([&] { P.FrameStep(); }, 2),
                 (L{"pausing_keep_force get_time_pos", "frame_step"}));
        QVERIFY(P.Paused());
        {
            // Paused after the step, the position stands still.
            std::atomic<std::uint32_t> Clock{1000};
            platform::SetTickCountSource([&] { return Clock.load(); });
            const double Still = P.TimePos();
            Clock = 61000;
            QCOMPARE(P.TimePos(), Still);
            platform::SetTickCountSource({});
        }
        QCOMPARE(R.Sent([&] { P.SetBrightness(150); }, 2),
                 (L{"set_property brightness 100", "osd_show_property_text brightness:100"}));
        QVERIFY(!P.Paused());
        QCOMPARE(R.Sent([&] { P.SetBrightness(120); }, 0), L{});
        QCOMPARE(R.Sent([&] { P.SpeedSet(1); }, 2), (L{"speed_set +1.00", "get_property speed"}));
        QVERIFY(!P.SpeedChanged());
        QCOMPARE(R.Sent([&] { P.SpeedMult(0.5); }, 2),
                 (L{"speed_mult +0.50", "get_property speed"}));
        QVERIFY(P.SpeedChanged()); // at once, before any answer
        QCOMPARE(R.Sent([&] { P.SetSpeed(2); }, 2),
                 (L{"set_property speed +2.00", "get_property speed"}));
        QCOMPARE(R.Sent([&] { P.SetAudioDelay(12); }, 2),
                 (L{"set_property audio_delay +10.00", "get_property audio_delay"}));
        QCOMPARE(R.Sent([&] { P.DoLine("ANS_audio_delay=10.000000"); }, 1),
                 L{"osd_show_property_text AudioDelay:+10.00"});
        QCOMPARE(R.Sent([&] { P.SetAudioDelay(12); }, 0), L{}); // clamped to the stored 10
        QCOMPARE(R.Sent([&] { P.SetVolume(30); }, 2),
                 (L{"set_property volume +30.00", "get_property volume"}));
        QCOMPARE(R.Sent([&] { P.SetMute(true); }, 2), (L{"mute", "get_property mute"}));
        QCOMPARE(R.Sent([&] { P.FrameDropToggle(); }, 2),
                 (L{"frame_drop", "get_property framedropping"}));
        // Percent 100 acts as 99: the player goes to 99 % of 120 s itself.
        P.DoLine("ANS_TIME_POSITION=0.0");
        QCOMPARE(R.Sent([&] { P.SetPercentPos(100); }, 2), (L{"seek +118.80 2", "get_time_pos"}));
        // -5 acts as 0, which is the percent already reported: nothing to do.
        QCOMPARE(R.Sent([&] { P.SetPercentPos(-5); }, 0), L{});
        // A time is gone to as it is, also while paused (and never before
        // the start).
        QCOMPARE(R.Sent([&] { P.SetTimePos(100); }, 2), (L{"seek +100.00 2", "get_time_pos"}));
        P.SetPaused(true);
        QCOMPARE(R.Sent([&] { P.SetTimePos(-3); }, 3),
                 (L{"seek +0.00 2", "get_time_pos", "pause"}));
        QVERIFY(P.Paused());
    }

    void osdLevelCycleAndEcho() {
        TRun R;
        R.Start();
        TTestPlayer &P = *R.P;
        QCOMPARE(P.OsdLevel(), 1);
        P.GetProperty("volume");
        QCOMPARE(R.Sent([&] { P.DoLine("ANS_volume=10.000000"); }, 1),
                 QStringList{"osd_show_property_text volume:+10.00"});
        P.GetProperty("audio_delay");
        QCOMPARE(R.Sent([&] { P.DoLine("ANS_audio_delay=-0.500000"); }, 1),
                 QStringList{"osd_show_property_text AudioDelay:-0.50"});
        for (int Level : {2, 3, 0}) {
            QCOMPARE(R.Sent([&] { P.OsdToggle(); }, 1), QStringList{"osd"});
            QCOMPARE(P.OsdLevel(), Level);
        }
        // Level 0: no echo, no on-screen text for colours.
        P.GetProperty("volume");
        QCOMPARE(R.Sent([&] { P.DoLine("ANS_volume=20.000000"); }, 0), QStringList{});
        QCOMPARE(P.Volume(), 20.0);
        QCOMPARE(R.Sent([&] { P.SetContrast(20); }, 1), QStringList{"set_property contrast 20"});
        QVERIFY(!P.IsDefaultColors());
        QCOMPARE(R.Sent([&] { P.ResetColors(); }, 1), QStringList{"set_property contrast 0"});
        QVERIFY(P.IsDefaultColors());
        QCOMPARE(R.Sent([&] { P.ResetColors(); }, 0), QStringList{});
        QCOMPARE(R.Sent([&] { P.OsdToggle(); }, 1), QStringList{"osd"});
        QCOMPARE(P.OsdLevel(), 1);
    }

    void commandsWhileIdleRaise() {
        TMPlayer P;
        P.PollTimer()->stop();
        P.SetDispatchOnArrival(false);
        // Gives the text of the raised error, or "no error" when the call went through.
        const auto Message = [](const std::function<void()> &F) {
            try {
                F();
            } catch (const EMPlayerExeption &E) {
                return QByteArray(E.what());
            }
            return QByteArray("no error");
        };
        // Names get_time_pos because FrameStep asks for the position before it steps, and the
        // first command already raises.
        QCOMPARE(Message([&] { P.FrameStep(); }),
                 QByteArray("mplayer not active, can't send command\r\nget_time_pos"));
        QCOMPARE(Message([&] { P.Quit(); }),
                 QByteArray("mplayer not active, can't send command\r\nquit"));
        QCOMPARE(Message([&] { P.GetProperty("volume"); }),
                 QByteArray("mplayer not active, can't get property\r\nvolume"));
        QCOMPARE(Message([&] { P.SetVolume(5); }),
                 QByteArray("mplayer not active, can't set property\r\nvolume"));
        QCOMPARE(Message([&] { P.OsdToggle(); }),
                 QByteArray("mplayer not active, can't send command\r\nosd"));
        // The failed toggle must not move the level, nor the failed write the volume: the command
        // is sent before anything is stored.
        QCOMPARE(P.OsdLevel(), 0);
        QCOMPARE(P.Volume(), 0.0);
        // Unchanged values and position writes do nothing while idle.
        QCOMPARE(Message([&] { P.SetVolume(0); }), QByteArray("no error"));
        QCOMPARE(Message([&] { P.SetPercentPos(50); }), QByteArray("no error"));
        QCOMPARE(Message([&] { P.SetTimePos(5); }), QByteArray("no error"));
        // Paused while idle is only stored.
        P.SetPaused(true);
        QVERIFY(P.Paused());
    }

    // The position is the latest answer and, while playing, the time since
    // that answer arrived at the speed (capped as the frame dropping allows);
    // never beyond the length.
    void positionEstimate_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("drop");
        QTest::addColumn<uint>("answered");
        QTest::addColumn<uint>("now");
        QTest::addColumn<double>("expected");
        QTest::newRow("speed 1") << 1.0 << 0 << 1000u << 3000u << 12.0;
        QTest::newRow("speed 8, dropping") << 8.0 << 0 << 1000u << 3000u << 22.0;
        QTest::newRow("speed 8, no dropping") << 8.0 << 2 << 1000u << 3000u << 18.0;
        QTest::newRow("speed 8, hard dropping") << 8.0 << 1 << 1000u << 3000u << 26.0;
        QTest::newRow("counter wraps") << 1.0 << 0 << 0xFFFFFC18u << 1000u << 12.0;
        QTest::newRow("half a millisecond to even") << 0.25 << 0 << 1000u << 1002u << 10.0;
        QTest::newRow("not beyond the length") << 2.0 << 0 << 1000u << 51000u << 100.0;
    }

    void positionEstimate() {
        QFETCH(double, speed);
        QFETCH(int, drop);
        QFETCH(uint, answered);
        QFETCH(uint, now);
        QFETCH(double, expected);
        TRun R("print ID_LENGTH=100.00\nprint READY");
        R.Start();
        TTestPlayer &P = *R.P;
        QVERIFY(R.DispatchUntil([&] { return P.MediaLength() == 100.0; }));
        P.Answer("get_property speed", "ANS_speed=" + std::to_string(speed));
        P.Answer("get_property framedropping", std::string("ANS_framedropping=") +
                                                   "120"[drop]); // codes 0, 2, 1 <- answers 1, 0, 2
        QCOMPARE(int(P.FrameDrop()), drop);
        std::atomic<std::uint32_t> Clock{answered};
        platform::SetTickCountSource([&] { return Clock.load(); });
        P.Answer("get_time_pos", "ANS_TIME_POSITION=10.0");
        // A query sent meanwhile does not move the start of the estimate.
        Clock = answered + (now - answered) / 2;
        P.QueryTimePos();
        Clock = now;
        QCOMPARE(P.TimePos(), expected);
        // Paused, it stands still where it was; resumed, it runs on from there.
        P.SetPaused(true);
        Clock = now + 5000;
        QCOMPARE(P.TimePos(), expected);
        P.SetPaused(false);
        Clock = now + 5000 + 100;
        QVERIFY2(P.TimePos() > expected || expected == 100.0,
                 qPrintable(QString::number(P.TimePos())));
        QVERIFY(P.TimePos() <= 100.0);
        platform::SetTickCountSource({});
        // Writing the position sends the player there.
        QCOMPARE(R.Sent([&] { P.SetTimePos(expected + 15); }, 2),
                 (QStringList{QStringLiteral("seek +%1.00 2").arg(expected + 15), "get_time_pos"}));
    }

    // While the position runs, the poll's next tick comes just after the
    // latest whole second within its period and slack (what shows whole
    // seconds changes on the tick's wake-up); otherwise after a period.
    void pollComesAtTheSecond_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("after"); // ms from the answer to the tick
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("interval");
        QTest::newRow("a second 250 ms away") << 1.0 << "10.0" << 750 << false << 251;
        QTest::newRow("a second just ahead: the one after, in the slack")
            << 1.0 << "10.0" << 985 << false << 1016;
        QTest::newRow("speed 2: the later of two") << 2.0 << "10.0" << 375 << false << 626;
        QTest::newRow("speed 0.5, a second in the period's second half")
            << 0.5 << "10.0" << 1000 << false << 1001;
        QTest::newRow("speed 0.5, none within the period") << 0.5 << "10.0" << 500 << false << 1000;
        QTest::newRow("speed 0.5, one too soon") << 0.5 << "10.0" << 1750 << false << 1000;
        QTest::newRow("paused") << 1.0 << "10.0" << 750 << true << 1000;
        QTest::newRow("at the end") << 1.0 << "99.9" << 750 << false << 1000;
    }

    void pollComesAtTheSecond() {
        QFETCH(double, speed);
        QFETCH(QString, answer);
        QFETCH(int, after);
        QFETCH(bool, paused);
        QFETCH(int, interval);
        TRun R("print ID_LENGTH=100.00\nprint Starting playback...");
        bool Started = false;
        R.P->SetOnStartPlay([&](TMPlayer *) { Started = true; });
        R.Start();
        TTestPlayer &P = *R.P;
        QVERIFY(R.DispatchUntil([&] { return Started && P.MediaLength() == 100.0; }));
        P.Answer("get_property speed", "ANS_speed=" + std::to_string(speed));
        std::atomic<std::uint32_t> Clock{5000};
        platform::SetTickCountSource([&] { return Clock.load(); });
        P.Answer("get_time_pos", "ANS_TIME_POSITION=" + answer.toStdString());
        Clock = 5000 + after;
        P.SetPaused(paused);
        P.PollTimer()->start();
        P.TimerTick();
        QCOMPARE(P.PollTimer()->interval(), interval);
        QVERIFY(P.PollTimer()->isActive());
        QVERIFY(P.NextTickMs() <= interval);
        // The test's own drive: a stopped poll stays stopped.
        P.PollTimer()->stop();
        P.TimerTick();
        QVERIFY(!P.PollTimer()->isActive());
        QCOMPARE(P.NextTickMs(), -1);
        platform::SetTickCountSource({});
    }

    // The command that hands a medium to a waiting player, and the media
    // that go to a player of their own instead (the parser of the player's
    // commands reads a backslash as an escape and a line feed as the end).
    void loadFileCommand_data() {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QString>("expected"); // empty: not handed over
        QTest::newRow("plain") << "/media/clip.avi"
                               << "loadfile \"/media/clip.avi\"\n";
        QTest::newRow("quoted, with blanks") << "\"/media/my clip.avi\""
                                             << "loadfile \"/media/my clip.avi\"\n";
        QTest::newRow("quotes and backslashes") << "\"/m/a \\\"b\\\" c\\d $e;f.avi\""
                                                << "loadfile \"/m/a \\\"b\\\" c\\\\d $e;f.avi\""
                                                   "\n";
        QTest::newRow("address") << "http://host/a.ogg"
                                 << "loadfile \"http://host/a.ogg\"\n";
        QTest::newRow("line feed") << "\"/m/a\nb.avi\""
                                   << "";
        QTest::newRow("carriage return") << "\"/m/a\rb.avi\""
                                         << "";
        QTest::newRow("trailing backslash") << "/m/dir\\"
                                            << "";
        QTest::newRow("an option") << "-vo"
                                   << "";
        QTest::newRow("two arguments") << "/m/a.avi -ss 10"
                                       << "";
        QTest::newRow("brace") << "{"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("too long") << "/" + QString(3000, QLatin1Char('x')) << "";
    }
    void loadFileCommand() {
        QFETCH(QString, medium);
        QFETCH(QString, expected);
        TMPlayerLaunch Launch;
        Launch.MediaAddr = medium.toStdString();
        std::string Command = "stale";
        QCOMPARE(LoadFileCommand(Launch, Command), !expected.isEmpty());
        QCOMPARE(QString::fromStdString(Command), expected);
        // The waiting player's words are the medium's, "-idle" in its place.
        Launch.MPlayerPath = "/opt/p";
        Launch.Window = 42;
        Launch.Params = "-fs";
        QString Words = QString::fromStdString(ComposePlayerCommandLine(Launch));
        QVERIFY(Words.endsWith(" " + medium));
        Words.chop(medium.size());
        QCOMPARE(QString::fromStdString(SparePlayerCommandLine(Launch)), Words + "-idle");
    }

    // While a medium plays, a spare player starts and waits, held still;
    // the next open hands it its medium. It then ends as a player given the
    // medium on its command line would: at the medium's end, after a medium
    // it could not open (told once), never while it plays.
    void spareTakesTheNextMedium_data() {
        QTest::addColumn<QString>("script"); // of the run the spare plays
        QTest::addColumn<bool>("ends");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("ticks"); // the poll runs (the line at the end may go by)
        QTest::newRow("played to its end")
            << "print Starting playback...\nanswer osdlevel 1\nprint" << true << false << false;
        QTest::newRow("played to its end, no line there")
            << "print Starting playback...\nanswer osdlevel 1" << true << false << true;
        QTest::newRow("still playing")
            << "print Starting playback...\ntime 2.5\nanswer osdlevel 1\nprint" << false << false
            << true;
        // The player has not read the check yet when a line that looks
        // like its answer comes (a chapter's name can hold a line feed).
        QTest::newRow("forged answer before the check is read")
            << "stallinput 1500\nprint Starting playback...\nprint\nsleep 300\n"
               "print ANS_osdlevel=1\ntime 2.5\nanswer osdlevel 1"
            << false << false << false;
        QTest::newRow("failed to open")
            << "print Failed to open /media/x \"y\" \\z.avi.\nanswer osdlevel 1\nprint" << true
            << true << false;
    }
    void spareTakesTheNextMedium() {
        QFETCH(QString, script);
        QFETCH(bool, ends);
        QFETCH(bool, failure);
        QFETCH(bool, ticks);
        TRun R("print Starting playback...\ntime 1.0");
        int Failures = 0;
        R.P->SetOnFailure([&](TMPlayer *) { ++Failures; });
        R.P->SetSparePlayer(true);
        R.Start();
        const pid_t First = R.P->ProcessId();
        QVERIFY(R.DispatchUntil([&] { return R.P->SpareProcessId() != 0; }));
        const pid_t Spare = R.P->SpareProcessId();
        QVERIFY(Spare != First);
        // Held still until it is needed.
        const auto State = [](pid_t Pid) {
            QFile F(QStringLiteral("/proc/%1/stat").arg(Pid));
            if (!F.open(QIODevice::ReadOnly))
                return '?';
            const QByteArray Stat = F.readAll();
            const int Paren = Stat.lastIndexOf(')');
            return Paren > 0 && Paren + 2 < Stat.size() ? Stat[Paren + 2] : '?';
        };
        QVERIFY(PumpUntil([&] { return State(Spare) == 'T'; }));

        QVERIFY(StopAndWait(*R.P));
        R.Dir.ClearRecords();
        R.Dir.SetScript(script);
        R.P->SetMediaAddr("\"/media/x \\\"y\\\" \\z.avi\"");
        const int EndsBefore = R.PlayEnds;
        R.P->SetActive(true);
        QCOMPARE(R.P->ProcessId(), Spare);
        QVERIFY(State(Spare) != 'T');
        QVERIFY(R.Dir.WaitArgv());
        QCOMPARE(R.Dir.Argv().back(), QByteArray("-idle"));
        QVERIFY(R.Dir.WaitStdinLines(1));
        QCOMPARE(R.Dir.StdinLines().first(), QString("loadfile \"/media/x \\\"y\\\" \\\\z.avi\""));
        // The log names the command line the player was started with.
        const QStringList Log = R.Log().split('\n');
        const int Caption = Log.lastIndexOf("command line:");
        QVERIFY(Caption >= 0 && Caption + 1 < Log.size());
        QVERIFY2(Log[Caption + 1].endsWith(" -idle"), qPrintable(Log[Caption + 1]));
        if (ticks) {
            // The poll's query, then the next tick finds it unanswered.
            R.P->TimerTick();
            Pump(TMPlayer::PollMs / 2 + 50);
            R.P->TimerTick();
        }
        if (ends) {
            QVERIFY(R.DispatchUntil([&] { return !R.P->Active(); }));
            QCOMPARE(R.PlayEnds, EndsBefore + 1);
            QVERIFY(R.Dir.StdinLines().contains("quit"));
            QCOMPARE(Failures, failure ? 1 : 0);
            if (failure)
                QCOMPARE(R.P->RunFailure().Kind, rfNotStarted);
        } else {
            // The check is answered in full: it plays on. (A query behind
            // it marks where its answers have been handled.)
            QVERIFY(R.DispatchUntil([&] {
                return R.Dir.StdinLines().contains("pausing_keep_force get_property osdlevel");
            }));
            R.P->GetProperty("nosuchthing");
            QVERIFY(R.DispatchUntil([&] { return R.Log().contains("ANS_ERROR="); }));
            QVERIFY(R.P->Active());
            QVERIFY(!R.Dir.StdinLines().contains("quit"));
            QCOMPARE(Failures, 0);
        }
    }

    // An open that cannot hand its medium to the spare starts a player of
    // its own: the spare is dropped when it no longer fits (another
    // setting) or has died, and kept for a later open when only the medium
    // cannot go to it.
    void spareNotTaken_data() {
        QTest::addColumn<QString>("params");
        QTest::addColumn<QString>("medium");
        QTest::addColumn<bool>("kill");
        QTest::addColumn<bool>("kept");
        QTest::newRow("other parameters") << "-fs"
                                          << "/media/b.avi" << false << false;
        QTest::newRow("a line feed in the name") << ""
                                                 << "\"/media/a\nb.avi\"" << false << true;
        QTest::newRow("the spare died") << ""
                                        << "/media/b.avi" << true << false;
    }
    void spareNotTaken() {
        QFETCH(QString, params);
        QFETCH(QString, medium);
        QFETCH(bool, kill);
        QFETCH(bool, kept);
        TRun R("print Starting playback...\ntime 1.0");
        int Failures = 0;
        R.P->SetOnFailure([&](TMPlayer *) { ++Failures; });
        R.P->SetSparePlayer(true);
        R.Start();
        QVERIFY(R.DispatchUntil([&] { return R.P->SpareProcessId() != 0; }));
        const pid_t Spare = R.P->SpareProcessId();
        if (kill) {
            ::kill(Spare, SIGKILL);
            QVERIFY(PumpUntil([&] { return platform::HasEnded(Spare); }));
        }
        QVERIFY(StopAndWait(*R.P));
        R.Dir.ClearRecords();
        R.P->SetParams(params.toStdString());
        R.P->SetMediaAddr(medium.toStdString());
        R.P->SetActive(true);
        QVERIFY(R.P->ProcessId() != Spare);
        QVERIFY(R.Dir.WaitArgv());
        QCOMPARE(R.Dir.Argv().back(),
                 QByteArray::fromStdString(SplitCommandLine(medium.toStdString()).back()));
        QCOMPARE(R.P->SpareProcessId(), kept ? Spare : 0);
        if (!kept)
            QVERIFY(!ProcessExists(Spare));
        QVERIFY(StopAndWait(*R.P));
        QCOMPARE(Failures, 0);
    }

    // The answer's own arrival counts, not the moment it is handled: an
    // answer that waited in the buffer is as far behind as it waited.
    void positionFromTheAnswersArrival() {
        TRun R("print ID_LENGTH=600.00\nprint READY\nwaitfor get_time_pos\n"
               "print ANS_TIME_POSITION=42.0\nprint ANSWERED");
        std::atomic<std::uint32_t> Clock{10000};
        platform::SetTickCountSource([&] { return Clock.load(); });
        R.Start();
        TTestPlayer &P = *R.P;
        QVERIFY(R.DispatchUntil([&] { return R.Log().contains("READY"); }));
        P.QueryTimePos();
        QTRY_VERIFY(R.P->Reader()->BufferedBytes() >= 32); // answered at tick 10000
        Clock = 12500;
        QVERIFY(R.DispatchUntil([&] { return R.Log().contains("ANSWERED"); }));
        QCOMPARE(P.TimePos(), 44.5);
        // A speed answer: the way so far at the old speed, on at the new one.
        P.Answer("get_property speed", "ANS_speed=2.000000");
        Clock = 13500;
        QCOMPARE(P.TimePos(), 46.5);
        platform::SetTickCountSource({});
    }
};

// Supplies main with the application object that widgets need before they are created. The moc
// file is included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestPlayer)
#include "test_player.moc"
