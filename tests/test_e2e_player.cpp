// SPDX-License-Identifier: GPL-2.0-or-later
// The player component with Debian's real mplayer, on an X display (Xvfb).
#include "component/mplayer.h"

#include "platform/sysdirs.h"
#include "platform/tickcount.h"
#include "player/playerargs.h"
#include "player/readerthread.h"
#include "tests/testutil.h"
#include "tests/testutil/waits.h"
#include "ui/errorreport.h"
#include "windows/logfrm.h"

#include <QtTest>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>

#include <csignal>

namespace {
const std::string Sample = VELMORA_FIXTURES "/sample.mp4";
const std::string AudioOnly = VELMORA_FIXTURES "/audio.ogg";

// A window with a panel that holds the player, as the main window does.
struct TWindow {
    QWidget Window;
    QWidget *Panel = new QWidget(&Window);
    TMPlayer *P = nullptr;
    int PlayEnds = 0;

    TWindow() {
        auto *L = new QVBoxLayout(&Window);
        L->setContentsMargins(0, 0, 0, 0);
        L->addWidget(Panel);
        Window.resize(640, 360);
        P = new TMPlayer();
        P->setParent(Panel);
        P->SetOnPlayEnd([this](TMPlayer *) { ++PlayEnds; });
        Window.show();
    }
    ~TWindow() {
        StopAndWait(*P);
        delete P;
    }
    // Handles the player's output until Pred holds.
    bool Until(const std::function<bool()> &Pred, int TimeoutMs = 10000) {
        return DispatchUntil(*P, Pred, TimeoutMs);
    }
    QString Log() const { return P->LogForm()->Text(); }
    // Most of the player's window shows something else than its own colour:
    // the player's picture.
    bool PictureShown() const {
        const QPoint Origin = P->mapToGlobal(QPoint(0, 0));
        const QImage Shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, Origin.x(), Origin.y(), P->width(), P->height())
                                .toImage();
        int Coloured = 0, Total = 0;
        for (int Y = 0; Y < Shot.height(); Y += 4)
            for (int X = 0; X < Shot.width(); X += 4, ++Total)
                if ((Shot.pixel(X, Y) & 0xFFFFFF) != 0x101010)
                    ++Coloured;
        return Total > 0 && Coloured > Total / 2;
    }
};
} // namespace

