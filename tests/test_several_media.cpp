// SPDX-License-Identifier: GPL-2.0-or-later
// Several media and the tracks inside one, with the real main window and
// Debian's mplayer on an X display (Xvfb), on a session bus of the test's
// own: a queue of clips of different colours (read from the screen), one
// that cannot be played among them, Next and Previous by key, menu and
// playerctl, a drop of three files; an mkv made here with two audio tracks,
// two subtitle tracks and three chapters.
#include "mainwindow/mainfrm.h"

#include "platform/sysdirs.h"
#include "player/pictures.h"
#include "tests/testutil/waits.h"
#include "ui/errorreport.h"
#include "windows/logfrm.h"
#include "windows/propfrm.h"

#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

bool Until(const std::function<bool()> &Pred, int TimeoutMs = 15000) {
    return PumpUntil(Pred, TimeoutMs, 20);
}

// Runs ffmpeg with Args; its own words when it fails.
QString Ffmpeg(const QStringList &Args) {
    QProcess P;
    P.setProcessChannelMode(QProcess::MergedChannels);
    P.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + Args);
    if (!P.waitForFinished(120000) || P.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(P.readAll());
    return QString();
}

// The picture's colour: the mean of the middle of the player's window on
// the screen.
QColor Shown(const TfrmMain &F) {
    const QWidget *P = F.Player();
    const QPoint O = P->mapToGlobal(QPoint(0, 0));
    const QImage Shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, O.x() + P->width() / 4, O.y() + P->height() / 4,
                                         P->width() / 2, P->height() / 4)
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    long long R = 0, G = 0, B = 0, N = 0;
    for (int Y = 0; Y < Shot.height(); Y += 2)
        for (int X = 0; X < Shot.width(); X += 2, ++N) {
            const QRgb C = Shot.pixel(X, Y);
            R += qRed(C);
            G += qGreen(C);
            B += qBlue(C);
        }
    if (N == 0)
        return QColor();
    return QColor(int(R / N), int(G / N), int(B / N));
}

// "red", "green" or "blue" when one channel clearly leads; "" otherwise.
QString ColourName(const QColor &C) {
    const int R = C.red(), G = C.green(), B = C.blue();
    if (R > 150 && G < 80 && B < 80)
        return QStringLiteral("red");
    if (G > 100 && R < 80 && B < 80)
        return QStringLiteral("green");
    if (B > 150 && R < 80 && G < 80)
        return QStringLiteral("blue");
    return QString();
}

// Bright (text-white) pixels in the lower third of the picture: where the
// player draws subtitles.
int SubtitlePixels(const TfrmMain &F) {
    const QWidget *P = F.Player();
    const QPoint O = P->mapToGlobal(QPoint(0, P->height() * 2 / 3));
    const QImage Shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, O.x(), O.y(), P->width(), P->height() / 3)
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int Bright = 0;
    for (int Y = 0; Y < Shot.height(); ++Y)
        for (int X = 0; X < Shot.width(); ++X) {
            const QRgb C = Shot.pixel(X, Y);
            if (qRed(C) > 200 && qGreen(C) > 200 && qBlue(C) > 200)
                ++Bright;
        }
    return Bright;
}

QStringList Labels(TfrmMain &F, QMenu *Menu) {
    F.FillTrackMenu(Menu);
    QStringList R;
    for (QAction *A : Menu->actions())
        if (!A->isSeparator())
            R << (A->isChecked() ? "*" : "") + A->text();
    return R;
}

QAction *Item(TfrmMain &F, QMenu *Menu, const QString &Text) {
    F.FillTrackMenu(Menu);
    for (QAction *A : Menu->actions())
        if (A->text() == Text)
            return A;
    return nullptr;
}

} // namespace

