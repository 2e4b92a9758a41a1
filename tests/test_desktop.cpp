// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop session bus: the player's MPRIS object and the screen saver,
// on a private session bus (the test runs under dbus-run-session) with a
// stand-in for the desktop's screen saver, and the fake player.
#include "desktopsession.h"
#include "errorreport.h"
#include "fakewindow.h"
#include "logfrm.h"
#include "mainfrm.h"
#include "screensaver.h"
#include "sysdirs.h"
#include "testutil.h"
#include "waits.h"
#include "xscreensaver.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <unistd.h>

#ifndef VELMORA_SOURCE_DIR
#error VELMORA_SOURCE_DIR must name the source folder
#endif

namespace {

// The sanitizers' builds run about three times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int SanitizerSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int SanitizerSlowdown = 3;
#else
constexpr int SanitizerSlowdown = 1;
#endif
#else
constexpr int SanitizerSlowdown = 1;
#endif

const QString BusName = QStringLiteral("org.mpris.MediaPlayer2.velmora");
const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

const char *const VideoScript = "print ID_VIDEO_ID=0\n"
                                "print ID_AUDIO_ID=0\n"
                                "print ID_CLIP_INFO_NAME0=Title\n"
                                "print ID_CLIP_INFO_VALUE0=Clip Title\n"
                                "print ID_LENGTH=12.50\n"
                                "print Starting playback...\n"
                                "time 1.4\n";
// What MPlayer tells of a tagged clip, and its answers.
const char *const TaggedScript = "print ID_VIDEO_ID=0\n"
                                 "print ID_AUDIO_ID=0\n"
                                 "print ID_CLIP_INFO_NAME0=Title\n"
                                 "print ID_CLIP_INFO_VALUE0=Clip Title\n"
                                 "print ID_CLIP_INFO_NAME1=Artist\n"
                                 "print ID_CLIP_INFO_VALUE1=Some Artist\n"
                                 "print ID_CLIP_INFO_NAME2=Album\n"
                                 "print ID_CLIP_INFO_VALUE2=Some Album\n"
                                 "print ID_CLIP_INFO_NAME3=Genre\n"
                                 "print ID_CLIP_INFO_VALUE3=Jazz\n"
                                 "print ID_CLIP_INFO_NAME4=Track\n"
                                 "print ID_CLIP_INFO_VALUE4=3/12\n"
                                 "print ID_CLIP_INFO_NAME5=Software\n"
                                 "print ID_CLIP_INFO_VALUE5=Lavf58.76.100\n"
                                 "print ID_LENGTH=12.50\n"
                                 "print ID_SEEKABLE=1\n"
                                 "print Starting playback...\n"
                                 "answer volume 90.909088\n"
                                 "time 7.3\n";
const char *const AudioScript = "print ID_AUDIO_ID=0\n"
                                "print ID_LENGTH=60.00\n"
                                "print Starting playback...\n";

// A clip whose picture tells its time, for the real player: 854x480 at 25
// frames a second, 120 s, chapters at 0, 40 and 80 s, a key frame every
// second. The frame number is written in twelve stripes across the picture,
// the leftmost for bit 0, white for 1 and black for 0. Made once, with ffmpeg.
constexpr int ClockFps = 25;
constexpr int ClockBits = 12;
QString ClockClip(QString *Error) {
    static QTemporaryDir Dir;
    const QString Clip = Dir.filePath(QStringLiteral("clock.mkv"));
    if (QFile::exists(Clip))
        return Clip;
    QString Filter = QStringLiteral("color=black:s=854x480:r=%1:d=120").arg(ClockFps);
    for (int I = 0; I < ClockBits; ++I) {
        const int X = I * 854 / ClockBits, W = (I + 1) * 854 / ClockBits - X;
        Filter += QStringLiteral(",drawbox=x=%1:y=0:w=%2:h=480:color=white:t=fill:"
                                 "enable='mod(floor(n/%3),2)'")
                      .arg(X)
                      .arg(W)
                      .arg(1 << I);
    }
    const QString Chapters = Dir.filePath(QStringLiteral("chapters.txt"));
    QFile Meta(Chapters);
    if (!Meta.open(QIODevice::WriteOnly))
        return *Error = QStringLiteral("cannot write the chapters"), QString();
    Meta.write(";FFMETADATA1\n");
    for (int C = 0; C < 3; ++C)
        Meta.write(QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=Chapter %3\n")
                       .arg(C * 40000)
                       .arg((C + 1) * 40000)
                       .arg(C + 1)
                       .toUtf8());
    Meta.close();
    QProcess Ffmpeg;
    Ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    Ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", Filter, "-i", Chapters, "-map_metadata",
                  "1", "-map_chapters", "1", "-c:v", "mpeg4", "-g", QString::number(ClockFps),
                  // No key frame of its own at a change of picture (each
                  // frame is one): the key frames stay on the seconds.
                  "-sc_threshold", "1000000000", "-q:v", "3", Clip});
    if (!Ffmpeg.waitForFinished(120000) || Ffmpeg.exitCode() != 0) {
        *Error = QString::fromUtf8(Ffmpeg.readAll());
        QFile::remove(Clip);
        return QString();
    }
    return Clip;
}

// The frame of the clock clip that the screen shows in Area: -1 when the
// grab does not read as one frame (the stripes disagree between two rows).
int FrameOnScreen(const QRect &Area) {
    const QImage Image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height())
                             .toImage();
    if (Image.isNull())
        return -1;
    int Frame = 0;
    for (int I = 0; I < ClockBits; ++I) {
        const int X = (2 * I + 1) * Image.width() / (2 * ClockBits);
        const bool Upper = qGray(Image.pixel(X, Image.height() / 3)) > 128;
        const bool Lower = qGray(Image.pixel(X, Image.height() * 2 / 3)) > 128;
        if (Upper != Lower)
            return -1;
        Frame |= Upper ? 1 << I : 0;
    }
    return Frame;
}

} // namespace

// The desktop's screen saver, as far as Velmora uses it: served on a
// connection of its own from a thread of its own, so that even a call that
// blocks the main thread gets its answer.
class TScreenSaverStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    struct TInhibit {
        QString Application, Reason;
    };
    std::vector<TInhibit> Inhibits() const {
        std::lock_guard<std::mutex> Guard(FLock);
        return FInhibits;
    }
    std::set<uint> Held() const {
        std::lock_guard<std::mutex> Guard(FLock);
        return FHeld;
    }
    int UnInhibits() const {
        std::lock_guard<std::mutex> Guard(FLock);
        return FUnInhibits;
    }

public slots:
    uint Inhibit(const QString &Application, const QString &Reason) {
        std::lock_guard<std::mutex> Guard(FLock);
        FInhibits.push_back({Application, Reason});
        FHeld.insert(++FNextCookie);
        return FNextCookie;
    }
    void UnInhibit(uint Cookie) {
        std::lock_guard<std::mutex> Guard(FLock);
        ++FUnInhibits;
        FHeld.erase(Cookie);
    }