class TestE2EPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        QVERIFY(
            QFile::exists(QString::fromStdString(platform::ExecutableDir() + "/VideoPlayer.DLL")));
        ui::SetExceptionHandler([](const std::string &M) { qWarning("reported: %s", M.c_str()); });
    }

    void playsSampleInsideThePanel() {
        TWindow W;
        QVERIFY(QTest::qWaitForWindowExposed(&W.Window));
        W.P->SetParams("-loop 0");
        W.P->SetMediaAddr(Sample);
        int Started = 0;
        W.P->SetOnStartPlay([&](TMPlayer *) { ++Started; });
        W.P->SetActive(true);
        const pid_t Pid = W.P->ProcessId();
        QVERIFY2(W.Until([&] { return Started > 0; }), qPrintable(W.Log().right(3000)));
        QVERIFY(W.P->HaveVideo());
        QVERIFY(W.P->HaveAudio());
        QVERIFY(W.Until([&] { return W.P->MediaProps()->IndexOf("VIDEONATIVE_HEIGHT") >= 0; }));
        QCOMPARE(W.P->MediaProps()->ValueOf("VIDEONATIVE_WIDTH"), std::string("640"));
        QCOMPARE(W.P->MediaProps()->ValueOf("VIDEONATIVE_HEIGHT"), std::string("360"));
        QVERIFY(qAbs(W.P->MediaLength() - 4.0) < 0.2);
        QVERIFY(W.Log().contains("ID_VIDEO_ID="));
        QVERIFY(W.Log().contains("ID_LENGTH="));

        // The picture in the panel is the clip's, not the panel's own colour.
        QVERIFY(W.Until([&] { return W.PictureShown(); }));

        // A volume write comes back as an answer.
        bool VolumeAnswered = false;
        W.P->SetOnChangeVolume([&](TMPlayer *) { VolumeAnswered = true; });
        W.P->SetVolume(55);
        // The answer to the player's own volume at the start may come first.
        QVERIFY(W.Until([&] { return VolumeAnswered && qAbs(W.P->Volume() - 55.0) < 1.5; }));

        // While paused the estimate stands still, however much time passes.
        // It pauses where the player has just said it is between 2 and 3 s,
        // so the seek back below stays inside one pass of the looping clip.
        QVERIFY(W.Until([&] {
            if (W.P->TimePosPending())
                return false;
            const double At = W.P->TimePos();
            if (At >= 2.0 && At < 3.0)
                return true;
            W.P->TimerTick();
            return false;
        }));
        W.P->SetPaused(true);
        QVERIFY(W.Until([&] { return !W.P->TimePosPending(); })); // where it paused
        W.P->TimerTick(); // paused: no query, and the estimate stops
        std::uint32_t Clock = platform::GetTickCount();
        platform::SetTickCountSource([&] { return Clock; });
        const double Still = W.P->TimePos();
        Clock += 600;
        QCOMPARE(W.P->TimePos(), Still);
        platform::SetTickCountSource({});
        QVERIFY(W.P->Paused());

        // A relative seek moves the reported time (back, so the loop of the
        // short clip does not interfere).
        W.P->SetPaused(false);
        W.P->Seek(false, -2.0);
        QVERIFY2(W.Until([&] { return W.P->TimePos() < Still - 1.0; }),
                 qPrintable(QString("still at %1, was %2").arg(W.P->TimePos()).arg(Still)));

        // A stop request ends the child.
        W.P->SetActive(false);
        QTRY_VERIFY_WITH_TIMEOUT(!W.P->Active(), 5000);
        QCOMPARE(W.PlayEnds, 1);
        QVERIFY(!ProcessExists(Pid));
    }

    // The size the window fits to on the identify lines is the one the
    // player's video-output line then gives, at every such line: the sizes
    // people play, the Aspect settings, and media whose own aspect the
    // player finds only at its output (in the line, or at the first frame).
    void expectedSizeIsThePlayers_data() {
        QTest::addColumn<QString>("Size");
        QTest::addColumn<QStringList>("Encoding");
        QTest::addColumn<int>("Aspect"); // TMPlayerAspect
        QTest::addColumn<QStringList>("Told");
        const QStringList H264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        QTest::newRow("854x480") << "854x480" << H264 << int(mpaAutoDetect)
                                 << QStringList{"854x480"};
        QTest::newRow("852x480 forced 4:3")
            << "852x480" << H264 << int(mpa40_30) << QStringList{"852x638"};
        QTest::newRow("854x480 forced 4:3")
            << "854x480" << H264 << int(mpa40_30) << QStringList{"854x640"};
        QTest::newRow("1366x768 forced 16:9")
            << "1366x768" << H264 << int(mpa160_90) << QStringList{"1366x768"};
        QTest::newRow("720x480 forced 2.35:1")
            << "720x480" << H264 << int(mpa235_10) << QStringList{"1128x480"};
        QTest::newRow("720x576 16:9 H.264")
            << "720x576" << (QStringList{"-vf", "setdar=16/9"} + H264) << int(mpaAutoDetect)
            << QStringList{"1024x576"};
        QTest::newRow("720x480 4:3 MPEG-2, found at the first frame")
            << "720x480" << QStringList{"-c:v", "mpeg2video", "-aspect", "4:3"}
            << int(mpaAutoDetect) << QStringList{"720x480", "720x540"};
    }
    void expectedSizeIsThePlayers() {
        QFETCH(QString, Size);
        QFETCH(QStringList, Encoding);
        QFETCH(int, Aspect);
        QFETCH(QStringList, Told);
        QTemporaryDir Dir;
        QVERIFY(Dir.isValid());
        // The container follows the name: MPEG-2 goes into a program stream.
        const QString Clip = Dir.filePath(Encoding.contains(QStringLiteral("mpeg2video"))
                                              ? QStringLiteral("clip.mpg")
                                              : QStringLiteral("clip.mkv"));
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                   QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                               "testsrc=size=" + Size + ":rate=25:duration=0.4"} +
                                       Encoding + QStringList{Clip}),
                 0);
        TWindow W;
        QVERIFY(QTest::qWaitForWindowExposed(&W.Window));
        W.P->SetAspect(static_cast<TMPlayerAspect>(Aspect));
        W.P->SetParams("-nosound -vo null");
        W.P->SetMediaAddr(Clip.toStdString());
        const TMediaPropList *Props = W.P->MediaProps();
        QStringList Sizes, Expected;
        W.P->SetOnChangeProp([&](void *, int Index) {
            if (Index < 0 || Props->Names(Index) != "VIDEONATIVE_HEIGHT")
                return;
            Sizes << QString::fromStdString(Props->ValueOf("VIDEONATIVE_WIDTH") + "x" +
                                            Props->Values(Index));
            int EW = -1, EH = -1;
            Props->ExpectedNativeSize(ForcedAspectRatio(static_cast<TMPlayerAspect>(Aspect)), EW,
                                      EH);
            Expected << QStringLiteral("%1x%2").arg(EW).arg(EH);
        });
        W.P->SetActive(true);
        QVERIFY2(W.Until([&] { return W.PlayEnds > 0; }), qPrintable(W.Log().right(3000)));
        QCOMPARE(Sizes, Told);
        QCOMPARE(Expected, Told);
    }

    void audioOnlyPlaysWithSound() {
        // The default audio output is mapped to this system's drivers, so an
        // audio-only file plays instead of ending at once.
        TWindow W;
        W.P->SetMediaAddr(AudioOnly);
        int Started = 0;
        W.P->SetOnStartPlay([&](TMPlayer *) { ++Started; });
        W.P->SetActive(true);
        QVERIFY2(W.Until([&] { return Started > 0; }), qPrintable(W.Log().right(3000)));
        QVERIFY(W.P->HaveAudio());
        QVERIFY(!W.P->HaveVideo());
        W.P->TimerTick();
        QVERIFY(W.Until([&] { return W.P->TimePos() > 0.0; }));
        QVERIFY(W.P->Active());
    }

    // A medium that cannot be played is told once, with the player's
    // reason, and the run ends.
    // The next medium goes to the spare player, whatever its name holds;
    // it is shown in the panel and plays to its end, which ends the player
    // as if the medium had been on its command line.
    void spareHandsOverTheNextMedium() {
        TWindow W;
        QVERIFY(QTest::qWaitForWindowExposed(&W.Window));
        int Failures = 0, Started = 0;
        W.P->SetOnFailure([&](TMPlayer *) { ++Failures; });
        W.P->SetOnStartPlay([&](TMPlayer *) { ++Started; });
        W.P->SetSparePlayer(true);
        W.P->SetMediaAddr(Sample);
        W.P->SetActive(true);
        QVERIFY(W.Until([&] { return W.P->SpareProcessId() != 0; }));
        const pid_t Spare = W.P->SpareProcessId();
        QTemporaryDir Tmp;
        const QString File = Tmp.filePath(QStringLiteral("a \"b\" c\\d $e;f 'g'.mp4"));
        QVERIFY(QFile::copy(QString::fromStdString(Sample), File));
        W.P->CloseMedia();
        QVERIFY(WaitIdle(*W.P));
        W.P->SetMediaAddr(QuoteArgument(File.toStdString()));
        W.P->SetActive(true);
        QCOMPARE(W.P->ProcessId(), Spare);
        QVERIFY2(W.Until([&] { return Started == 2; }), qPrintable(W.Log().right(3000)));
        QVERIFY(W.Log().contains("ID_FILENAME=" + File + "\n"));
        QVERIFY(W.Until([&] { return W.PictureShown(); }));
        // Played to its end (4 s), the run ends by itself, and well.
        const int Ends = W.PlayEnds;
        QVERIFY(W.Until([&] { return W.PlayEnds > Ends; }, 15000));
        QVERIFY(W.Log().contains("Exiting... (Quit)"));
        QCOMPARE(Failures, 0);
    }

    void fileThatCannotOpen_data() {
        QTest::addColumn<QString>("source");     // a fixture; empty: a missing file
        QTest::addColumn<QByteArray>("content"); // or the file's bytes
        QTest::addColumn<bool>("failedOpen");
        QTest::addColumn<QString>("says");
        // Handed to a spare player after another medium, the same is told.
        QTest::addColumn<bool>("spare");
        for (const bool Spare : {false, true}) {
            const char *const Way = Spare ? ", to a spare" : "";
            QTest::addRow("missing%s", Way)
                << QString() << QByteArray() << true << "Check that the file exists" << Spare;
            QTest::addRow("not a medium%s", Way) << QString() << QByteArray(4096, 'x') << false
                                                 << "may not be an audio or video file" << Spare;
            QTest::addRow("truncated mp4%s", Way)
                << "truncated.mp4" << QByteArray() << false << "moov atom not found" << Spare;
        }
    }

    void fileThatCannotOpen() {
        QFETCH(QString, source);
        QFETCH(QByteArray, content);
        QFETCH(bool, failedOpen);
        QFETCH(QString, says);
        QFETCH(bool, spare);
        TWindow W;
        pid_t Spare = 0;
        if (spare) {
            W.P->SetSparePlayer(true);
            W.P->SetMediaAddr(Sample);
            W.P->SetActive(true);
            QVERIFY(W.Until([&] { return W.P->SpareProcessId() != 0; }));
            Spare = W.P->SpareProcessId();
            QVERIFY(StopAndWait(*W.P));
            W.PlayEnds = 0;
        }
        QTemporaryDir Tmp;
        const QString File = Tmp.filePath("clip.mp4");
        if (!source.isEmpty())
            QVERIFY(QFile::copy(QStringLiteral(VELMORA_FIXTURES "/") + source, File));
        else if (!content.isEmpty()) {
            QFile F(File);
            QVERIFY(F.open(QIODevice::WriteOnly));
            F.write(content);
        }
        int Failed = 0;
        QStringList Told;
        W.P->SetOnFailedOpen([&](TMPlayer *) { ++Failed; });
        W.P->SetOnFailure([&](TMPlayer *P) {
            Told << QString::fromStdString(DescribeRunFailure(P->RunFailure()));
        });
        W.P->SetMediaAddr(File.toStdString());
        W.P->SetActive(true);
        if (spare)
            QCOMPARE(W.P->ProcessId(), Spare);
        QVERIFY(W.Until([&] { return !W.P->Active() && W.P->Reader()->Finished(); }));
        W.P->DispatchLines();
        QCOMPARE(W.P->FailedOpen(), failedOpen);
        QCOMPARE(Failed, failedOpen ? 1 : 0);
        QCOMPARE(Told.size(), 1);
        // Named whole.
        QVERIFY2(Told.front().startsWith("Velmora could not play \"" + File + "\"."),
                 qPrintable(Told.front()));
        QVERIFY2(Told.front().contains(says), qPrintable(Told.front()));
        QCOMPARE(W.PlayEnds, 1);
    }

    // What the player prints about a crash may come from a tag or a file
    // name: such a medium plays to its end and nothing is told. A player
    // that really dies is told within 2 s.
    void crashIsWhatTheProcessDoes_data() {
        QTest::addColumn<QString>("name");   // the file's name
        QTest::addColumn<QString>("source"); // the fixture it is a copy of
        QTest::addColumn<QString>("forged"); // a line the player prints; empty: none
        QTest::addColumn<int>("sig");        // sent to the playing player; 0: none
        QTest::addColumn<QString>("says");   // in the message told
        QTest::newRow("forged in the tags")
            << "clip.mp4"
            << "forged-tag.mp4"
            << "MPlayer interrupted by signal 11 in module: decode_video" << 0 << QString();
        QTest::newRow("forged in the name") << "clip\nMPlayer crashed.mp4"
                                            << "sample.mp4"
                                            << "MPlayer crashed.mp4." << 0 << QString();
        QTest::newRow("forged in both")
            << "song\nMPlayer interrupted by signal 11 in module: demux_open.mp4"
            << "forged-tag.mp4"
            << "MPlayer crashed" << 0 << QString();
        QTest::newRow("killed by SIGSEGV")
            << "clip.mp4"
            << "sample.mp4" << QString() << int(SIGSEGV) << "/clip.mp4\".";
        QTest::newRow("killed by SIGKILL") << "clip.mp4"
                                           << "sample.mp4" << QString() << int(SIGKILL)
                                           << "/clip.mp4\" (it was ended by signal 9).";
    }

    void crashIsWhatTheProcessDoes() {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(QString, forged);
        QFETCH(int, sig);
        QFETCH(QString, says);
        TWindow W;
        QTemporaryDir Tmp;
        const QString File = Tmp.filePath(name);
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_FIXTURES "/") + source, File));
        QStringList Told;
        W.P->SetOnFailure([&](TMPlayer *P) {
            Told << QString::fromStdString(DescribeRunFailure(P->RunFailure()));
        });
        int Started = 0;
        W.P->SetOnStartPlay([&](TMPlayer *) { ++Started; });
        W.P->SetAudioOut(maoNull);
        W.P->SetMediaAddr(QuoteIfSpace(File.toStdString()));
        W.P->SetActive(true);
        const pid_t Pid = W.P->ProcessId();
        if (!forged.isEmpty()) {
            // The forged line was handled and the player read on after it.
            QVERIFY2(W.Until([&] {
                return Started > 0 && W.Log().contains(forged) && !W.P->CheckingPlayer();
            }),
                     qPrintable(W.Log().right(3000)));
            QVERIFY(W.P->Active());
            QVERIFY(W.Until([&] { return !W.P->Active(); }));
            QVERIFY2(Told.isEmpty(), qPrintable(Told.join('\n')));
            QCOMPARE(W.PlayEnds, 1);
            return;
        }
        QVERIFY(W.Until([&] { return Started > 0; }));
        W.P->TimerTick();
        QVERIFY(W.Until([&] { return W.P->TimePos() > 0.5; }));
        QElapsedTimer Clock;
        Clock.start();
        QVERIFY(::kill(Pid, sig) == 0);
        QVERIFY(W.Until([&] { return !W.P->Active(); }, 5000));
        const qint64 Ms = Clock.elapsed();
        qInfo("%s: told %lld ms after the signal", QTest::currentDataTag(), Ms);
        QVERIFY(Ms < 2000);
        QCOMPARE(Told.size(), 1);
        QVERIFY2(Told.front().contains(says), qPrintable(Told.front()));
        QCOMPARE(W.PlayEnds, 1);
    }
};

QTEST_MAIN(TestE2EPlayer)
#include "test_e2e_player.moc"