class TestSeveralMedia : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    QStringList FReported;

    QString Path(const char *Name) const { return FDir.filePath(QLatin1String(Name)); }
    std::string Medium(const char *Name) const { return Path(Name).toStdString(); }

    QString Playerctl(const QStringList &Args) {
        QProcess P;
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(QStringLiteral("playerctl"), QStringList{"--player=velmora"} + Args);
        if (!P.waitForStarted(5000))
            return QStringLiteral("<playerctl did not start>");
        // The service lives in this process: its event loop must run.
        Until([&] { return P.state() == QProcess::NotRunning; }, 10000);
        P.waitForFinished(1000);
        return QString::fromUtf8(P.readAll()).trimmed();
    }

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(
            QFile::exists(QString::fromStdString(platform::ExecutableDir() + "/VideoPlayer.DLL")));
        QVERIFY(FDir.isValid());
        // Clips of one colour each; the first one is short, so that it ends
        // by itself.
        const struct {
            const char *Name, *Colour, *Seconds;
        } Clips[] = {
            {"red.avi", "red", "2"}, {"green.avi", "0x00c000", "60"}, {"blue.avi", "blue", "60"}};
        for (const auto &C : Clips) {
            const QString Error =
                Ffmpeg({"-f", "lavfi", "-i",
                        QStringLiteral("color=c=%1:s=854x480:r=25:d=%2")
                            .arg(QLatin1String(C.Colour), QLatin1String(C.Seconds)),
                        "-c:v", "mpeg4", "-q:v", "2", Path(C.Name)});
            QVERIFY2(Error.isEmpty(), qPrintable(Error));
        }
        QFile Broken(Path("broken.avi"));
        QVERIFY(Broken.open(QIODevice::WriteOnly));
        Broken.write("this is no video at all\n");
        Broken.close();

        // The tracks: two audio tracks, two subtitle tracks of different
        // lengths of text, three chapters of 10 seconds.
        QFile A(Path("first.srt")), B(Path("second.srt")), M(Path("meta.txt"));
        QVERIFY(A.open(QIODevice::WriteOnly) && B.open(QIODevice::WriteOnly) &&
                M.open(QIODevice::WriteOnly));
        // A cue a second: a track chosen while playing shows from its next cue.
        for (int I = 0; I < 30; ++I) {
            const QByteArray Cue =
                QByteArray::number(I + 1) +
                "\n00:00:" + QByteArray::number(I).rightJustified(2, '0') +
                ",000 --> 00:00:" + QByteArray::number(I).rightJustified(2, '0') + ",900\n";
            A.write(Cue + "I\n\n");
            B.write(Cue + "WWWWWWWWWWWWWWWWWWWWWWWW\n\n");
        }
        QByteArray Meta = ";FFMETADATA1\n";
        const char *const Names[] = {"Alpha Part", "Beta Part", "Gamma Part"};
        for (int I = 0; I < 3; ++I)
            Meta += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + QByteArray::number(I * 10000) +
                    "\nEND=" + QByteArray::number((I + 1) * 10000) + "\ntitle=" + Names[I] + "\n";
        M.write(Meta);
        A.close();
        B.close();
        M.close();
        const QString Error = Ffmpeg({"-f",
                                      "lavfi",
                                      "-i",
                                      "color=c=0x202080:s=640x360:r=25:d=30",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=f=440:d=30",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=f=880:d=30",
                                      "-i",
                                      Path("first.srt"),
                                      "-i",
                                      Path("second.srt"),
                                      "-i",
                                      Path("meta.txt"),
                                      "-map",
                                      "0",
                                      "-map",
                                      "1",
                                      "-map",
                                      "2",
                                      "-map",
                                      "3",
                                      "-map",
                                      "4",
                                      "-map_chapters",
                                      "5",
                                      "-c:v",
                                      "mpeg4",
                                      "-c:a",
                                      "mp2",
                                      "-c:s",
                                      "srt",
                                      "-metadata:s:a:0",
                                      "language=eng",
                                      "-metadata:s:a:0",
                                      "title=English",
                                      "-metadata:s:a:1",
                                      "language=deu",
                                      "-metadata:s:a:1",
                                      "title=Deutsch",
                                      "-metadata:s:s:0",
                                      "language=eng",
                                      "-metadata:s:s:1",
                                      "language=fra",
                                      Path("tracks.mkv")});
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        // An MP3 with ID3v2 tags, of which the player prints none.
        const QString Mp3Error = Ffmpeg(
            {"-f", "lavfi", "-i", "sine=f=440:d=30", "-c:a", "libmp3lame", "-id3v2_version", "3",
             "-metadata", "title=Night & Day", "-metadata", "artist=Some Band", "-metadata",
             "album=The Album", "-metadata", "track=7", Path("tagged song.mp3")});
        QVERIFY2(Mp3Error.isEmpty(), qPrintable(Mp3Error));
        ui::SetExceptionHandler(
            [this](const std::string &M) { FReported << QString::fromStdString(M); });
    }
    void cleanupTestCase() { ui::SetExceptionHandler(nullptr); }
    void init() { FReported.clear(); }

    // The command line's names play in turn; the one that cannot be played
    // is told once and skipped; Next and Previous by key, menu and bus; a
    // drop of three files replaces the queue.
    void queueOfClips() {
        TfrmMain F(std::vector<std::string>{Medium("red.avi"), Medium("broken.avi"),
                                            Medium("green.avi"), Medium("blue.avi")});
        // The next medium goes to a spare player, as in the program.
        F.Player()->SetSparePlayer(true);
        F.show();
        F.activateWindow();
        // The keys are the active window's.
        QVERIFY(QTest::qWaitForWindowActive(&F));
        TMPlayer &P = *F.Player();
        const auto Colour = [&](const char *Want) {
            QString Seen;
            const bool Ok = Until([&] {
                Seen = ColourName(Shown(F));
                return P.Active() && Seen == QLatin1String(Want);
            });
            if (!Ok)
                qWarning("saw %s (%s) playing %s, told: %s\n%s", qPrintable(Seen),
                         qPrintable(Shown(F).name()), P.MediaAddr().c_str(),
                         qPrintable(FReported.join('|')),
                         qPrintable(P.LogForm()->Text().right(2000)));
            return Ok;
        };
        QVERIFY(Colour("red"));
        // Red ends by itself; the broken file is told and green follows.
        QVERIFY(Colour("green"));
        QCOMPARE(FReported.size(), 1);
        QVERIFY2(FReported[0].contains(QLatin1String("broken.avi")), qPrintable(FReported[0]));
        // Red played long enough for a spare player to wait: the broken file
        // went to it, and was told as from a player of its own.
        const QString Log = P.LogForm()->Text();
        const int Spare = Log.indexOf(QLatin1String(" -idle\n"));
        QVERIFY(Spare >= 0);
        QVERIFY(Log.indexOf(QLatin1String("Playing "), Spare) ==
                Log.indexOf(QLatin1String("Playing ") + Path("broken.avi"), Spare));
        QCOMPARE(F.Queue().Current(), std::size_t(2));

        QTest::keyClick(&F, Qt::Key_N);
        QVERIFY(Colour("blue"));
        QTest::keyClick(&F, Qt::Key_Less);
        QVERIFY(Colour("green"));
        F.ActionManager->UpdateActions();
        QVERIFY(F.ctnNext->isEnabled());
        F.ctnNext->trigger();
        QVERIFY(Colour("blue"));
        // Over the bus, with the desktop's own client; back past the broken
        // file to red.
        QVERIFY(Until([&] { return Playerctl({"status"}) == QLatin1String("Playing"); }));
        Playerctl({"previous"});
        QVERIFY(Colour("green"));
        Playerctl({"previous"});
        QVERIFY(Colour("red"));
        QCOMPARE(FReported.size(), 1);

        // A drop of three files: the first plays at once, the queue is theirs.
        QMimeData Data;
        Data.setUrls({QUrl::fromLocalFile(Path("blue.avi")), QUrl::fromLocalFile(Path("green.avi")),
                      QUrl::fromLocalFile(Path("red.avi"))});
        const QPoint At = F.rect().center();
        QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&F, &Enter);
        QVERIFY(Enter.isAccepted());
        QDropEvent Drop(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&F, &Drop);
        QVERIFY(Colour("blue"));
        QCOMPARE(F.Queue().Count(), std::size_t(3));
        QTest::keyClick(&F, Qt::Key_Greater);
        QVERIFY(Colour("green"));
        QCOMPARE(FReported.size(), 1);
        StopAndWait(P);
    }

    // The tags of an MP3 that the player does not print: the title on the
    // bus (playerctl), in the bottom bar of the window without a picture and
    // in the Media properties window.
    void tagsOfAnMp3() {
        TfrmMain F(std::vector<std::string>{Medium("tagged song.mp3")});
        F.show();
        QVERIFY(QTest::qWaitForWindowExposed(&F));
        TMPlayer &P = *F.Player();
        QVERIFY(Until([&] { return P.Active() && P.HaveAudio() && !P.HaveVideo(); }));
        QVERIFY2(Until([&] {
                     return Playerctl({"metadata", "--format",
                                       "{{title}}|{{artist}}|{{album}}|"
                                       "{{xesam:trackNumber}}"}) ==
                            QLatin1String("Night & Day|Some Band|The Album|7");
                 }),
                 qPrintable(Playerctl({"metadata"})));
        QVERIFY2(Until([&] {
                     return F.lblTitle->isVisible() &&
                            F.lblTitle->text() == QLatin1String("Night & Day");
                 }),
                 qPrintable(F.lblTitle->text()));
        F.ctnProperties->trigger();
        QVERIFY(P.PropVisible());
        QAbstractItemModel *Rows = P.PropForm()->lstv->model();
        QVERIFY(Until([&] {
            for (int R = 0; R < Rows->rowCount(); ++R)
                if (Rows->index(R, 1).data().toString() == QLatin1String("Night & Day"))
                    return true;
            return false;
        }));
        StopAndWait(P);
        QVERIFY2(FReported.isEmpty(), qPrintable(FReported.join('\n')));
    }

    // Save picture (Ctrl+S): a PNG of the video's size with the frame's
    // colour lands in the Pictures folder, and the window says where.
    void savePicture() {
        // The person's Pictures folder, as the desktop's user-dirs name it.
        QDir().mkpath(Path("config"));
        QFile Dirs(Path("config/user-dirs.dirs"));
        QVERIFY(Dirs.open(QIODevice::WriteOnly));
        Dirs.write("XDG_PICTURES_DIR=\"" + Path("My Pictures").toUtf8() + "\"\n");
        Dirs.close();
        qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                 Path("My Pictures"));

        TfrmMain F(std::vector<std::string>{Medium("green.avi")});
        F.show();
        F.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&F));
        TMPlayer &P = *F.Player();
        QVERIFY(Until([&] { return P.Active() && ColourName(Shown(F)) == "green"; }));
        // Twice: the second picture gets a name of its own.
        QStringList Saved;
        for (int I = 0; I < 2; ++I) {
            const std::string Before = F.PictureNotice();
            QTest::keyClick(&F, Qt::Key_S, Qt::ControlModifier);
            QVERIFY(Until([&] { return F.PictureNotice() != Before; }));
        }
        Saved = QDir(Path("My Pictures")).entryList(QDir::Files, QDir::Name);
        QCOMPARE(Saved.size(), 2);
        QVERIFY2(QString::fromStdString(F.PictureNotice()).contains(Path("My Pictures")),
                 F.PictureNotice().c_str());
        for (const QString &Name : Saved) {
            QVERIFY2(Name.startsWith(QLatin1String("green 0-00-")) && Name.endsWith(".png"),
                     qPrintable(Name));
            const QImage Picture(Path("My Pictures") + "/" + Name);
            QCOMPARE(Picture.size(), QSize(854, 480));
            const QColor Mid = Picture.pixelColor(427, 240);
            QVERIFY2(Mid.green() > 150 && Mid.red() < 60 && Mid.blue() < 60,
                     qPrintable(Mid.name()));
        }
        // Nothing is left in the run's own folder; it goes with the run.
        const std::string Run = PictureDirOf(P.ProcessId());
        QVERIFY(PicturesIn(Run).empty());
        StopAndWait(P);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(Run)));
        QVERIFY2(FReported.isEmpty(), qPrintable(FReported.join('\n')));
    }

    // The tracks of one file: the menus list them, the second subtitle's text
    // shows in the picture, a chapter jump lands in it, and the player says
    // it plays the second audio track after the switch.
    void tracksOfOneFile() {
        TfrmMain F(std::vector<std::string>{Medium("tracks.mkv")});
        F.show();
        F.activateWindow();
        // The keys are the active window's.
        QVERIFY(QTest::qWaitForWindowActive(&F));
        TMPlayer &P = *F.Player();
        QVERIFY2(Until([&] { return P.Active() && P.Tracks().CurrentSubtitle() == 0; }),
                 qPrintable(P.LogForm()->Text().right(3000)));
        QCOMPARE(Labels(F, F.AudioMenu()),
                 (QStringList{"*0: eng, English", "1: deu, Deutsch", "Next audio track"}));
        QCOMPARE(Labels(F, F.SubtitleMenu()),
                 (QStringList{"Off", "*0: eng", "1: fra", "Next subtitle", "*Subtitles on/off",
                              "Load subtitles..."}));
        QCOMPARE(Labels(F, F.ChapterMenu()),
                 (QStringList{"*1: Alpha Part", "2: Beta Part", "3: Gamma Part"}));

        // The first subtitle is a single letter; the second a long line.
        int First = 0;
        QVERIFY(Until([&] { return (First = SubtitlePixels(F)) > 0; }));
        Item(F, F.SubtitleMenu(), QStringLiteral("1: fra"))->trigger();
        QVERIFY(Until([&] { return P.Tracks().CurrentSubtitle() == 1; }));
        int Second = 0;
        QVERIFY2(Until([&] { return (Second = SubtitlePixels(F)) > 5 * First; }),
                 qPrintable(QStringLiteral("%1 then %2").arg(First).arg(Second)));
        Item(F, F.SubtitleMenu(), QStringLiteral("Off"))->trigger();
        QVERIFY(Until([&] { return P.Tracks().CurrentSubtitle() == -1; }));
        QVERIFY(Until([&] { return SubtitlePixels(F) == 0; }));

        // The third chapter: the position comes to its start.
        Item(F, F.ChapterMenu(), QStringLiteral("3: Gamma Part"))->trigger();
        QVERIFY2(Until([&] { return P.TimePos() >= 19.0 && P.TimePos() < 25.0; }),
                 qPrintable(QString::number(P.TimePos())));
        QCOMPARE(Labels(F, F.ChapterMenu()),
                 (QStringList{"1: Alpha Part", "2: Beta Part", "*3: Gamma Part"}));
        // Page Up goes back a chapter.
        F.Player()->setFocus();
        QTest::keyClick(F.Player(), Qt::Key_PageUp);
        QVERIFY2(Until([&] { return P.TimePos() >= 9.0 && P.TimePos() < 15.0; }),
                 qPrintable(QString::number(P.TimePos())));

        // The second audio track, by the key: the player's own answer.
        QTest::keyClick(&F, Qt::Key_NumberSign);
        QVERIFY(Until([&] { return P.Tracks().CurrentAudio() == 1; }));
        QCOMPARE(Labels(F, F.AudioMenu()).first(2),
                 (QStringList{"0: eng, English", "*1: deu, Deutsch"}));
        QVERIFY(P.Active());
        QVERIFY2(FReported.isEmpty(), qPrintable(FReported.join('\n')));
        StopAndWait(P);
    }
};

QTEST_MAIN(TestSeveralMedia)
#include "test_several_media.moc"