private:
    mutable std::mutex FLock;
    std::vector<TInhibit> FInhibits;
    std::set<uint> FHeld;
    int FUnInhibits = 0;
    uint FNextCookie = 100;
};

// What the desktop's media panel hears: PropertiesChanged of the player.
class TPanel : public QObject {
    Q_OBJECT

public:
    QStringList Statuses;
    QList<qlonglong> Seeks;
    QVariantMap LastMetadata;
    QStringList CanGo; // each change of CanGoPrevious and CanGoNext: "p-", "-n", ...
    QMap<QString, QSet<QString>> Told; // each interface: the properties told on it

public slots:
    void Changed(const QString &Interface, const QVariantMap &Properties, const QStringList &) {
        for (auto Property = Properties.keyBegin(); Property != Properties.keyEnd(); ++Property)
            Told[Interface].insert(*Property);
        if (Interface != PlayerInterface)
            return;
        if (Properties.contains(QStringLiteral("PlaybackStatus")))
            Statuses << Properties.value(QStringLiteral("PlaybackStatus")).toString();
        if (Properties.contains(QStringLiteral("Metadata")))
            LastMetadata = qdbus_cast<QVariantMap>(Properties.value(QStringLiteral("Metadata")));
        const QString Previous = QStringLiteral("CanGoPrevious"),
                      Next = QStringLiteral("CanGoNext");
        if (Properties.contains(Previous) || Properties.contains(Next)) {
            QString Was = CanGo.isEmpty() ? QStringLiteral("--") : CanGo.last();
            if (Properties.contains(Previous))
                Was[0] = Properties.value(Previous).toBool() ? QLatin1Char('p') : QLatin1Char('-');
            if (Properties.contains(Next))
                Was[1] = Properties.value(Next).toBool() ? QLatin1Char('n') : QLatin1Char('-');
            CanGo << Was;
        }
    }
    void Seeked(qlonglong Position) { Seeks << Position; }
};

class TestDesktop : public QObject {
    Q_OBJECT

    std::unique_ptr<QDBusConnection> FClient;
    std::unique_ptr<QThread> FSaverThread;
    TScreenSaverStandIn *FSaver = nullptr;
    std::vector<std::string> FErrors;

    // The screen saver service comes and goes with the test's needs.
    void StartScreenSaver(const QString &Path = QStringLiteral("/org/freedesktop/ScreenSaver")) {
        FSaverThread = std::make_unique<QThread>();
        FSaverThread->start();
        FSaver = new TScreenSaverStandIn;
        FSaver->moveToThread(FSaverThread.get());
        QDBusConnection Bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"));
        QVERIFY(Bus.registerObject(Path, FSaver, QDBusConnection::ExportAllSlots));
        QVERIFY(Bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }
    void StopScreenSaver() {
        if (!FSaverThread)
            return;
        QDBusConnection::disconnectFromBus(QStringLiteral("saver"));
        FSaverThread->quit();
        FSaverThread->wait();
        delete FSaver;
        FSaver = nullptr;
        FSaverThread.reset();
    }

    // A call from another program on the bus; the answer is awaited with the
    // event loop running, as the service lives in this process.
    QDBusMessage Call(const QString &Interface, const QString &Method,
                      const QVariantList &Args = {}, const QString &Service = BusName) {
        QDBusMessage M = QDBusMessage::createMethodCall(Service, ObjectPath, Interface, Method);
        M.setArguments(Args);
        QDBusPendingCall Pending = FClient->asyncCall(M);
        PumpUntil([&] { return Pending.isFinished(); });
        return Pending.reply();
    }
    QVariant Get(const QString &Interface, const QString &Property,
                 const QString &Service = BusName) {
        const QDBusMessage R = Call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {Interface, Property}, Service);
        if (R.type() != QDBusMessage::ReplyMessage || R.arguments().isEmpty())
            return QVariant();
        return R.arguments().front().value<QDBusVariant>().variant();
    }
    QString Status() { return Get(PlayerInterface, QStringLiteral("PlaybackStatus")).toString(); }
    // A client program run to its end, while this process serves the bus.
    QString Client(const QString &Program, const QStringList &Args) {
        QProcess P;
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(Program, Args);
        if (!P.waitForStarted(5000))
            return QStringLiteral("<%1 did not start>").arg(Program);
        if (!PumpUntil([&] { return P.state() == QProcess::NotRunning; }, 10000))
            P.kill();
        P.waitForFinished(1000);
        return QString::fromUtf8(P.readAll()).trimmed();
    }
    QString Playerctl(const QStringList &Args) {
        return Client(QStringLiteral("playerctl"),
                      QStringList{QStringLiteral("--player=velmora")} + Args);
    }
    bool NameOnBus(const QString &Name) {
        return FClient->interface()->isServiceRegistered(Name).value();
    }

    // A main window whose player is the fake, handling its output as the
    // program does, with a panel listening.
    struct TWindow : TFakeWindow {
        TPanel Panel;
        explicit TWindow(const QString &Script) : TFakeWindow(Script, {}, PollRunning) {}
    };
    std::unique_ptr<TWindow> Open(const char *Script) {
        auto W = std::make_unique<TWindow>(QString::fromLatin1(Script));
        FClient->connect(BusName, ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), &W->Panel,
                         SLOT(Changed(QString, QVariantMap, QStringList)));
        FClient->connect(BusName, ObjectPath, PlayerInterface, QStringLiteral("Seeked"), &W->Panel,
                         SLOT(Seeked(qlonglong)));
        return W;
    }
    static void Play(TWindow &W) {
        W.F->StartFromCommandLine(VELMORA_FIXTURES "/sample.mp4");
        QVERIFY(W.Dir.WaitArgv());
    }
    // Lines that reach the player by a bus call, once the call has had its
    // answer and the event loop has run the command; the time queries, which
    // the poll sends too, left out (also those a paused player is asked).
    QStringList SentByCall(TWindow &W, const QString &Method, const QVariantList &Args = {},
                           int Expected = 1) {
        const int Before = W.Dir.StdinLines().size();
        Call(PlayerInterface, Method, Args);
        if (Expected > 0)
            W.Dir.WaitStdinLines(Before + Expected, 3000);
        Pump(150);
        QStringList Sent = W.Dir.StdinLines().mid(Before);
        Sent.removeAll(QStringLiteral("get_time_pos"));
        Sent.removeAll(QStringLiteral("pausing_keep_force get_time_pos"));
        return Sent;
    }

    // ---- The real player (the test's run on the xcb platform) ---------------

    // A main window playing the clock clip with Debian's MPlayer, with a
    // panel listening; Params go onto the player's command line.
    struct TRealWindow {
        std::unique_ptr<TfrmMain> F = std::make_unique<TfrmMain>(std::string());
        TPanel Panel;
        ~TRealWindow() {
            if (F)
                StopAndWait(*F->Player(), 5000);
        }
        TMPlayer &P() const { return *F->Player(); }
        QRect Picture() const { return QRect(P().mapToGlobal(QPoint(0, 0)), P().size()); }
        int Frame() const { return FrameOnScreen(Picture()); }
        // Waits until the picture stands still: the same frame over a while.
        int StillFrame() const {
            int Seen = -2;
            PumpUntil(
                [&] {
                    const int First = Frame();
                    Pump(300);
                    const int Second = Frame();
                    Seen = First >= 0 && First == Second ? First : -2;
                    return Seen >= 0;
                },
                5000, 0);
            return Seen;
        }
    };
    std::unique_ptr<TRealWindow> OpenReal(const QString &Params = QString()) {
        QString Error;
        const QString Clip = ClockClip(&Error);
        if (Clip.isEmpty()) {
            qWarning("no clip: %s", qPrintable(Error));
            return nullptr;
        }
        auto W = std::make_unique<TRealWindow>();
        FClient->connect(BusName, ObjectPath, PlayerInterface, QStringLiteral("Seeked"), &W->Panel,
                         SLOT(Seeked(qlonglong)));
        W->P().SetParams(Params.toStdString());
        W->F->show();
        W->F->activateWindow();
        if (!QTest::qWaitForWindowExposed(W->F.get()) ||
            !PumpUntil([&] { return QApplication::activeWindow() == W->F.get(); }, 3000))
            return nullptr;
        W->F->StartFromCommandLine(QFile::encodeName(Clip).toStdString());
        // Playing, and the picture readable.
        if (!PumpUntil([&] { return W->P().TimePos() > 0.5 && W->Frame() > 0; }, 15000))
            return nullptr;
        return W;
    }
    double BusPosition() {
        return Get(PlayerInterface, QStringLiteral("Position")).toLongLong() / 1.0e6;
    }
    // How far the position the bus tells lies from the picture's own time at
    // one moment: the frame a grab shows is on the screen from its time for a
    // frame's time, and the positions read just before and after the grab
    // must meet that span. Positive: ahead of the picture.
    double PositionError(const TRealWindow &W) {
        for (int Try = 0; Try < 10; ++Try) {
            const double Before = BusPosition();
            const int Frame = W.Frame();
            const double After = BusPosition();
            if (Frame < 0)
                continue;
            const double From = static_cast<double>(Frame) / ClockFps;
            const double To = From + 1.0 / ClockFps;
            if (After < From)
                return After - From;
            if (Before > To)
                return Before - To;
            return 0.0;
        }
        return 1.0e9;
    }
    static bool RealPlayerHere() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(),
                 "needs a session bus: run under dbus-run-session");
        FClient = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel")));
        QVERIFY(FClient->isConnected());
        ui::SetExceptionHandler([this](const std::string &Message) { FErrors.push_back(Message); });
    }
    void cleanupTestCase() {
        ui::SetExceptionHandler(nullptr);
        StopScreenSaver();
    }
    void init() { FErrors.clear(); }
    void cleanup() {
        StopScreenSaver();
        QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors.front().c_str());
    }

    // The name appears with the window and goes with it; a second window
    // takes a name of its own. The root interface names the program.
    void namesOnTheBus() {
        auto First = Open("");
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        QCOMPARE(Get(RootInterface, QStringLiteral("Identity")).toString(),
                 QStringLiteral("Velmora"));
        QCOMPARE(Get(RootInterface, QStringLiteral("DesktopEntry")).toString(),
                 QStringLiteral("velmora"));
        QCOMPARE(Get(RootInterface, QStringLiteral("CanQuit")).toBool(), true);
        QCOMPARE(Get(RootInterface, QStringLiteral("CanRaise")).toBool(), true);
        QVERIFY(Get(RootInterface, QStringLiteral("SupportedUriSchemes"))
                    .toStringList()
                    .contains(QStringLiteral("file")));
        // The types that the desktop entry offers to open.
        QFile Entry(QStringLiteral(VELMORA_SOURCE_DIR "/resources/velmora.desktop"));
        QVERIFY(Entry.open(QIODevice::ReadOnly));
        QStringList Types;
        for (const QByteArray &Line : Entry.readAll().split('\n'))
            if (Line.startsWith("MimeType="))
                Types = QString::fromLatin1(Line.mid(9)).split(';', Qt::SkipEmptyParts);
        QVERIFY(Types.contains(QStringLiteral("video/mp4")));
        QCOMPARE(Get(RootInterface, QStringLiteral("SupportedMimeTypes")).toStringList(), Types);
        QCOMPARE(Status(), QStringLiteral("Stopped"));

        const QString Second = BusName + QStringLiteral(".instance%1").arg(::getpid());
        auto Other = Open("");
        QVERIFY(PumpUntil([&] { return NameOnBus(Second); }));
        QCOMPARE(Get(RootInterface, QStringLiteral("Identity"), Second).toString(),
                 QStringLiteral("Velmora"));

        First.reset();
        QVERIFY(PumpUntil([&] { return !NameOnBus(BusName); }));
        Other.reset();
        QVERIFY(PumpUntil([&] { return !NameOnBus(Second); }));
    }

    // PlaybackStatus follows the player; each call runs the window's command
    // under its rules; the screen saver is held while the video plays.
    void playPauseStop() {
        StartScreenSaver();
        auto W = Open(VideoScript);
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        Play(*W);
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        QVERIFY(PumpUntil([&] { return W->Panel.Statuses.contains(QStringLiteral("Playing")); }));
        QVERIFY(PumpUntil([&] { return FSaver->Held().size() == 1; }));
        QCOMPARE(FSaver->Inhibits().front().Application, QStringLiteral("Velmora"));
        QCOMPARE(FSaver->Inhibits().front().Reason, QStringLiteral("Playing a video"));

        // The medium's title and length reach the panel once the player has
        // told them.
        QVERIFY(PumpUntil([&] {
            return W->Panel.LastMetadata.value(QStringLiteral("xesam:title")).toString() ==
                   QStringLiteral("Clip Title");
        }));
        const QVariantMap Meta =
            qdbus_cast<QVariantMap>(Get(PlayerInterface, QStringLiteral("Metadata")));
        QCOMPARE(Meta.value(QStringLiteral("mpris:length")).toLongLong(), 12500000LL);
        QCOMPARE(Meta.value(QStringLiteral("xesam:url")).toString(),
                 QUrl::fromLocalFile(QStringLiteral(VELMORA_FIXTURES "/sample.mp4")).toString());
        QVERIFY(Meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path() !=
                QString());

        // Paused from the window: the panel hears it, the screen saver may
        // come back.
        W->F->ctnPause->trigger();
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Paused"); }));
        QVERIFY(PumpUntil([&] { return W->Panel.Statuses.endsWith(QStringLiteral("Paused")); }));
        QVERIFY(PumpUntil([&] { return FSaver->Held().empty(); }));

        // PlayPause resumes with the player's pause command.
        QCOMPARE(SentByCall(*W, QStringLiteral("PlayPause")), QStringList{QStringLiteral("pause")});
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        QVERIFY(PumpUntil([&] { return FSaver->Held().size() == 1; }));
        // Play while playing is a command the rules disable: nothing is sent.
        QCOMPARE(SentByCall(*W, QStringLiteral("Play"), {}, 0), QStringList());
        // PlayPause pauses; Pause on a paused medium does not resume it.
        QCOMPARE(SentByCall(*W, QStringLiteral("PlayPause")), QStringList{QStringLiteral("pause")});
        QCOMPARE(Status(), QStringLiteral("Paused"));
        QCOMPARE(SentByCall(*W, QStringLiteral("Pause"), {}, 0), QStringList());
        QCOMPARE(Status(), QStringLiteral("Paused"));
        QCOMPARE(SentByCall(*W, QStringLiteral("Play")), QStringList{QStringLiteral("pause")});
        QVERIFY(PumpUntil([&] { return FSaver->Held().size() == 1; }));

        // Stop ends the player and gives the screen back to the screen saver.
        QCOMPARE(SentByCall(*W, QStringLiteral("Stop")), QStringList{QStringLiteral("quit")});
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Stopped"); }));
        QVERIFY(PumpUntil([&] { return FSaver->Held().empty(); }));
        QCOMPARE(W->Panel.Statuses.last(), QStringLiteral("Stopped"));
        QVERIFY(
            qdbus_cast<QVariantMap>(Get(PlayerInterface, QStringLiteral("Metadata"))).isEmpty());
        // With nothing open, Pause and Seek are not allowed and change nothing.
        const bool Paused = W->F->Player()->Paused();
        Call(PlayerInterface, QStringLiteral("Pause"));
        Call(PlayerInterface, QStringLiteral("Seek"), {QVariant::fromValue(qlonglong(5000000))});
        Pump(150);
        QCOMPARE(W->F->Player()->Paused(), Paused);
        QCOMPARE(W->F->Player()->Active(), false);
        // Play starts the same medium again.
        W->Dir.ClearRecords();
        Call(PlayerInterface, QStringLiteral("Play"));
        QVERIFY(W->Dir.WaitArgv());
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        // Stop and Play at once, as a panel's button pressed twice sends them:
        // the stopped run ends, then the medium plays again.
        const long Stopped = W->F->Player()->ProcessId();
        W->Dir.ClearRecords();
        Call(PlayerInterface, QStringLiteral("Stop"));
        Call(PlayerInterface, QStringLiteral("Play"));
        QVERIFY(W->Dir.WaitArgv());
        QVERIFY(PumpUntil(
            [&] { return W->F->Player()->Active() && W->F->Player()->ProcessId() != Stopped; }));
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
    }

    // Seek moves by the offset and is followed by Seeked; SetPosition
    // applies to the current track only.
    void seek() {
        auto W = Open(VideoScript);
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        Play(*W);
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        QVERIFY(PumpUntil([&] { return W->F->Player()->MediaLength() > 0; }));
        // The start of playback asks for the volume; that query must not
        // fall among the seek's lines.
        QVERIFY(PumpUntil(
            [&] { return W->Dir.StdinLines().contains(QStringLiteral("get_property volume")); }));

        const QStringList Sent =
            SentByCall(*W, QStringLiteral("Seek"), {QVariant::fromValue(qlonglong(5000000))});
        QCOMPARE(Sent, QStringList{QStringLiteral("seek +5.00")});
        QVERIFY(PumpUntil([&] { return W->Panel.Seeks.size() == 1; }));

        const QVariant Stale = QVariant::fromValue(QDBusObjectPath("/org/velmora/track/999"));
        QVERIFY(SentByCall(*W, QStringLiteral("SetPosition"),
                           {Stale, QVariant::fromValue(qlonglong(3000000))}, 0)
                    .isEmpty());
        const QVariant Track =
            qdbus_cast<QVariantMap>(Get(PlayerInterface, QStringLiteral("Metadata")))
                .value(QStringLiteral("mpris:trackid"));
        const QStringList Moved = SentByCall(*W, QStringLiteral("SetPosition"),
                                             {Track, QVariant::fromValue(qlonglong(3000000))});
        QCOMPARE(Moved.size(), 1);
        QVERIFY2(Moved.front().startsWith(QStringLiteral("seek ")), qPrintable(Moved.front()));
    }

    // A file URI opens the file by its name, blanks and all.
    void openUri() {
        auto W = Open(VideoScript);
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        QTemporaryDir Media;
        const QByteArray Folder = QFile::encodeName(Media.path()) + "/velmora test";
        QVERIFY(QDir().mkpath(QFile::decodeName(Folder)));
        QFile Clip(QFile::decodeName(Folder + "/clip\xc3\xa9.mp4"));
        QVERIFY(Clip.open(QIODevice::WriteOnly));
        Clip.close();
        const QString Uri = QStringLiteral("file://") +
                            QString::fromLatin1(QByteArray(Folder).toPercentEncoding("/")) +
                            QStringLiteral("/clip%C3%A9.mp4");
        Call(PlayerInterface, QStringLiteral("OpenUri"), {Uri});
        QVERIFY(W->Dir.WaitArgv());
        QCOMPARE(W->Dir.Argv().back(), Folder + "/clip\xc3\xa9.mp4");
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
    }

    // A name that cannot be opened gets an error reply that says why, and
    // no report; what plays goes on. A file URI is always a full local path:
    // a network address wrapped in one never reaches the player.
    void openUriRefused_data() {
        QTest::addColumn<QString>("Uri");
        QTest::addColumn<QString>("Words");
        for (const char *Wrapped : {"udp://@:12345", "rtsp://cam/live", "ftp://h/x.avi",
                                    "smb://h/s/x.avi", "mms://h/x", "sdp://h/x.sdp"})
            QTest::addRow("file:%s", Wrapped)
                << QStringLiteral("file:") + QLatin1String(Wrapped) << QStringLiteral("full path");
        QTest::newRow("relative") << QStringLiteral("file:sample.mp4")
                                  << QStringLiteral("full path");
        QTest::newRow("NUL") << QStringLiteral("file://" VELMORA_FIXTURES "/sample.mp4%00.txt")
                             << QStringLiteral("NUL");
        QTest::newRow("other computer")
            << QStringLiteral("file://elsewhere" VELMORA_FIXTURES "/sample.mp4")
            << QStringLiteral("another computer");
        QTest::newRow("listener") << QStringLiteral("udp://@:12345")
                                  << QStringLiteral("begin with \"udp:\"");
        QTest::newRow("missing, named whole")
            << QStringLiteral("file:///nonexistent/my%20holiday%20clip.mkv")
            << QStringLiteral("\"/nonexistent/my holiday clip.mkv\": there is no such file");
    }
    void openUriRefused() {
        QFETCH(QString, Uri);
        QFETCH(QString, Words);
        auto W = Open(VideoScript);
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        Play(*W);
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        const long Pid = W->P().ProcessId();
        W->Dir.ClearRecords();
        const QDBusMessage Reply = Call(PlayerInterface, QStringLiteral("OpenUri"), {Uri});
        QCOMPARE(Reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(Reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        QVERIFY2(Reply.errorMessage().contains(Words), qPrintable(Reply.errorMessage()));
        Pump(100);
        QCOMPARE(W->P().ProcessId(), Pid);
        QVERIFY(W->Dir.StdinLines().filter(QStringLiteral("quit")).isEmpty());
        QCOMPARE(Status(), QStringLiteral("Playing"));
    }

    // A flood of OpenUri calls, most of them bad, a few for files whose runs
    // fail: every call gets its answer, only the last request of a burst
    // opens, and the reports neither stack nor stop the window.
    void openUriFlood() {
        auto W = Open(VideoScript);
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        Play(*W);
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        // From now on every run fails, and says so in a message box.
        W->Dir.SetScript(QStringLiteral("eprint Failed to open the file.\nexit 1\n"));
        ui::SetExceptionHandler(nullptr);
        const QByteArray Folder = QFile::encodeName(W->MediaDir.path());
        const auto FileUri = [&](const QByteArray &Name) {
            return QStringLiteral("file://") +
                   QString::fromLatin1((Folder + '/' + Name).toPercentEncoding("/"));
        };
        const QString Bad[] = {QStringLiteral("file:udp://@:12345"),
                               QStringLiteral("file:relative.avi"), QStringLiteral("udp://@:1"),
                               QStringLiteral("file:///x%00y.avi"), FileUri("missing clip.avi")};

        // What the window does meanwhile: boxes on the screen at once, a
        // modal one, and the longest time between two ticks of a 5 ms timer.
        int MaxBoxes = 0;
        bool Modal = false;
        qint64 MaxGap = 0;
        QElapsedTimer Clock;
        Clock.start();
        qint64 Last = 0;
        QTimer Watch;
        connect(&Watch, &QTimer::timeout, [&] {
            const qint64 Now = Clock.elapsed();
            MaxGap = std::max(MaxGap, Now - Last);
            Last = Now;
            int Boxes = 0;
            for (QWidget *Top : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox *>(Top) && Top->isVisible())
                    ++Boxes;
            MaxBoxes = std::max(MaxBoxes, Boxes);
            Modal = Modal || QApplication::activeModalWidget() != nullptr;
        });
        Watch.start(5);

        // Another program sends 3000 calls at once: 2994 bad ones, 5 for
        // files in between and, last, one more file.
        const int Calls = 3000;
        QStringList Args = {BusName, ObjectPath, PlayerInterface, QStringLiteral("OpenUri"),
                            QString::number(Calls - 1)};
        for (int I = 0; I < 600; ++I)
            Args << (I % 100 == 99 ? FileUri("clip " + QByteArray::number(I) + ".avi")
                                   : Bad[I % 5]);
        for (int I = 99; I < 600; I += 100)
            QVERIFY(QFile(QFile::decodeName(Folder + "/clip " + QByteArray::number(I) + ".avi"))
                        .open(QIODevice::WriteOnly));
        QVERIFY(QFile(QFile::decodeName(Folder + "/last clip.avi")).open(QIODevice::WriteOnly));
        QProcess Flood;
        Flood.start(QStringLiteral(BUSFLOOD_PATH), Args);
        QVERIFY(Flood.waitForStarted());
        QVERIFY(PumpUntil([&] { return Flood.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(Flood.exitCode(), 0);
        const int Files = (Calls - 1) / 100;
        QCOMPARE(QString::fromLatin1(Flood.readAllStandardOutput()).trimmed(),
                 QStringLiteral("replies %1 errors %2").arg(Files).arg(Calls - 1 - Files));
        QCOMPARE(
            Call(PlayerInterface, QStringLiteral("OpenUri"), {FileUri("last clip.avi")}).type(),
            QDBusMessage::ReplyMessage);
        // The last request is the one that ran last, and its failure is told.
        QVERIFY(PumpUntil(
            [&] {
                return W->Dir.WaitArgv(0) && W->Dir.Argv().back() == Folder + "/last clip.avi" &&
                       !W->P().Active();
            },
            20000));
        QVERIFY(PumpUntil([&] { return MaxBoxes == 1; }));
        Pump(100);
        Watch.stop();
        ui::CloseReports();
        ui::SetExceptionHandler([this](const std::string &Message) { FErrors.push_back(Message); });
        qInfo("%d OpenUri calls: at most %d box(es) at once, largest gap %lld ms", Calls, MaxBoxes,
              MaxGap);
        QCOMPARE(MaxBoxes, 1);
        QVERIFY(!Modal);
        // Qt hands each call to the window's thread as an event of its own
        // and runs a burst of them in one pass (about 0.1 ms each here), so
        // this flood holds the window for a few hundred milliseconds.
        QVERIFY2(MaxGap < 1000 * SanitizerSlowdown, qPrintable(QString::number(MaxGap)));
    }

    // The screen saver is held for a playing video only, on either path a
    // service serves, released when the program ends; its absence changes
    // nothing for the user, and a service that refuses on both paths is
    // noted once in the player's log.
    void screenSaver_data() {
        QTest::addColumn<QString>("Script");
        QTest::addColumn<QString>("Path"); // where the service serves; empty: no service
        QTest::addColumn<int>("Inhibits");
        const QString Video = QString::fromLatin1(VideoScript);
        QTest::newRow("video") << Video << "/org/freedesktop/ScreenSaver" << 1;
        QTest::newRow("video, short path") << Video << "/ScreenSaver" << 1;
        QTest::newRow("audio only")
            << QString::fromLatin1(AudioScript) << "/org/freedesktop/ScreenSaver" << 0;
        QTest::newRow("no screen saver") << Video << QString() << 0;
        QTest::newRow("refused on both paths") << Video << "/elsewhere" << 0;
    }
    void screenSaver() {
        QFETCH(QString, Script);
        QFETCH(QString, Path);
        QFETCH(int, Inhibits);
        const bool Service = !Path.isEmpty();
        if (Service)
            StartScreenSaver(Path);
        auto W = Open(Script.toLatin1().constData());
        Play(*W);
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        // The player's output has been taken in.
        QVERIFY(PumpUntil([&] { return W->F->Player()->HaveAudio(); }));
        if (Inhibits > 0)
            QVERIFY(PumpUntil([&] { return int(FSaver->Inhibits().size()) == Inhibits; }));
        const QString Refused = QStringLiteral("refused to stay away");
        const auto Log = [&] { return W->F->Player()->LogForm()->Text(); };
        if (Path == QLatin1String("/elsewhere"))
            QVERIFY(PumpUntil([&] { return Log().contains(Refused); }));
        Pump(300);
        QCOMPARE(int(Log().count(Refused)), Path == QLatin1String("/elsewhere") ? 1 : 0);
        if (Service)
            QCOMPARE(int(FSaver->Inhibits().size()), Inhibits);
        // The window goes while the medium plays.
        W->F.reset();
        if (Service)
            QVERIFY(FSaver->Held().empty());
    }

    // The real clients of a desktop read what the player says: the
    // player's own volume from the start, the position, the clip's tags;
    // a volume set by a client reaches the player, and Rate 0 pauses.
    void realClients() {
        auto W = Open(TaggedScript);
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        Play(*W);
        TMPlayer &P = *W->F->Player();
        QVERIFY(PumpUntil([&] { return P.Volume() > 90.0 && P.TimePos() >= 7.25; }));
        QCOMPARE(qRound(Playerctl({QStringLiteral("volume")}).toDouble() * 1000), 909);
        const double Pos = Playerctl({QStringLiteral("position")}).toDouble();
        QVERIFY2(Pos >= 7.25 && Pos <= 12.5, qPrintable(QString::number(Pos)));
        QCOMPARE(Playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                            QStringLiteral("{{artist}}|{{album}}|{{title}}|{{xesam:genre}}|"
                                           "{{xesam:trackNumber}}|{{velmora:software}}")}),
                 QStringLiteral("Some Artist|Some Album|Clip Title|Jazz|3|Lavf58.76.100"));
        // The track bar in Volume mode shows the same volume.
        W->F->miVolume->trigger();
        QCOMPARE(W->F->TrackBar()->value(), 91);

        Playerctl({QStringLiteral("volume"), QStringLiteral("0.5")});
        QVERIFY(PumpUntil([&] {
            return W->Dir.StdinLines().contains(QStringLiteral("set_property volume +50.00"));
        }));
        Client(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=") + BusName, ObjectPath,
                QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                QStringLiteral("string:") + PlayerInterface, QStringLiteral("string:Rate"),
                QStringLiteral("variant:double:0.0")});
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Paused"); }));
        QCOMPARE(W->Dir.StdinLines().last(), QStringLiteral("pause"));
        QCOMPARE(Playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    }

    // The play queue over the bus: CanGoNext and CanGoPrevious follow it,
    // and Next and Previous (here from playerctl) move along it.
    void queue() {
        auto W = Open(VideoScript);
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        const auto Can = [&] {
            return QStringLiteral("%1%2").arg(
                Get(PlayerInterface, QStringLiteral("CanGoPrevious")).toBool() ? "p" : "-",
                Get(PlayerInterface, QStringLiteral("CanGoNext")).toBool() ? "n" : "-");
        };
        QCOMPARE(Can(), QStringLiteral("--"));
        const std::string A = W->Media(QStringLiteral("a.avi")),
                          B = W->Media(QStringLiteral("b.avi"));
        const auto Plays = [&](const std::string &Medium) {
            return W->Dir.WaitArgv() && !W->Dir.Argv().empty() &&
                   W->Dir.Argv().back() == QByteArray(Medium.c_str());
        };
        W->F->WMDropFiles({A, B});
        QVERIFY(Plays(A));
        QVERIFY(PumpUntil([&] { return W->Panel.CanGo.endsWith(QStringLiteral("-n")); }));
        QCOMPARE(Can(), QStringLiteral("-n"));
        W->Dir.ClearRecords();
        Playerctl({QStringLiteral("next")});
        QVERIFY(Plays(B));
        QVERIFY(PumpUntil([&] { return W->Panel.CanGo.endsWith(QStringLiteral("p-")); }));
        QCOMPARE(Can(), QStringLiteral("p-"));
        // At the end of the queue Next does nothing.
        Call(PlayerInterface, QStringLiteral("Next"));
        Pump(150);
        QVERIFY(W->F->Player()->Active());
        QCOMPARE(W->F->Queue().Current(), std::size_t(1));
        W->Dir.ClearRecords();
        Playerctl({QStringLiteral("previous")});
        QVERIFY(Plays(A));
        QVERIFY(PumpUntil([&] { return W->Panel.CanGo.endsWith(QStringLiteral("-n")); }));
    }

    // Each interface tells the changes of its own properties: what a panel
    // hears comes on the interface that the object's description lists the
    // property under, and each property that changes is heard there.
    void propertiesOnTheirInterface() {
        auto W = Open((QByteArray(TaggedScript) + "answer speed 2.000000\n").constData());
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        const QDBusMessage Description = Call(QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                              QStringLiteral("Introspect"));
        QCOMPARE(Description.type(), QDBusMessage::ReplyMessage);
        QMap<QString, QSet<QString>> Own; // each interface: its properties
        QXmlStreamReader Xml(Description.arguments().value(0).toString());
        QString Interface;
        while (!Xml.atEnd()) {
            if (Xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString Name = Xml.attributes().value(QStringLiteral("name")).toString();
            if (Xml.name() == QLatin1String("interface"))
                Interface = Name;
            else if (Xml.name() == QLatin1String("property"))
                Own[Interface].insert(Name);
        }
        QVERIFY2(!Xml.hasError(), qPrintable(Xml.errorString()));
        QVERIFY(Own.value(RootInterface).contains(QStringLiteral("Identity")));
        QVERIFY(Own.value(PlayerInterface).contains(QStringLiteral("PlaybackStatus")));

        // A run that changes every property a panel follows: two media in
        // the queue, the player's own volume, a faster speed, the next
        // medium.
        TMPlayer &P = *W->F->Player();
        W->F->WMDropFiles({W->Media(QStringLiteral("a.avi")), W->Media(QStringLiteral("b.avi"))});
        QVERIFY(PumpUntil([&] { return P.Volume() > 90.0 && P.HaveVideo(); }));
        W->F->DoSpeedInc(nullptr);
        QVERIFY(PumpUntil([&] { return P.Speed() == 2.0; }));
        const long First = P.ProcessId();
        Playerctl({QStringLiteral("next")});
        QVERIFY(PumpUntil([&] { return P.Active() && P.ProcessId() != First; }));

        for (const char *Changing : {"PlaybackStatus", "Metadata", "Rate", "Volume", "CanPlay",
                                     "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious"}) {
            const QString Property = QLatin1String(Changing);
            QVERIFY2(Own.value(PlayerInterface).contains(Property), Changing);
            QVERIFY2(
                PumpUntil([&] { return W->Panel.Told.value(PlayerInterface).contains(Property); }),
                Changing);
        }
        for (auto Heard = W->Panel.Told.cbegin(); Heard != W->Panel.Told.cend(); ++Heard)
            for (const QString &Property : Heard.value())
                QVERIFY2(Own.value(Heard.key()).contains(Property),
                         qPrintable(Property + QStringLiteral(" told on ") + Heard.key()));
    }

    // A stream: its title shows decoded, on the bus and in the window's
    // title; the player says it cannot seek, and a bus Seek does nothing.
    void stream() {
        auto W = Open("print ID_VIDEO_ID=0\n"
                      "print ID_SEEKABLE=0\n"
                      "print Starting playback...\n"
                      "time 3.0\n");
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        W->F->WMDropFiles({"http://127.0.0.1:9/v/%C3%A9t%C3%A9%20clip.avi?k=a/b"});
        QVERIFY(W->Dir.WaitArgv());
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        QVERIFY(
            PumpUntil([&] { return !Get(PlayerInterface, QStringLiteral("CanSeek")).toBool(); }));
        const QString Title = QString::fromUtf8("\xc3\xa9t\xc3\xa9 clip.avi");
        QCOMPARE(Playerctl({QStringLiteral("metadata"), QStringLiteral("title")}), Title);
        W->F->ActionManager->UpdateActions();
        QTRY_COMPARE(W->F->windowHandle()->title(), QStringLiteral("Velmora [%1]").arg(Title));
        QCOMPARE(
            SentByCall(*W, QStringLiteral("Seek"), {QVariant::fromValue(qlonglong(5000000))}, 0),
            QStringList());
        QVERIFY(W->Panel.Seeks.isEmpty());
    }

    // Seeked, as a panel's bus monitor sees it: nothing for a pause and a
    // resume, one signal with the new position for a seek, at once after
    // the player's answer; and the end of the medium for a seek past it.
    void seeked() {
        auto W = Open(TaggedScript);
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        QProcess Monitor;
        QString Seen;
        connect(&Monitor, &QProcess::readyReadStandardOutput,
                [&] { Seen += QString::fromUtf8(Monitor.readAllStandardOutput()); });
        Monitor.start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("--session"),
             QStringLiteral("type='signal',interface='%1',member='Seeked'").arg(PlayerInterface)});
        QVERIFY(Monitor.waitForStarted());
        QVERIFY(PumpUntil([&] { return Seen.contains(QStringLiteral("NameLost")); }));

        Play(*W);
        TMPlayer &P = *W->F->Player();
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        W->F->ctnPause->trigger();
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Paused"); }));
        W->F->ctnPause->trigger();
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        // Long enough for the position answers of three polls to arrive.
        QSignalSpy Ticks(P.PollTimer(), &QTimer::timeout);
        QVERIFY(PumpUntil([&] { return Ticks.size() >= 3; }, 6000));

        const QVariant Track =
            qdbus_cast<QVariantMap>(Get(PlayerInterface, QStringLiteral("Metadata")))
                .value(QStringLiteral("mpris:trackid"));
        const int Before = W->Dir.StdinLines().size();
        QElapsedTimer Clock;
        Clock.start();
        Call(PlayerInterface, QStringLiteral("SetPosition"),
             {Track, QVariant::fromValue(qlonglong(7300000))});
        QVERIFY(PumpUntil([&] { return !W->Panel.Seeks.isEmpty(); }));
        const qint64 Ms = Clock.elapsed();
        qInfo("Seeked reached the panel %lld ms after the SetPosition call", Ms);
        // The poll's next answer would have come up to a poll later.
        QVERIFY2(Ms < TMPlayer::PollMs * 9 / 10, qPrintable(QString::number(Ms)));
        QVERIFY(W->Dir.StdinLines().mid(Before).join(' ').contains(QStringLiteral("seek ")));
        QCOMPARE(W->Panel.Seeks, QList<qlonglong>{7300000});
        QVERIFY(PumpUntil([&] { return Seen.contains(QStringLiteral("int64 7300000")); }));
        QCOMPARE(Seen.count(QStringLiteral("member=Seeked")), 1);
        Monitor.terminate();
        Monitor.waitForFinished();
    }

    void seekPastTheEnd() {
        auto W = Open("print ID_VIDEO_ID=0\n"
                      "print ID_LENGTH=12.50\n"
                      "print Starting playback...\n"
                      "waitfor seek +60.00\n"
                      "print ID_EXIT=EOF\n"
                      "exit 0\n");
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        Play(*W);
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        QVERIFY(PumpUntil([&] { return W->F->Player()->MediaLength() > 0; }));
        W->F->ActionManager->UpdateAction(W->F->ctnForward60);
        W->F->ctnForward60->trigger();
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Stopped"); }));
        QVERIFY(PumpUntil([&] { return !W->Panel.Seeks.isEmpty(); }));
        QCOMPARE(W->Panel.Seeks, QList<qlonglong>{12500000});
    }

    // Debian's xssproxy serves the screen saver on /ScreenSaver only. It is
    // told while a video plays, whether it was there first, came later or
    // came back, and released when the video stops.
    void xssproxy_data() {
        QTest::addColumn<int>("Start"); // 0: before playback, 1: while playing, 2: again
        QTest::newRow("before playback") << 0;
        QTest::newRow("while playing") << 1;
        QTest::newRow("restarted while playing") << 2;
    }
    void xssproxy() {
        QFETCH(int, Start);
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "xssproxy needs an X display");
        const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
        std::unique_ptr<QProcess> Saver;
        QString Said;
        const auto Run = [&] {
            Said.clear();
            Saver = std::make_unique<QProcess>();
            Saver->setProcessChannelMode(QProcess::MergedChannels);
            QProcess *S = Saver.get();
            connect(S, &QProcess::readyRead,
                    [S, &Said] { Said += QString::fromUtf8(S->readAll()); });
            // Line by line: its messages are how it tells what it did.
            S->start(QStringLiteral("stdbuf"),
                     {QStringLiteral("-oL"), QStringLiteral("xssproxy"), QStringLiteral("-v")});
            QVERIFY(S->waitForStarted());
            QVERIFY(PumpUntil([&] { return NameOnBus(Service); }));
        };
        const auto Inhibited = [&] {
            return PumpUntil([&] {
                return Said.contains(QStringLiteral("name='Velmora' reason='Playing a video'")) &&
                       Said.contains(QStringLiteral("Disabling screensaver"));
            });
        };
        if (Start == 0)
            Run();
        auto W = Open(VideoScript);
        QVERIFY(PumpUntil([&] { return NameOnBus(BusName); }));
        Play(*W);
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Playing"); }));
        if (Start > 0)
            Run();
        QVERIFY2(Inhibited(), qPrintable(Said));
        if (Start == 2) {
            Saver->terminate();
            QVERIFY(PumpUntil([&] { return Saver->state() == QProcess::NotRunning; }));
            QVERIFY(PumpUntil([&] { return !NameOnBus(Service); }));
            Run();
            QVERIFY2(Inhibited(), qPrintable(Said));
        }
        W->F->ctnStop->trigger();
        QVERIFY(PumpUntil([&] { return Status() == QStringLiteral("Stopped"); }));
        QVERIFY2(PumpUntil([&] {
                     return Said.contains(QStringLiteral("Uninhibit request")) &&
                            Said.contains(QStringLiteral("Enabling screensaver"));
                 }),
                 qPrintable(Said));
        QCOMPARE(Said.count(QStringLiteral("Inhibit request app")), 1);
        Saver->terminate();
        QVERIFY(PumpUntil([&] { return Saver->state() == QProcess::NotRunning; }));
    }

    // The position the bus tells is the picture's own time at any moment, at
    // speed 1 and 2; a resume moves the picture at once, by key and by the
    // bus; a seek to a time shows that time.
    void realPlayerClock() {
        if (!RealPlayerHere())
            QSKIP("the real player draws on an X display (test_desktop_player)");
        auto W = OpenReal();
        QVERIFY(W);
        TfrmMain &F = *W->F;
        for (const double Speed : {1.0, 2.0}) {
            if (Speed != 1.0) {
                F.DoSpeedInc(nullptr);
                QVERIFY(PumpUntil([&] { return W->P().Speed() == Speed; }));
            }
            double Worst = 0.0;
            // Moments spread over two polls, at different points between them.
            for (int Moment = 0; Moment < 6; ++Moment) {
                Pump(TMPlayer::PollMs / 3 + 37 * Moment);
                const double Error = PositionError(*W);
                if (std::abs(Error) > std::abs(Worst))
                    Worst = Error;
            }
            qInfo("speed %.0f: the bus's position at most %+.3f s from the picture's time", Speed,
                  Worst);
            QVERIFY2(std::abs(Worst) <= 0.1, qPrintable(QString::number(Worst)));
        }
        F.DoSpeedDef(nullptr);
        QVERIFY(PumpUntil([&] { return W->P().Speed() == 1.0; }));

        // A resume moves the picture within a few frames, by key and by the bus.
        const auto ResumeMs = [&](const std::function<void()> &Pause,
                                  const std::function<void()> &Resume) -> qint64 {
            Pause();
            if (!PumpUntil([&] { return W->P().Paused(); }))
                return -1;
            const int Still = W->StillFrame();
            if (Still < 0)
                return -2;
            // Just after a poll: a resume that waited for the next one would
            // stand still for most of a second.
            QSignalSpy Ticks(W->P().PollTimer(), &QTimer::timeout);
            if (!PumpUntil([&] { return !Ticks.isEmpty(); }, 3 * TMPlayer::PollMs, 1))
                return -3;
            QElapsedTimer Clock;
            Clock.start();
            Resume();
            if (!PumpUntil(
                    [&] {
                        const int Now = W->Frame();
                        return Now >= 0 && Now != Still;
                    },
                    3000, 1))
                return -4;
            const qint64 Moved = Clock.elapsed();
            // And it goes on: eight frames on well before the next poll.
            if (!PumpUntil([&] { return W->Frame() >= Still + 8; }, TMPlayer::PollMs * 6 / 10, 5))
                return -5;
            return Moved;
        };
        const auto CtrlP = [&] { QTest::keyClick(&F, Qt::Key_P, Qt::ControlModifier); };
        const qint64 ByKey = ResumeMs(CtrlP, CtrlP);
        const qint64 ByBus = ResumeMs([&] { Call(PlayerInterface, QStringLiteral("Pause")); },
                                      [&] { Call(PlayerInterface, QStringLiteral("Play")); });
        const auto Told = [](qint64 Ms) {
            switch (Ms) {
            case -1:
                return QStringLiteral("it did not pause");
            case -2:
                return QStringLiteral("the paused picture did not stand still");
            case -3:
                return QStringLiteral("no poll came");
            case -4:
                return QStringLiteral("the picture did not move after the resume");
            case -5:
                return QStringLiteral("the picture moved a frame and stood still again");
            default:
                return QStringLiteral("it moved %1 ms after the resume").arg(Ms);
            }
        };
        qInfo("by Ctrl+P: %s; by the bus's Play: %s", qPrintable(Told(ByKey)),
              qPrintable(Told(ByBus)));
        QVERIFY2(ByKey >= 0 && ByKey <= 150 * SanitizerSlowdown, qPrintable(Told(ByKey)));
        QVERIFY2(ByBus >= 0 && ByBus <= 150 * SanitizerSlowdown, qPrintable(Told(ByBus)));
        // Resumed, the position is the picture's time again.
        Pump(TMPlayer::PollMs / 2);
        const double AfterResume = PositionError(*W);
        QVERIFY2(std::abs(AfterResume) <= 0.1, qPrintable(QString::number(AfterResume)));

        // SetPosition to second 100 shows second 100.
        const QVariant Track =
            qdbus_cast<QVariantMap>(Get(PlayerInterface, QStringLiteral("Metadata")))
                .value(QStringLiteral("mpris:trackid"));
        Call(PlayerInterface, QStringLiteral("SetPosition"),
             {Track, QVariant::fromValue(qlonglong(100000000))});
        QVERIFY(PumpUntil([&] { return !W->Panel.Seeks.isEmpty(); }));
        int Landed = -1;
        QVERIFY(PumpUntil([&] { return (Landed = W->Frame()) >= 0; }));
        const double Shown = static_cast<double>(Landed) / ClockFps;
        qInfo("SetPosition(100 s): the picture shows %.2f s, Seeked told %.2f s", Shown,
              W->Panel.Seeks.front() / 1.0e6);
        QVERIFY2(Shown >= 100.0 && Shown < 100.4, qPrintable(QString::number(Shown)));
        QVERIFY2(std::abs(W->Panel.Seeks.front() / 1.0e6 - 100.0) <= 0.1,
                 qPrintable(QString::number(W->Panel.Seeks.front())));
    }

    // An extra parameter that chooses the start has its way: the player's
    // own first commands do not seek back to 0.
    void realPlayerStartsAtTheChapterAsked() {
        if (!RealPlayerHere())
            QSKIP("the real player draws on an X display (test_desktop_player)");
        auto W = OpenReal(QStringLiteral("-chapter 2"));
        QVERIFY(W);
        const double Shown = static_cast<double>(W->Frame()) / ClockFps;
        qInfo("with -chapter 2 the picture shows %.2f s", Shown);
        QVERIFY2(Shown >= 40.0 && Shown < 43.0, qPrintable(QString::number(Shown)));
    }

    // Under Debian's xssproxy, with an X screen saver that comes after two
    // seconds: it stays away while the video plays, and comes in a pause
    // (the player holds it off by itself no more).
    void realPlayerScreenSaver() {
        if (!RealPlayerHere())
            QSKIP("the real player draws on an X display (test_desktop_player)");
        const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
        QProcess Saver;
        QString Said;
        Saver.setProcessChannelMode(QProcess::MergedChannels);
        connect(&Saver, &QProcess::readyRead, [&] { Said += QString::fromUtf8(Saver.readAll()); });
        Saver.start(QStringLiteral("stdbuf"),
                    {QStringLiteral("-oL"), QStringLiteral("xssproxy"), QStringLiteral("-v")});
        QVERIFY(Saver.waitForStarted());
        QVERIFY(PumpUntil([&] { return NameOnBus(Service); }));
        TXScreenSaver X;
        QVERIFY(X.Connected());
        struct TStop {
            QProcess &Saver;
            ~TStop() {
                Saver.terminate();
                Saver.waitForFinished(5000);
            }
        } Stop{Saver};

        auto W = OpenReal();
        QVERIFY(W);
        QVERIFY2(PumpUntil([&] { return Said.contains(QStringLiteral("Disabling screensaver")); }),
                 qPrintable(Said));
        X.SetTimeout(2);
        // Playing: twice the saver's time, and it has not come.
        QVERIFY(!PumpUntil([&] { return X.On(); }, 4000, 50));
        // Paused: it comes.
        W->F->DoPause(nullptr);
        QVERIFY2(PumpUntil([&] { return Said.contains(QStringLiteral("Enabling screensaver")); }),
                 qPrintable(Said));
        QVERIFY2(PumpUntil([&] { return X.On(); }, 8000, 50), qPrintable(Said));
        // Playing again: the screen saver is held off again.
        W->F->DoPlay(nullptr);
        QVERIFY2(
            PumpUntil([&] { return Said.count(QStringLiteral("Disabling screensaver")) == 2; }),
            qPrintable(Said));
    }
};

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
