// SPDX-License-Identifier: GPL-2.0-or-later
// The user's journeys: the real main window, driven through its own menus,
// keys, tool bar, track bar, drops, file dialog and input box, with Debian's
// mplayer as the child, on an X display (Xvfb).
//
// With VELMORA_JOURNEY_SHOTS naming a folder, every journey leaves a grab of
// the screen there (journey-N.png).
#include "mainwindow/mainfrm.h"

#include "platform/sysdirs.h"
#include "startup/windowsize.h"
#include "tests/testutil.h"
#include "tests/testutil/waits.h"
#include "tests/testutil/whenmodal.h"
#include "ui/errorreport.h"
#include "windows/logfrm.h"
#include "windows/propfrm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolBar>
#include <QWindow>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

const QString Sample = QStringLiteral(VELMORA_FIXTURES "/sample.mp4");
const QString AudioOnly = QStringLiteral(VELMORA_FIXTURES "/audio.ogg");

// Waits that count in the player's polls (TMPlayer::PollMs): the answer to
// the position query sent with a pause arrives within this time; no tick
// moves a paused position over this one; the estimate follows the answers
// again after this one.
constexpr int PauseAnswerMs = TMPlayer::PollMs * 9 / 5;
constexpr int StillMs = TMPlayer::PollMs * 3 / 2;
constexpr int StillShortMs = TMPlayer::PollMs * 6 / 5;
constexpr int ResyncMs = TMPlayer::PollMs * 11 / 5;

// Runs the event loop until Pred holds. The loop really waits between
// events, so the window's idle-time command update runs as it does for a
// user.
bool Until(const std::function<bool()> &Pred, int TimeoutMs = 10000) {
    return PumpUntil(Pred, TimeoutMs, 20);
}

// A press and release of Button at Pos of W, through W's window as the
// window system delivers them (so a right click also asks for the context
// menu, and an open popup sees the click first).
void ClickAt(QWidget *W, QPoint Pos, Qt::MouseButton Button = Qt::LeftButton) {
    QWindow *Window = W->window()->windowHandle();
    const QPoint At = Window->mapFromGlobal(W->mapToGlobal(Pos));
    QTest::mouseMove(Window, At);
    QTest::mouseClick(Window, Button, Qt::NoModifier, At);
}

// The item of a bar control (menu, menu bar, tool bar) that shows Source.
QAction *BarItem(const QWidget *Bar, const QAction *Source) {
    for (QAction *A : Bar->actions())
        if (TActionManager::SourceAction(A) == Source)
            return A;
    return nullptr;
}

QAction *ItemNamed(const QWidget *Bar, const QString &Caption) {
    for (QAction *A : Bar->actions())
        if (A->text() == Caption)
            return A;
    return nullptr;
}

// Gives W's window the focus and waits until it is the active window. weston
// takes no activation request from an X client; there the X server gives
// the focus as a click would, once the window is on the screen.
bool ActivateWindow(QWidget *W) {
    W->activateWindow();
    const auto Active = [W] { return QApplication::activeWindow() == W; };
    if (qEnvironmentVariableIsSet("VELMORA_XWAYLAND"))
        for (int Try = 0; Try < 10 && !Active(); ++Try) {
            QProcess::execute(QStringLiteral("xdotool"),
                              {QStringLiteral("windowfocus"), QString::number(W->winId())});
            PumpUntil(Active, 300, 20);
        }
    return PumpUntil(Active, 3000, 20);
}

// Opens a menu of the menu bar by a click, then the submenus of Path, and
// clicks the item of Source. Empty when done, else what went wrong.
QString ChooseFromMenu(TfrmMain &F, const QStringList &Path, const QAction *Source) {
    if (qEnvironmentVariableIsSet("VELMORA_XWAYLAND") && !ActivateWindow(&F))
        return QStringLiteral("the window did not take the focus");
    QWidget *Bar = F.ActionMainMenuBar;
    QAction *Top = ItemNamed(Bar, Path.value(0));
    if (Top == nullptr || Top->menu() == nullptr)
        return QStringLiteral("no menu %1").arg(Path.value(0));
    ClickAt(Bar, F.ActionMainMenuBar->actionGeometry(Top).center());
    QMenu *Menu = Top->menu();
    if (!Until([&] { return Menu->isVisible(); }, 3000))
        return QStringLiteral("menu %1 did not open").arg(Path.value(0));
    for (qsizetype I = 1; I < Path.size(); ++I) {
        QAction *Sub = ItemNamed(Menu, Path[I]);
        if (Sub == nullptr || Sub->menu() == nullptr)
            return QStringLiteral("no submenu %1").arg(Path[I]);
        ClickAt(Menu, Menu->actionGeometry(Sub).center());
        Menu = Sub->menu();
        if (!Until([&] { return Menu->isVisible(); }, 3000))
            return QStringLiteral("submenu %1 did not open").arg(Path[I]);
    }
    QAction *Item = BarItem(Menu, Source);
    if (Item == nullptr || !Item->isVisible())
        return QStringLiteral("no item for %1").arg(Source->objectName());
    if (!Item->isEnabled())
        return QStringLiteral("item %1 is disabled").arg(Item->text());
    ClickAt(Menu, Menu->actionGeometry(Item).center());
    if (!Until([&] { return !Menu->isVisible() && QApplication::activePopupWidget() == nullptr; },
               3000))
        return QStringLiteral("menu still open after %1").arg(Item->text());
    return QString();
}

// Opens the track bar's popup by a right click and clicks Item.
QString ChooseTrackMode(TfrmMain &F, QAction *Item) {
    TMZTrackBar *Bar = F.TrackBar();
    ClickAt(Bar, Bar->rect().center(), Qt::RightButton);
    QMenu *Popup = F.pppTrackBar;
    if (!Until([&] { return Popup->isVisible(); }, 3000))
        return QStringLiteral("the popup did not open");
    ClickAt(Popup, Popup->actionGeometry(Item).center());
    if (!Until([&] { return !Popup->isVisible(); }, 3000))
        return QStringLiteral("the popup stayed open");
    return QString();
}

// Area of an X window (its own coordinates), inferiors included, as the X
// server has it.
QImage GrabWindow(WId Window, const QRect &Area) {
    const auto *X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *C = X11 ? X11->connection() : nullptr;
    if (C == nullptr)
        return QImage();
    xcb_get_image_reply_t *Reply = xcb_get_image_reply(
        C,
        xcb_get_image(C, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(Window),
                      static_cast<int16_t>(Area.x()), static_cast<int16_t>(Area.y()),
                      static_cast<uint16_t>(Area.width()), static_cast<uint16_t>(Area.height()),
                      ~0u),
        nullptr);
    QImage Image;
    if (Reply && Reply->depth == 24 &&
        xcb_get_image_data_length(Reply) >= Area.width() * Area.height() * 4)
        Image = QImage(xcb_get_image_data(Reply), Area.width(), Area.height(), Area.width() * 4,
                       QImage::Format_RGB32)
                    .copy();
    std::free(Reply);
    return Image;
}

// Grabs Area of the screen as the user sees it (the player's picture
// included).
QImage GrabScreen(const QRect &Area) {
    // XWayland (tests/with_weston.sh) has no picture of its root window; there
    // the top-level window that holds Area is read from the X server.
    if (qEnvironmentVariableIsSet("VELMORA_XWAYLAND"))
        for (QWidget *W : QApplication::topLevelWidgets()) {
            const QRect Inside(W->mapFromGlobal(Area.topLeft()), Area.size());
            if (W->isVisible() && W->rect().contains(Inside))
                return GrabWindow(W->winId(), Inside);
        }
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height())
        .toImage();
}

// Share of sampled pixels that show a picture: neither the player panel's
// own colour (0x101010) nor black.
double PictureShare(const QImage &Image) {
    int Picture = 0, Total = 0;
    for (int Y = 2; Y < Image.height(); Y += 6)
        for (int X = 2; X < Image.width(); X += 6, ++Total) {
            const QRgb P = Image.pixel(X, Y) & 0xFFFFFF;
            if (P != 0x101010 && P != 0)
                ++Picture;
        }
    return Total == 0 ? 0.0 : static_cast<double>(Picture) / Total;
}

QRect GlobalRect(const QWidget *W) {
    return QRect(W->mapToGlobal(QPoint(0, 0)), W->size());
}

// Saves the screen's Area as Name.png in the folder VELMORA_JOURNEY_SHOTS.
// The child draws a frame in slices, so of a few grabs the one that shows
// the most picture is kept.
bool Shot(const QString &Name, const QRect &Area) {
    const QString Folder = qEnvironmentVariable("VELMORA_JOURNEY_SHOTS");
    if (Folder.isEmpty())
        return true;
    QDir().mkpath(Folder);
    QImage Best = GrabScreen(Area);
    for (int Try = 0; Try < 8; ++Try) {
        Pump(60);
        QImage Next = GrabScreen(Area);
        if (PictureShare(Next) > PictureShare(Best))
            Best = std::move(Next);
    }
    return Best.save(QDir(Folder).filePath(Name + QStringLiteral(".png")));
}

// A sine tone as a WAV file, 8 kHz 16-bit mono: long enough for a jump of
// ten seconds, and, read through libavformat ("-demuxer lavf"), it can be
// sought to any point. (The clip cannot: its only key frame is its first, so
// every seek in it lands at the start.)
bool WriteTone(const QString &Path, int Seconds) {
    const double Pi = 3.14159265358979323846;
    const std::uint32_t Rate = 8000;
    const std::uint32_t Samples = Rate * static_cast<std::uint32_t>(Seconds);
    QByteArray Data;
    const auto Put = [&Data](std::uint32_t V, int Bytes) {
        for (int I = 0; I < Bytes; ++I)
            Data.append(static_cast<char>((V >> (8 * I)) & 0xFF));
    };
    Data.append("RIFF");
    Put(36 + Samples * 2, 4);
    Data.append("WAVEfmt ");
    Put(16, 4);
    Put(1, 2); // PCM
    Put(1, 2); // mono
    Put(Rate, 4);
    Put(Rate * 2, 4);
    Put(2, 2);
    Put(16, 2);
    Data.append("data");
    Put(Samples * 2, 4);
    for (std::uint32_t I = 0; I < Samples; ++I)
        Put(static_cast<std::uint16_t>(
                static_cast<std::int16_t>(6000.0 * std::sin(2.0 * Pi * 440.0 * I / Rate))),
            2);
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Data) == Data.size();
}

// What the X server itself holds of a window (asked with xwininfo, so
// nothing of Qt's own idea of it): its parent and its area on the screen.
struct TXWindow {
    WId Parent = 0;
    QRect Area;
    QString Text() const {
        return QStringLiteral("X parent 0x%1, area %2,%3 %4x%5")
            .arg(Parent, 0, 16)
            .arg(Area.x())
            .arg(Area.y())
            .arg(Area.width())
            .arg(Area.height());
    }
};

TXWindow XWindow(WId Id) {
    TXWindow R;
    QProcess Info;
    Info.start(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-stats"),
                                            QStringLiteral("-id"), QString::number(Id)});
    if (!Info.waitForFinished(5000) || Info.exitCode() != 0)
        return R;
    int X = 0, Y = 0, W = 0, H = 0;
    for (const QString &Line : QString::fromLocal8Bit(Info.readAllStandardOutput()).split('\n')) {
        const QString T = Line.trimmed();
        const auto Value = [&T](const char *Key) {
            return T.mid(static_cast<int>(std::strlen(Key))).trimmed().section(' ', 0, 0);
        };
        if (T.startsWith(QLatin1String("Parent window id:")))
            R.Parent = Value("Parent window id:").toULongLong(nullptr, 0);
        else if (T.startsWith(QLatin1String("Absolute upper-left X:")))
            X = Value("Absolute upper-left X:").toInt();
        else if (T.startsWith(QLatin1String("Absolute upper-left Y:")))
            Y = Value("Absolute upper-left Y:").toInt();
        else if (T.startsWith(QLatin1String("Width:")))
            W = Value("Width:").toInt();
        else if (T.startsWith(QLatin1String("Height:")))
            H = Value("Height:").toInt();
    }
    R.Area = QRect(X, Y, W, H);
    return R;
}

// Types Keys (xdotool's names, such as ctrl+p) on the X server, to whatever
// window has the keyboard focus there, as a person's keyboard does.
bool XKeys(const QString &Keys) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), Keys}) == 0;
}

// Serves the files of one folder over HTTP/1.0 on 127.0.0.1, from the test's
// own event loop, for as long as it lives.
class THttpFileServer : public QTcpServer {
public:
    explicit THttpFileServer(const QString &Folder) : FFolder(Folder) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *Socket = nextPendingConnection()) {
                connect(Socket, &QTcpSocket::disconnected, Socket, &QObject::deleteLater);
                connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket] { Answer(Socket); });
            }
        });
    }
    QString Url(const QString &Name) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(Name);
    }
    int Requests = 0;
    // Each answer sends this many bytes of the body, then nothing for
    // StallMs, then the rest (a stream whose source stops for a while).
    qint64 StallAfter = -1;
    int StallMs = 0;

private:
    void Answer(QTcpSocket *Socket) {
        QByteArray &Request = FRequests[Socket];
        Request += Socket->readAll();
        if (!Request.contains("\r\n\r\n"))
            return;
        ++Requests;
        const QByteArray Path = Request.split(' ').value(1);
        QFile File(QDir(FFolder).filePath(QString::fromUtf8(Path.mid(1))));
        if (Path.contains("..") || !File.open(QIODevice::ReadOnly)) {
            Socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        } else {
            const QByteArray Body = File.readAll();
            const QByteArray Head =
                "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                QByteArray::number(Body.size()) + "\r\n\r\n";
            if (StallAfter >= 0 && StallAfter < Body.size()) {
                FRequests.remove(Socket);
                Socket->write(Head + Body.left(StallAfter));
                QTimer::singleShot(StallMs, Socket, [Socket, Rest = Body.mid(StallAfter)] {
                    Socket->write(Rest);
                    Socket->disconnectFromHost();
                });
                return;
            }
            Socket->write(Head + Body);
        }
        FRequests.remove(Socket);
        Socket->disconnectFromHost();
    }
    QString FFolder;
    QHash<QTcpSocket *, QByteArray> FRequests;
};

// The processes of a process group (zombies left out).
QList<long> GroupMembers(long Group) {
    QList<long> Members;
    DIR *Proc = ::opendir("/proc");
    if (Proc == nullptr)
        return Members;
    while (const dirent *Entry = ::readdir(Proc)) {
        const long Pid = std::strtol(Entry->d_name, nullptr, 10);
        if (Pid <= 0)
            continue;
        QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
        if (!Stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp ...: the name may hold blanks.
        const QByteArray Text = Stat.readAll();
        const QList<QByteArray> After = Text.mid(Text.lastIndexOf(')') + 2).split(' ');
        if (After.size() > 2 && After[0] != "Z" && After[2].toLong() == Group)
            Members << Pid;
    }
    ::closedir(Proc);
    return Members;
}

// One main window for one journey.
struct TJourney {
    std::unique_ptr<TfrmMain> F;

    explicit TJourney(const QString &Argument = QString()) {
        F = std::make_unique<TfrmMain>(QFile::encodeName(Argument).toStdString());
        // The next medium goes to a spare player, as in the program.
        F->Player()->SetSparePlayer(true);
    }
    ~TJourney() {
        if (F)
            StopAndWait(P());
    }
    TMPlayer &P() const { return *F->Player(); }

    bool Show() {
        F->show();
        // Under a window manager the window is exposed before its first
        // idle update has enabled any command; a person cannot click that
        // fast.
        return QTest::qWaitForWindowExposed(F.get()) && Activate() &&
               Until([this] { return F->ctnFileOpen->isEnabled(); }, 3000);
    }
    // Gives the main window the keyboard, as a click on it would.
    bool Activate() { return ActivateWindow(F.get()); }
    bool Idle() const {
        return !P().Active() && F->windowTitle() == QLatin1String("Velmora") &&
               !F->TrackBar()->isEnabled() && F->TrackBar()->value() == 0 &&
               F->Label1->text() == QLatin1String("Drag and drop a file to play");
    }
    QString State() const {
        return QStringLiteral("active %1, caption '%2', track bar %3 at %4, label '%5'")
            .arg(P().Active())
            .arg(F->windowTitle())
            .arg(F->TrackBar()->isEnabled() ? "enabled" : "disabled")
            .arg(F->TrackBar()->value())
            .arg(F->Label1->text());
    }
    QString Log() const { return P().LogForm()->Text(); }

    // Types Params into the Options input box (Options > Params).
    QString SetOptions(const QString &Params) {
        auto Seen = std::make_shared<QString>();
        WhenModal<QInputDialog>([Params, Seen](QInputDialog *D) {
            *Seen = D->windowTitle() + QLatin1Char('|') + D->labelText();
            D->setTextValue(Params);
            D->accept();
        });
        const QString Error = ChooseFromMenu(*F, {QStringLiteral("&Options")}, F->ctnParams);
        if (!Error.isEmpty())
            return Error;
        if (*Seen != QLatin1String("Options|aditional params"))
            return QStringLiteral("input box '%1'").arg(*Seen);
        if (P().Params() != Params.toStdString())
            return QStringLiteral("params '%1'").arg(QString::fromStdString(P().Params()));
        return QString();
    }
    // Chooses Path in the File open dialog (File > Open file).
    QString OpenFile(const QString &Path) {
        WhenModal<QFileDialog>([Path](QFileDialog *D) {
            // Typed in, as the list of a folder still loading may lag behind.
            if (auto *Edit = D->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                Edit->setText(Path);
            else
                D->selectFile(Path);
            static_cast<QDialog *>(D)->accept();
        });
        return ChooseFromMenu(*F, {QStringLiteral("&File")}, F->ctnFileOpen);
    }
    // Drops Path on the window as a file manager does: text/uri-list.
    bool Drop(const QString &Path) { return Drop(QUrl::fromLocalFile(Path)); }
    bool Drop(const QUrl &Url) {
        QMimeData Data;
        Data.setUrls({Url});
        if (!Data.hasFormat(QStringLiteral("text/uri-list")))
            return false;
        const QPoint At = F->rect().center();
        QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(F.get(), &Enter);
        if (!Enter.isAccepted())
            return false;
        QDropEvent DropEvent(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(F.get(), &DropEvent);
        // The drop is handled once its handler has returned.
        QCoreApplication::processEvents();
        return true;
    }
    // Clicks the lower tool bar's button for Source.
    bool ClickToolButton(const QAction *Source) {
        QAction *Item = BarItem(F->ActionToolLowBar, Source);
        QWidget *Button = Item ? F->ActionToolLowBar->widgetForAction(Item) : nullptr;
        if (Button == nullptr || !Button->isEnabled())
            return false;
        ClickAt(Button, Button->rect().center());
        return true;
    }
    // Waits until the child has started to play the medium.
    bool Playing() {
        return Until([this] {
            return P().Active() && P().MediaProps()->IndexOf("LENGTH") >= 0 && P().TimePos() > 0.3;
        });
    }
    bool FitsClip() const { return F->pnl->size() == QSize(640, 360); }
    // The X window named by -wid on the latest command line.
    WId VideoWindow() const {
        const QString Text = Log();
        const qsizetype At = Text.lastIndexOf(QStringLiteral(" -wid "));
        return At < 0 ? 0 : Text.mid(At + 6).section(QLatin1Char(' '), 0, 0).toULongLong();
    }
    QRect Screen() const { return QGuiApplication::primaryScreen()->geometry(); }
    // Where the player's window lies in full screen for a video of that size:
    // the largest place of its shape, centred.
    QRect PictureOnScreen(QSize Video) const {
        return TMPlayer::PictureRect(Screen().size(), Video.width(), Video.height())
            .translated(Screen().topLeft());
    }
    // The clip shows on the screen, at least at its own size (a player
    // configured to draw with x11 without -zoom leaves it at that size; the
    // launcher's -zoom, or a scaling output, makes it fill its place).
    bool ScreenShowsClip(QSize Clip = QSize(640, 360)) const {
        // Under XWayland Qt's idea of where the window is can be off: there
        // the panel, which covers the screen in full screen, is grabbed.
        const QRect S =
            qEnvironmentVariableIsSet("VELMORA_XWAYLAND") ? GlobalRect(F->pnl) : Screen();
        return PictureShare(GrabScreen(S)) * S.width() * S.height() >
               0.6 * Clip.width() * Clip.height();
    }
    bool ShowsPicture(const QWidget *W) const {
        return PictureShare(GrabScreen(GlobalRect(W))) > 0.5;
    }
    // Where the player's window would lie on a panel without height (its
    // smallest size, centred on the panel's edge) the screen shows the bars,
    // not the window's dark background.
    bool NoStripOverTheBars() const {
        const int Side = TMPlayer::MinPictureSide;
        const QRect Strip(F->pnl->mapToGlobal(QPoint((F->pnl->width() - Side) / 2, -Side / 2)),
                          QSize(Side, Side));
        const QImage Image = GrabScreen(Strip);
        for (int Y = 0; Y < Image.height(); ++Y)
            for (int X = 0; X < Image.width(); ++X) {
                const QRgb P = Image.pixel(X, Y);
                if (std::max({qRed(P), qGreen(P), qBlue(P)}) <= 0x20)
                    return false;
            }
        return P().isHidden();
    }
};

} // namespace

class TestJourneys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY2(
            QFile::exists(QString::fromStdString(platform::ExecutableDir() + "/VideoPlayer.DLL")),
            "the player launcher belongs beside the test");
        QApplication::setApplicationName(QStringLiteral("Velmora"));
        QVERIFY(Tmp.isValid());
        Tone = Tmp.filePath(QStringLiteral("tone.wav"));
        QVERIFY(WriteTone(Tone, 30));
        // A clip that can be sought to any second: every frame is a key frame.
        LongClip = Tmp.filePath(QStringLiteral("long.avi"));
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                   {"-v", "error", "-y", "-f", "lavfi", "-i",
                                    "testsrc=size=320x180:rate=25:duration=30", "-c:v", "mpeg4",
                                    "-g", "1", "-q:v", "6", LongClip}),
                 0);
    }
    void init() {
        Reported.clear();
        ui::SetExceptionHandler(
            [this](const std::string &M) { Reported << QString::fromStdString(M); });
    }
    void cleanup() { ui::SetExceptionHandler(nullptr); }

    // 1. The clip given on the command line plays in a window that fits it;
    // the track bar follows; Ctrl+P holds it and Play lets it run out.
    void commandLineStart() {
        TJourney J(Sample);
        TfrmMain &F = *J.F;
        QVERIFY(J.P().Active());
        QVERIFY(J.Show());
        QVERIFY2(Until([&] { return J.FitsClip(); }),
                 qPrintable(QStringLiteral("pnl %1x%2").arg(F.pnl->width()).arg(F.pnl->height())));
        QVERIFY(Until([&] { return F.windowTitle() == QLatin1String("Velmora [sample.mp4]"); }));
        QCOMPARE(F.TrackMode(), tmPosition);
        QVERIFY(F.TrackBar()->isEnabled());

        // The thumb moves with playback.
        QVERIFY2(Until([&] { return F.TrackBar()->value() > 0; }), qPrintable(J.State()));
        const int First = F.TrackBar()->value();
        QVERIFY2(Until([&] { return F.TrackBar()->value() > First; }), qPrintable(J.State()));

        // Ctrl+P holds the clip: once the answer to the pause has come, the
        // time and the thumb stand still.
        QVERIFY(J.Activate());
        QTest::keyClick(&F, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(J.P().Paused());
        Pump(PauseAnswerMs);
        const double Still = J.P().TimePos();
        const int StillAt = F.TrackBar()->value();
        QVERIFY(Still > 0.0);
        Pump(StillMs);
        QCOMPARE(J.P().TimePos(), Still);
        QCOMPARE(F.TrackBar()->value(), StillAt);
        QVERIFY(J.P().Active());
        QVERIFY2(Until([&] { return J.ShowsPicture(F.pnl); }, 3000),
                 "the paused frame shows in the panel");
        QVERIFY(Shot(QStringLiteral("journey-1"), F.frameGeometry()));

        // Play on the tool bar resumes: the time runs again, and the clip
        // plays out, which ends the run.
        QVERIFY(Until([&] { return F.ctnPlay->isEnabled(); }));
        QVERIFY(J.ClickToolButton(F.ctnPlay));
        QVERIFY(!J.P().Paused());
        QVERIFY(Until([&] { return J.P().TimePos() > Still + 0.2 || !J.P().Active(); }));
        QVERIFY2(Until([&] { return J.Idle(); }), qPrintable(J.State()));
        QVERIFY(Reported.isEmpty());
    }

    // 1, continued. The seek keys and Stop, on a medium long enough to seek
    // ten seconds in.
    void seekKeysAndStop() {
        TJourney J;
        TfrmMain &F = *J.F;
        QVERIFY(J.Show());
        // The window opened at a new window's outer size, centred, the
        // window manager's frame (if any) counted, as the X server has it.
        const QRect S = J.Screen();
        const QRect Expected((S.width() - NewWindowWidth) / 2, (S.height() - NewWindowHeight) / 2,
                             NewWindowWidth, NewWindowHeight);
        QVERIFY2(Until([&] {
                     const TXWindow Client = XWindow(F.winId());
                     const TXWindow Frame = XWindow(Client.Parent);
                     const QRect Outer = Frame.Area == S ? Client.Area : Frame.Area;
                     return Outer == Expected && F.frameGeometry() == Expected;
                 }),
                 qPrintable(XWindow(F.winId()).Text() + " in " +
                            XWindow(XWindow(F.winId()).Parent).Text()));
        QVERIFY(Until([&] { return J.Idle(); }));
        QString Error = J.SetOptions(QStringLiteral("-demuxer lavf"));
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        Error = J.OpenFile(Tone);
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        QVERIFY(Until([&] { return F.windowTitle() == QLatin1String("Velmora [tone.wav]"); }));
        QVERIFY(Until([&] { return J.P().TimePos() > 1.5; }));
        QVERIFY(J.Activate());

        // How far the reported time jumps from its own course once Key has
        // been pressed; waits until it has jumped by Least (sign included).
        const auto Jump = [&](Qt::Key Key, Qt::KeyboardModifiers Shift, double Least) {
            Pump(ResyncMs); // the estimate follows the answers again
            QElapsedTimer Clock;
            const double Before = J.P().TimePos();
            Clock.start();
            QTest::keyClick(&F, Key, Shift);
            const auto Drift = [&] {
                return J.P().TimePos() - (Before + static_cast<double>(Clock.elapsed()) / 1000.0);
            };
            Until([&] { return Least > 0 ? Drift() >= Least : Drift() <= Least; }, 4000);
            return Drift();
        };
        const double Forward1 = Jump(Qt::Key_F3, Qt::NoModifier, 0.6);
        QVERIFY2(Forward1 >= 0.6 && Forward1 < 2.5, qPrintable(QString::number(Forward1)));
        const double Forward10 = Jump(Qt::Key_F3, Qt::ShiftModifier, 7.0);
        QVERIFY2(Forward10 >= 7.0 && Forward10 < 12.5, qPrintable(QString::number(Forward10)));
        const double Back1 = Jump(Qt::Key_F2, Qt::NoModifier, -0.6);
        QVERIFY2(Back1 <= -0.6 && Back1 > -2.5, qPrintable(QString::number(Back1)));
        QVERIFY(J.P().Active());
        QVERIFY2(J.P().TimePos() > 10.0, qPrintable(QString::number(J.P().TimePos())));

        // Stop (File > Stop) returns to idle, and no child is left.
        const pid_t Pid = J.P().ProcessId();
        QVERIFY(ProcessExists(Pid));
        const QString StopError = ChooseFromMenu(F, {QStringLiteral("&File")}, F.ctnStop);
        QVERIFY2(StopError.isEmpty(), qPrintable(StopError));
        QVERIFY2(Until([&] { return J.Idle(); }, 5000), qPrintable(J.State()));
        QVERIFY(!ProcessExists(Pid));
        QVERIFY(!F.ctnStop->isEnabled());
        QVERIFY(Reported.isEmpty());
    }

    // 2. An audio-only file: the window loses its video panel, Mute is
    // offered, the popup offers what fits, and the track bar drives the
    // volume that the player reports.
    void audioOnly() {
        TJourney J;
        TfrmMain &F = *J.F;
        QVERIFY(J.Show());
        const int Outer = F.frameGeometry().height();
        const int Panel = F.pnl->height();
        QVERIFY(Panel > 0);
        // The file lasts 3 s; looping keeps it playing for the whole journey.
        QString Error = J.SetOptions(QStringLiteral("-loop 0"));
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        Error = J.OpenFile(AudioOnly);
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        QVERIFY(J.P().HaveAudio());
        QVERIFY(!J.P().HaveVideo());
        QVERIFY2(Until([&] { return F.frameGeometry().height() == Outer - Panel; }),
                 qPrintable(QString::number(F.frameGeometry().height())));
        QCOMPARE(F.pnl->height(), 0);
        // Nothing of the player's window lies over the bars.
        QVERIFY(Until([&] { return J.NoStripOverTheBars(); }));

        QVERIFY(Until([&] { return F.ctnMute->isEnabled(); }));
        QMenu *Play = ItemNamed(F.ActionMainMenuBar, QStringLiteral("Pla&y"))->menu();
        QVERIFY(BarItem(Play, F.ctnMute)->isEnabled());
        QVERIFY(!F.ctnOsdToogle->isEnabled());
        QVERIFY(!F.ctnFullScreen->isEnabled());

        // The popup: only Position, Volume and Speed can be chosen.
        TMZTrackBar *Bar = F.TrackBar();
        ClickAt(Bar, Bar->rect().center(), Qt::RightButton);
        QVERIFY(Until([&] { return F.pppTrackBar->isVisible(); }, 3000));
        QString Offered;
        for (QAction *Item : F.pppTrackBar->actions())
            if (Item->isEnabled())
                Offered += Item->text() + QLatin1Char(' ');
        QCOMPARE(Offered, QStringLiteral("Position Volume Speed "));
        QVERIFY(Shot(QStringLiteral("journey-2"),
                     F.frameGeometry().united(F.pppTrackBar->frameGeometry())));
        ClickAt(F.pppTrackBar, F.pppTrackBar->actionGeometry(F.miVolume).center());
        QVERIFY(Until([&] { return !F.pppTrackBar->isVisible(); }, 3000));
        QCOMPARE(F.TrackMode(), tmVolume);
        // The player's own volume from the start (not the start value 10).
        QVERIFY2(Until([&] {
                     return J.P().Volume() != 10.0 &&
                            Bar->value() == TrackBarFromValue(tmVolume, J.P().Volume());
                 }),
                 qPrintable(QString::number(J.P().Volume())));

        // End on the focused track bar moves the thumb to the far end; its
        // release sends the volume, and mplayer's answer comes back.
        QVERIFY(J.Activate());
        Bar->setFocus(Qt::TabFocusReason);
        QVERIFY(Until([&] { return Bar->hasFocus(); }, 3000));
        QTest::keyClick(F.windowHandle(), Qt::Key_End);
        QCOMPARE(Bar->value(), 99);
        QVERIFY2(Until([&] { return std::fabs(J.P().Volume() - 99.0) < 0.01; }),
                 qPrintable(QString::number(J.P().Volume())));
        QCOMPARE(Bar->value(), 99);
        QVERIFY(Reported.isEmpty());
    }

    // 3. A file dropped while another plays: the running child ends at once
    // and the dropped medium plays.
    void dropWhilePlaying() {
        TJourney J;
        TfrmMain &F = *J.F;
        QVERIFY(J.Show());
        const QString Error = J.SetOptions(QStringLiteral("-loop 0"));
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QVERIFY(J.Drop(Sample));
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        QVERIFY(Until([&] { return J.FitsClip(); }));
        const pid_t First = J.P().ProcessId();
        QVERIFY(ProcessExists(First));

        QElapsedTimer Clock;
        Clock.start();
        QVERIFY(J.Drop(AudioOnly));
        const qint64 Took = Clock.elapsed();
        QVERIFY(!ProcessExists(First));
        QVERIFY2(Took < 2000, qPrintable(QStringLiteral("%1 ms").arg(Took)));
        QVERIFY(J.P().Active());
        QVERIFY(J.P().ProcessId() != First);
        QCOMPARE(J.P().MediaAddr(), AudioOnly.toStdString());
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        QVERIFY(Until([&] { return F.windowTitle() == QLatin1String("Velmora [audio.ogg]"); }));
        QVERIFY(J.P().HaveAudio());
        QVERIFY(!J.P().HaveVideo());
        QCOMPARE(J.Log().count(QStringLiteral("command line:")), 2);
        QVERIFY(Until([&] { return F.TrackBar()->value() > 0; }));
        QVERIFY(Shot(QStringLiteral("journey-3"), F.frameGeometry()));
        QVERIFY(Reported.isEmpty());
    }

    // 4. Full screen, on and off ten times while a clip plays, checked on the
    // X server itself: every time the player's own X window stays inside the
    // main window, covers the screen in full screen and comes back at the
    // panel's size; the window's keys reach the player in full screen; the
    // end of the run brings the window back too.
    void fullScreenTenTimes() {
        TJourney J;
        TfrmMain &F = *J.F;
        TMPlayer &P = J.P();
        QVERIFY(J.Show());
        QString Error = J.SetOptions(QStringLiteral("-loop 0"));
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QVERIFY(J.Drop(LongClip));
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        // The picture at its own size (the panel is wider: the track bar
        // keeps its room).
        QVERIFY(Until([&] { return P.size() == LongClipSize; }));
        QVERIFY(Until([&] { return J.ShowsPicture(F.pnl); }));
        const WId Video = J.VideoWindow();
        const WId Main = F.winId();
        QCOMPARE(XWindow(Video).Parent, Main);
        // Where the window and the picture belong, as the X server has them.
        const QRect Outer = F.frameGeometry();
        const QRect Panel = GlobalRect(F.pnl);
        QCOMPARE(XWindow(Video).Area, GlobalRect(&P));

        for (int Round = 0; Round < 10; ++Round) {
            const QString At = QStringLiteral("round %1").arg(Round);
            // On: the tool bar's button, or Options > Aspect > Full screen.
            QVERIFY(Until([&] { return F.ctnFullScreen->isEnabled(); }));
            if (Round % 2 == 0) {
                QVERIFY(J.ClickToolButton(F.ctnFullScreen));
            } else {
                Error = ChooseFromMenu(F, {QStringLiteral("&Options"), QStringLiteral("&Aspect")},
                                       F.ctnFullScreen);
                QVERIFY2(Error.isEmpty(), qPrintable(At + ": " + Error));
            }
            QVERIFY(P.FullScreen());
            QVERIFY2(Until([&] {
                         const TXWindow V = XWindow(Video);
                         return V.Parent == Main && V.Area == J.PictureOnScreen(LongClipSize) &&
                                XWindow(Main).Area == J.Screen();
                     }),
                     qPrintable(At + ": " + XWindow(Video).Text()));
            QVERIFY(!F.ActionMainMenuBar->isVisible());
            QVERIFY(!F.pnlBottom->isVisible());
            if (Round == 0) {
                QVERIFY2(Until([&] { return J.ScreenShowsClip(LongClipSize); }),
                         qPrintable(QString::number(PictureShare(GrabScreen(J.Screen())))));
                QVERIFY(Shot(QStringLiteral("journey-4"), J.Screen()));
                CheckKeysInFullScreen(J);
                if (QTest::currentTestFailed())
                    return;
            }

            // Off: Esc, typed on the X server, with the keyboard focus on the
            // window or on the picture.
            QVERIFY(Until([&] { return QApplication::activeWindow() == &F; }, 3000));
            if (Round % 2 == 1)
                P.setFocus(Qt::MouseFocusReason);
            QVERIFY(XKeys(QStringLiteral("Escape")));
            QVERIFY2(Until([&] { return !P.FullScreen(); }, 3000), qPrintable(At));
            QVERIFY2(Until([&] {
                         return XWindow(Video).Parent == Main &&
                                XWindow(Video).Area == GlobalRect(&P) && P.size() == LongClipSize &&
                                F.frameGeometry() == Outer && !F.isFullScreen();
                     }),
                     qPrintable(At + ": " + XWindow(Video).Text()));
            QCOMPARE(GlobalRect(F.pnl), Panel);
            QVERIFY(F.ActionMainMenuBar->isVisible());
            QVERIFY(F.pnlBottom->isVisible());
            QVERIFY(P.Active());
        }
        QVERIFY(Until([&] { return J.ShowsPicture(F.pnl); }));

        // The end of a run in full screen: the window comes back the same way.
        QVERIFY(J.ClickToolButton(F.ctnFullScreen));
        QVERIFY(Until([&] { return XWindow(Video).Area == J.PictureOnScreen(LongClipSize); }));
        F.ctnStop->trigger();
        QVERIFY2(Until([&] { return J.Idle(); }), qPrintable(J.State()));
        QVERIFY(P.FullScreen()); // wanted for the next run
        QVERIFY(Until([&] {
            return XWindow(Video).Parent == Main && XWindow(Video).Area == GlobalRect(F.pnl) &&
                   F.frameGeometry() == Outer && !F.isFullScreen();
        }));
        QVERIFY(F.ActionMainMenuBar->isVisible() && F.pnlBottom->isVisible());
        QVERIFY(Reported.isEmpty());
    }

    // 4, continued. Full screen by the tool bar's button and back by Esc as
    // the window gets it, with no key typed on the X server (under XWayland
    // such keys do not reach a full-screen window): the window and the
    // picture cover the screen and come back to the same place and size.
    void fullScreenByButtonAndBack() {
        TJourney J;
        TfrmMain &F = *J.F;
        TMPlayer &P = J.P();
        QVERIFY(J.Show());
        QVERIFY(J.Drop(LongClip));
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        // The picture at its own size (the panel may be wider: the track bar
        // keeps its room).
        QVERIFY(Until([&] { return P.size() == LongClipSize; }));
        const WId Video = J.VideoWindow();
        const WId Main = F.winId();
        QVERIFY(Until([&] {
            return XWindow(Video).Parent == Main && XWindow(Video).Area.size() == LongClipSize;
        }));
        QVERIFY(Until([&] { return J.ShowsPicture(F.pnl); }));
        const QRect Before = XWindow(Main).Area;

        QVERIFY(Until([&] { return F.ctnFullScreen->isEnabled(); }));
        QVERIFY(J.ClickToolButton(F.ctnFullScreen));
        QVERIFY2(Until([&] {
                     return XWindow(Main).Area.size() == J.Screen().size() &&
                            XWindow(Video).Area.size() == J.PictureOnScreen(LongClipSize).size();
                 }),
                 qPrintable(XWindow(Main).Text() + " / " + XWindow(Video).Text()));
        QVERIFY(Until([&] { return J.ScreenShowsClip(LongClipSize); }));

        QTest::keyClick(&P, Qt::Key_Escape);
        QVERIFY(Until([&] { return !P.FullScreen() && !F.isFullScreen(); }));
        // A Wayland compositor places the windows of its X clients itself.
        const bool Placed = !qEnvironmentVariableIsSet("VELMORA_XWAYLAND");
        QVERIFY2(Until([&] {
                     const QRect Now = XWindow(Main).Area;
                     return (Placed ? Now == Before : Now.size() == Before.size()) &&
                            XWindow(Video).Area.size() == LongClipSize;
                 }),
                 qPrintable(XWindow(Main).Text() + " / " + XWindow(Video).Text()));
        QVERIFY(F.ActionMainMenuBar->isVisible() && F.pnlBottom->isVisible());
        QVERIFY(Until([&] { return F.ctnStop->isEnabled(); }));
        F.ctnStop->trigger();
        QVERIFY2(Until([&] { return J.Idle(); }), qPrintable(J.State()));
        QVERIFY(Reported.isEmpty());
    }

    // 4, continued. Full screen chosen while idle (Options > Aspect > Full
    // screen) waits for the next medium, which starts full screen; Esc then
    // brings it back into a window that fits it.
    void fullScreenChosenWhileIdle() {
        TJourney J;
        TfrmMain &F = *J.F;
        TMPlayer &P = J.P();
        QVERIFY(J.Show());
        QString Error = J.SetOptions(QStringLiteral("-loop 0"));
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        Error = ChooseFromMenu(F, {QStringLiteral("&Options"), QStringLiteral("&Aspect")},
                               F.ctnFullScreen);
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QVERIFY(P.FullScreen());
        QVERIFY(Until([&] { return F.ctnFullScreen->isChecked(); }));
        QVERIFY(!F.isFullScreen());
        QVERIFY(J.Idle());
        const QRect Outer = F.frameGeometry();

        QVERIFY(J.Drop(Sample));
        QVERIFY(P.Active());
        const WId Video = J.VideoWindow();
        QVERIFY2(Until([&] {
                     return XWindow(Video).Parent == F.winId() &&
                            XWindow(Video).Area == J.PictureOnScreen(QSize(640, 360));
                 }),
                 qPrintable(XWindow(Video).Text()));
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        QVERIFY(Until([&] { return J.ScreenShowsClip(); }));
        QVERIFY(F.isFullScreen());
        QVERIFY(Until([&] { return QApplication::activeWindow() == &F; }, 3000));
        QVERIFY(XKeys(QStringLiteral("Escape")));
        QVERIFY(Until([&] { return !P.FullScreen(); }, 3000));
        // The fit that arrived in full screen is made on the way back.
        QVERIFY2(Until([&] { return J.FitsClip() && !F.isFullScreen(); }),
                 qPrintable(QStringLiteral("pnl %1x%2").arg(F.pnl->width()).arg(F.pnl->height())));
        QVERIFY(Until([&] {
            return XWindow(Video).Parent == F.winId() && XWindow(Video).Area == GlobalRect(F.pnl);
        }));
        QCOMPARE(F.frameGeometry().topLeft(), Outer.topLeft());
        QVERIFY(Until([&] { return J.ShowsPicture(F.pnl); }));
        QVERIFY(Reported.isEmpty());
    }

    // 2, continued. Full screen chosen while idle, then an audio-only file:
    // once full screen ends, the window shrinks to its bars as it would have
    // at the start, and nothing lies over them.
    void audioOnlyAfterFullScreen() {
        TJourney J;
        TfrmMain &F = *J.F;
        QVERIFY(J.Show());
        const int Outer = F.frameGeometry().height();
        const int Panel = F.pnl->height();
        QString Error = J.SetOptions(QStringLiteral("-loop 0"));
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        J.P().SetFullScreen(true);
        QVERIFY(J.Drop(AudioOnly));
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        QVERIFY(!J.P().HaveVideo());
        QVERIFY(Until([&] { return F.isFullScreen(); }));
        J.P().SetFullScreen(false);
        QVERIFY2(Until([&] { return !F.isFullScreen() && F.pnl->height() == 0; }),
                 qPrintable(QStringLiteral("pnl %1x%2").arg(F.pnl->width()).arg(F.pnl->height())));
        QCOMPARE(F.frameGeometry().height(), Outer - Panel);
        QVERIFY(Until([&] { return J.NoStripOverTheBars(); }));
        QVERIFY(Reported.isEmpty());
    }

    // A tag can hold a line break, and mplayer prints tags as they are: a
    // title can make it seem to print any line. None of them changes the
    // run: the clip plays out in a window that fits it, with its length and
    // title, its values are the player's own, and it ends without a word.
    void forgedTagLines_data() {
        QTest::addColumn<QString>("forged");
        QTest::newRow("failed open") << QStringLiteral("Failed to open CLIP.");
        QTest::newRow("time") << QStringLiteral("ANS_TIME_POSITION=7.5");
        QTest::newRow("percent") << QStringLiteral("ANS_PERCENT_POSITION=90");
        QTest::newRow("speed") << QStringLiteral("ANS_speed=9.000000");
        QTest::newRow("volume") << QStringLiteral("ANS_volume=3.000000");
        QTest::newRow("mute") << QStringLiteral("ANS_mute=yes");
        QTest::newRow("frame dropping") << QStringLiteral("ANS_framedropping=1");
        QTest::newRow("audio delay") << QStringLiteral("ANS_audio_delay=5.000000");
        QTest::newRow("start") << QStringLiteral("Starting playback...");
        QTest::newRow("exit") << QStringLiteral("Exiting... (Quit)\nID_EXIT=QUIT");
        QTest::newRow("all at once")
            << QStringLiteral("Failed to open CLIP.\nANS_TIME_POSITION=7.5\nANS_speed=9.000000\n"
                              "Starting playback...\nANS_volume=3.000000\nANS_mute=yes");
    }

    void forgedTagLines() {
        QFETCH(QString, forged);
        const QString Clip =
            Tmp.filePath(QStringLiteral("forged %1.mp4").arg(QTest::currentDataTag()));
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                   {"-v",
                                    "error",
                                    "-y",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "testsrc=size=640x360:rate=25",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine",
                                    "-t",
                                    "2",
                                    "-c:v",
                                    "mpeg4",
                                    "-c:a",
                                    "aac",
                                    "-metadata",
                                    "title=Forged\n" + QString(forged).replace("CLIP", Clip),
                                    "-metadata",
                                    "artist=Someone\n" + QString(forged).replace("CLIP", Clip),
                                    Clip}),
                 0);
        TJourney J(Clip);
        TfrmMain &F = *J.F;
        QVERIFY(J.Show());
        double Latest = 0.0;
        int MostPercent = 0;
        QString Wrong;
        const auto Watch = [&] {
            TMPlayer &P = J.P();
            if (!P.Active())
                return;
            Latest = std::max(Latest, P.TimePos());
            MostPercent = std::max(MostPercent, P.PercentPos());
            if (P.FailedOpen() || P.Speed() != 1.0 || P.Mute() || P.AudioDelay() != 0.0 ||
                P.FrameDrop() != 0 || P.Volume() == 3.0)
                Wrong = QStringLiteral("failed open %1, speed %2, mute %3, delay %4, drop %5, "
                                       "volume %6")
                            .arg(P.FailedOpen())
                            .arg(P.Speed())
                            .arg(P.Mute())
                            .arg(P.AudioDelay())
                            .arg(P.FrameDrop())
                            .arg(P.Volume());
        };
        QVERIFY2(Until([&] {
                     Watch();
                     return J.FitsClip() && J.P().MediaLength() > 1.9;
                 }),
                 qPrintable(J.State()));
        QCOMPARE(F.windowTitle(),
                 QStringLiteral("Velmora [forged %1.mp4]").arg(QTest::currentDataTag()));
        // The title is the tag's first line; the rest of it is no line of the player's.
        const TMediaPropList &Props = *J.P().MediaProps();
        QString Title;
        for (int I = 0; I < 10; ++I)
            if (Props.ValueOf("CLIP_INFO_NAME" + std::to_string(I)) == "title")
                Title =
                    QString::fromStdString(Props.ValueOf("CLIP_INFO_VALUE" + std::to_string(I)));
        QCOMPARE(Title, QStringLiteral("Forged"));
        QVERIFY2(Until([&] {
                     Watch();
                     return Latest > 0.5;
                 }),
                 qPrintable(J.State()));
        QVERIFY2(Until([&] {
                     Watch();
                     return J.Idle();
                 }),
                 qPrintable(J.State()));
        QVERIFY2(Wrong.isEmpty(), qPrintable(Wrong));
        QVERIFY2(Latest <= 2.5, qPrintable(QString::number(Latest)));
        QVERIFY(MostPercent <= 100);
        Pump(300);
        QVERIFY2(Reported.isEmpty(), qPrintable(Reported.join('\n')));
        QVERIFY2(J.Log().contains(QStringLiteral("\n") +
                                  QString(forged).replace("CLIP", Clip).section('\n', -1)),
                 qPrintable(J.Log().right(2000)));
    }

    // 5. A medium that mplayer cannot play: the run ends by itself and one
    // message names the file, gives mplayer's own words and says what to
    // do. The window is idle again and nothing else shows.
    void cannotOpen_data() {
        QTest::addColumn<QString>("File");     // created in a fresh folder, unless "missing"
        QTest::addColumn<int>("Way");          // 0 command line, 1 File open, 2 drop
        QTest::addColumn<QStringList>("Says"); // BAD stands for the file's path
        // Named whole, by Velmora itself: no player starts.
        QTest::newRow("missing, command line")
            << QStringLiteral("missing.mp4") << 0
            << QStringList{"Velmora could not play \"BAD\": there is no such file.",
                           "Check the name and the folder"};
        QTest::newRow("not a medium, File open")
            << QStringLiteral("letter.mp4") << 1
            << QStringList{"\"BAD\"", "LAVF_header: av_open_input_stream() failed",
                           "may not be an audio or video file"};
        QTest::newRow("truncated, drop")
            << QStringLiteral("truncated.mp4") << 2
            << QStringList{"\"BAD\"", "error reading header", "damaged or incomplete"};
        // Told by the player, named whole all the same.
        QTest::newRow("folder, drop")
            << QStringLiteral("folder.mp4") << 2 << QStringList{"Velmora could not play \"BAD\"."};
        QTest::newRow("empty file, command line")
            << QStringLiteral("empty.mp4") << 0 << QStringList{"Velmora could not play \"BAD\"."};
        // An option of the extra parameters the player does not know.
        QTest::newRow("bad option, drop")
            << QStringLiteral("option.mp4") << 2
            << QStringList{"\"BAD\"", "Error parsing option on the command line: -nosuchoption",
                           "Check the extra parameters (Options > Params)"};
        QTest::newRow("player missing, command line")
            << QStringLiteral("sample.mp4") << 0
            << QStringList{"\"BAD\": the player program MPlayer is not installed.",
                           "/nonexistent/mplayer is not installed",
                           "Install the package \"mplayer\""};
    }
    void cannotOpen() {
        QFETCH(QString, File);
        QFETCH(int, Way);
        QFETCH(QStringList, Says);
        QTemporaryDir Dir;
        const QString Bad = Dir.filePath(File);
        if (File == QLatin1String("letter.mp4")) {
            QFile Letter(Bad);
            QVERIFY(Letter.open(QIODevice::WriteOnly));
            Letter.write("Dear reader,\nthis is no film.\n");
        } else if (File == QLatin1String("truncated.mp4")) {
            QFile Whole(Sample), Part(Bad);
            QVERIFY(Whole.open(QIODevice::ReadOnly) && Part.open(QIODevice::WriteOnly));
            Part.write(Whole.read(3000));
        } else if (File == QLatin1String("sample.mp4")) {
            QVERIFY(QFile::copy(Sample, Bad));
            qputenv("VELMORA_MPLAYER", "/nonexistent/mplayer");
        } else if (File == QLatin1String("folder.mp4")) {
            QVERIFY(QDir().mkpath(Bad));
        } else if (File == QLatin1String("empty.mp4")) {
            QFile Empty(Bad);
            QVERIFY(Empty.open(QIODevice::WriteOnly));
        } else if (File == QLatin1String("option.mp4")) {
            QVERIFY(QFile::copy(Sample, Bad));
        }
        const auto Restore = qScopeGuard([] { qunsetenv("VELMORA_MPLAYER"); });
        TJourney J(Way == 0 ? Bad : QString());
        TfrmMain &F = *J.F;
        QVERIFY(J.Show());
        if (File == QLatin1String("option.mp4"))
            J.P().SetParams("-nosuchoption");
        if (Way == 1) {
            const QString Error = J.OpenFile(Bad);
            QVERIFY2(Error.isEmpty(), qPrintable(Error));
        } else if (Way == 2) {
            QVERIFY(J.Drop(Bad));
        }
        QCOMPARE(J.P().MediaAddr(),
                 File == QLatin1String("missing.mp4") ? std::string() : Bad.toStdString());
        QVERIFY2(Until([&] { return J.Idle() && !Reported.isEmpty(); }), qPrintable(J.State()));
        Pump(500);
        QCOMPARE(Reported.size(), 1);
        for (QString Part : Says)
            QVERIFY2(Reported.front().contains(Part.replace(QStringLiteral("BAD"), Bad)),
                     qPrintable(Reported.front()));
        QVERIFY(Shot(QStringLiteral("journey-5"), F.frameGeometry()));
        QVERIFY(J.Idle());
        // Play again, but not a name that was refused before the player.
        const bool Refused = File == QLatin1String("missing.mp4");
        QVERIFY(
            Until([&] { return F.ctnPlay->isEnabled() != Refused && F.ctnFileOpen->isEnabled(); }));
        QVERIFY(!F.ctnStop->isEnabled());
        QVERIFY(!J.P().LogVisible());
        QCOMPARE(Reported.size(), 1);
    }

    // 5, continued. A stream from the network, given on the command line
    // and dropped: mplayer forks a cache process for it. Neither Stop nor
    // the end of the program leaves a process of the run behind.
    void httpStream() {
        THttpFileServer Server(QStringLiteral(VELMORA_FIXTURES));
        QVERIFY(Server.isListening());
        const QString Url = Server.Url(QStringLiteral("sample.mp4"));
        for (const bool Dropped : {true, false}) {
            auto J = std::make_unique<TJourney>(Dropped ? QString() : Url);
            QVERIFY(J->Show());
            if (Dropped)
                QVERIFY(J->Drop(QUrl(Url)));
            QCOMPARE(QString::fromStdString(J->P().MediaAddr()), Url);
            QVERIFY2(J->Playing(), qPrintable(J->Log().right(2000)));
            const long Group = J->P().ProcessId();
            QVERIFY2(Until([&] { return GroupMembers(Group).size() >= 2; }, 5000),
                     "no cache process");
            if (Dropped) {
                QVERIFY(Until([&] { return J->F->ctnStop->isEnabled(); }));
                J->F->ctnStop->trigger();
                QVERIFY(Until([&] { return J->Idle(); }));
            } else {
                J.reset(); // as after File > Close
            }
            QVERIFY2(Until([&] { return GroupMembers(Group).isEmpty(); }, 3000),
                     qPrintable(QStringLiteral("left behind: %1").arg(GroupMembers(Group).size())));
        }
        QVERIFY(Server.Requests >= 2);
        QVERIFY(Reported.isEmpty());
    }

    // 5, continued. A medium that stops arriving for 12 s while it plays (a
    // FIFO whose writer pauses, a stream without cache whose server pauses):
    // the player blocks in its read and is waited for, the caption says so
    // while it lasts, and it plays on without a message. Stop during the
    // wait ends it at once.
    void slowMedium_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("stop");
        for (const char *Source : {"FIFO", "HTTP without cache"})
            for (const bool Stop : {false, true})
                QTest::addRow("%s, %s", Source, Stop ? "stopped while waiting" : "waited for")
                    << QString(Source) << Stop;
    }
    void slowMedium() {
        QFETCH(QString, source);
        QFETCH(bool, stop);
        // The first 3 MB come before the pause: the player needs about 2 MB of
        // a stream it cannot seek in to know it for MPEG-TS.
        const QString Ts = Tmp.filePath(QStringLiteral("slow.ts"));
        if (!QFile::exists(Ts))
            QCOMPARE(
                QProcess::execute(QStringLiteral("ffmpeg"),
                                  {"-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=320x240:rate=25:duration=24,noise=alls=30:allf=t",
                                   "-c:v", "mpeg2video", "-b:v", "2M", "-maxrate", "2M", "-bufsize",
                                   "1M", "-f", "mpegts", Ts}),
                0);
        QFile TsFile(Ts);
        QVERIFY(TsFile.open(QIODevice::ReadOnly));
        const QByteArray Data = TsFile.readAll();
        const qint64 Before = 3 << 20;
        const int StallMs = 12000;
        QVERIFY(Data.size() > 2 * Before);

        std::unique_ptr<THttpFileServer> Server;
        std::thread Writer;
        std::mutex Lock;
        std::condition_variable Wake;
        bool Done = false;
        QString Media;
        const QString Fifo = Tmp.filePath(QStringLiteral("slow.fifo"));
        if (source == QLatin1String("FIFO")) {
            QFile::remove(Fifo);
            QCOMPARE(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
            Writer = std::thread([&] {
                const int Fd = ::open(QFile::encodeName(Fifo).constData(), O_WRONLY);
                if (Fd < 0)
                    return;
                const auto Write = [&](qint64 From, qint64 To) {
                    while (From < To) {
                        const ssize_t N = ::write(Fd, Data.constData() + From, To - From);
                        if (N <= 0)
                            return false; // the player has gone
                        From += N;
                    }
                    return true;
                };
                if (Write(0, Before)) {
                    std::unique_lock<std::mutex> Hold(Lock);
                    const bool Stopped = Wake.wait_for(Hold, std::chrono::milliseconds(StallMs),
                                                       [&] { return Done; });
                    Hold.unlock();
                    if (!Stopped)
                        Write(Before, Data.size());
                }
                ::close(Fd);
            });
            Media = Fifo;
        } else {
            Server = std::make_unique<THttpFileServer>(Tmp.path());
            QVERIFY(Server->isListening());
            Server->StallAfter = Before;
            Server->StallMs = StallMs;
            Media = Server->Url(QStringLiteral("slow.ts"));
        }
        const auto EndWriter = qScopeGuard([&] {
            {
                std::lock_guard<std::mutex> Hold(Lock);
                Done = true;
            }
            Wake.notify_all();
            if (Writer.joinable()) {
                // A writer still waiting for its reader gets one that leaves.
                const int Fd = ::open(QFile::encodeName(Fifo).constData(), O_RDONLY | O_NONBLOCK);
                Writer.join();
                if (Fd >= 0)
                    ::close(Fd);
            }
        });

        TJourney J;
        QVERIFY(J.Show());
        if (Server)
            J.P().SetParams("-nocache");
        J.F->WMDropFiles({QFile::encodeName(Media).toStdString()});
        // A stream has no length to show; its position moves.
        QVERIFY2(Until([&] { return J.P().Active() && J.P().TimePos() > 0.3; }),
                 qPrintable(J.Log().right(2000)));
        const QString Waiting = QStringLiteral("(waiting for the medium)");
        QVERIFY2(Until([&] { return J.P().MediaWait() == mwData; }, 30000),
                 qPrintable(J.State() + '\n' + J.Log().right(2000)));
        QVERIFY2(Until([&] { return J.F->windowTitle().endsWith(Waiting); }, 2000),
                 qPrintable(J.State()));
        const double Stalled = J.P().TimePos();
        if (stop) {
            QElapsedTimer Clock;
            Clock.start();
            J.F->ctnStop->trigger();
            QVERIFY(Until([&] { return J.Idle(); }, 5000));
            QVERIFY2(Clock.elapsed() < TMPlayer::QuitWaitMs,
                     qPrintable(QStringLiteral("ended after %1 ms").arg(Clock.elapsed())));
        } else {
            // Well past the hang watch's limit the player is still there and
            // still said to wait; when data comes, it plays on.
            QVERIFY2(Until([&] { return J.P().MediaWait() == mwNone; }, StallMs + 5000),
                     qPrintable(J.State() + '\n' + J.Log().right(2000)));
            QVERIFY2(Until([&] { return !J.F->windowTitle().endsWith(Waiting); }, 2000),
                     qPrintable(J.State()));
            QVERIFY(J.P().Active());
            QVERIFY2(Until([&] { return J.P().TimePos() > Stalled + 1.0; }),
                     qPrintable(J.Log().right(2000)));
        }
        QVERIFY2(Reported.isEmpty(), qPrintable(Reported.join('\n')));
        QVERIFY2(!J.Log().contains(QStringLiteral("it is ended")), qPrintable(J.Log().right(2000)));
    }

    // A start that does not come (a device that gives endless data the
    // player cannot read, a FIFO nobody writes to): after a few seconds the
    // caption says that the player is still opening the medium, Velmora
    // leaves it at that, and Stop ends the player at once.
    void startThatNeverComes_data() {
        QTest::addColumn<QString>("medium");
        QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero");
        QTest::newRow("unwritten FIFO") << QStringLiteral("unwritten.fifo");
    }
    void startThatNeverComes() {
        QFETCH(QString, medium);
        QString Media = medium;
        if (!medium.startsWith('/')) {
            Media = Tmp.filePath(medium);
            QFile::remove(Media);
            QCOMPARE(::mkfifo(QFile::encodeName(Media).constData(), 0600), 0);
        }
        TJourney J;
        QVERIFY(J.Show());
        QElapsedTimer Clock;
        Clock.start();
        J.F->WMDropFiles({QFile::encodeName(Media).toStdString()});
        QVERIFY(J.P().Active());
        const QString Opening = QStringLiteral("(still opening the medium)");
        QVERIFY2(Until([&] { return J.F->windowTitle().endsWith(Opening); },
                       TMPlayer::OpeningNoticeMs + 3000),
                 qPrintable(J.State() + '\n' + J.Log().right(2000)));
        QVERIFY(Clock.elapsed() >= TMPlayer::OpeningNoticeMs - 100);
        QCOMPARE(J.P().MediaWait(), mwOpening);
        // Longer than the hang watch's limit: it is not ended for waiting.
        QTest::qWait(TMPlayer::HangMs + 500);
        QVERIFY2(J.P().Active() && J.F->windowTitle().endsWith(Opening), qPrintable(J.State()));
        Clock.restart();
        J.F->ctnStop->trigger();
        QVERIFY(Until([&] { return J.Idle(); }, 5000));
        QVERIFY2(Clock.elapsed() < TMPlayer::QuitWaitMs,
                 qPrintable(QStringLiteral("ended after %1 ms").arg(Clock.elapsed())));
        QVERIFY2(Reported.isEmpty(), qPrintable(Reported.join('\n')));
    }

    // 6. No player program beside Velmora: opening a file says so, Play
    // stays disabled, File open stays enabled.
    void playerMissing() {
        QTemporaryDir Empty;
        platform::SetExecutableDir(Empty.path().toStdString());
        TJourney J;
        platform::SetExecutableDir(std::string());
        TfrmMain &F = *J.F;
        QVERIFY(J.Show());
        QVERIFY(Until([&] { return F.ctnFileOpen->isEnabled(); }));
        QVERIFY(!F.ctnPlay->isEnabled());

        const QString Error = J.OpenFile(Sample);
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QCOMPARE(Reported.size(), 1);
        QVERIFY2(Reported.front().startsWith(QLatin1String(
                     "Velmora could not play \"sample.mp4\": its player program is missing "
                     "(mplayer not found).")),
                 qPrintable(Reported.front()));
        QVERIFY(!J.P().Active());
        Pump(300);
        QVERIFY(!F.ctnPlay->isEnabled());
        QVERIFY(F.ctnFileOpen->isEnabled());
        QVERIFY(!BarItem(F.ActionToolLowBar, F.ctnPlay)->isEnabled());
        QMenu *File = ItemNamed(F.ActionMainMenuBar, QStringLiteral("&File"))->menu();
        QVERIFY(BarItem(File, F.ctnFileOpen)->isEnabled());
        QVERIFY(J.Idle());
        QVERIFY(Shot(QStringLiteral("journey-6"), F.frameGeometry()));
        // The disabled Play button does nothing.
        ClickAt(
            F.ActionToolLowBar,
            F.ActionToolLowBar->actionGeometry(BarItem(F.ActionToolLowBar, F.ctnPlay)).center());
        Pump(300);
        QVERIFY(!J.P().Active());
        QCOMPARE(Reported.size(), 1);
    }

    // 7. Speed commands from the Play menu, with the track bar in speed mode
    // following the speed that the player reports.
    void speed() {
        TJourney J;
        TfrmMain &F = *J.F;
        QVERIFY(J.Show());
        // A medium that plays long enough at double speed (the clip, looped,
        // would start each pass at normal speed again).
        QString Error = J.SetOptions(QStringLiteral("-demuxer lavf"));
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        Error = J.OpenFile(Tone);
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        Error = ChooseTrackMode(F, F.miSpeed);
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QCOMPARE(F.TrackMode(), tmSpeed);
        QCOMPARE(F.TrackBar()->value(), 9);
        QVERIFY(!F.ctnSpeedDef->isEnabled());

        const struct {
            QAction *Command;
            double Speed;
            int Position;
        } Steps[] = {{F.ctnSpeedInc, 2.0, 19},
                     {F.ctnSpeedDec, 1.0, 9},
                     {F.ctnSpeedInc, 2.0, 19},
                     {F.ctnSpeedDef, 1.0, 9}};
        for (const auto &S : Steps) {
            const bool First = &S == &Steps[0];
            Error = ChooseFromMenu(F, {QStringLiteral("Pla&y")}, S.Command);
            QVERIFY2(Error.isEmpty(), qPrintable(Error));
            QVERIFY2(Until([&] { return J.P().Speed() == S.Speed; }),
                     qPrintable(
                         QStringLiteral("%1: speed %2").arg(S.Command->text()).arg(J.P().Speed())));
            QCOMPARE(F.TrackBar()->value(), S.Position);
            if (First)
                QVERIFY(Shot(QStringLiteral("journey-7"), F.frameGeometry()));
        }
        QVERIFY(Until([&] { return !F.ctnSpeedDef->isEnabled(); }));
        QVERIFY(Reported.isEmpty());
    }

    // 8. The log and the media properties through their commands: they show
    // the medium, and closing them keeps what they show.
    void logAndProperties() {
        TJourney J;
        TfrmMain &F = *J.F;
        QVERIFY(J.Show());
        QString Error = J.SetOptions(QStringLiteral("-loop 0"));
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        Error = J.OpenFile(Sample);
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        QVERIFY(Until([&] { return J.FitsClip(); }));

        // File > Media Properties.
        Error = ChooseFromMenu(F, {QStringLiteral("&File")}, F.ctnProperties);
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        TfrmProp *Props = J.P().PropForm();
        QVERIFY(Props->isVisible());
        const auto Rows = [Props] {
            QMap<QString, QString> R;
            for (int I = 0; I < Props->RowCount(); ++I)
                R.insert(Props->RowName(I), Props->RowValue(I));
            return R;
        };
        const QMap<QString, QString> Shown = Rows();
        const QMap<QString, QString> Expected = {{"VIDEO_WIDTH", "640"},
                                                 {"VIDEO_HEIGHT", "360"},
                                                 {"VIDEO_FPS", "25.000"},
                                                 {"VIDEONATIVE_WIDTH", "640"},
                                                 {"VIDEONATIVE_HEIGHT", "360"},
                                                 {"LENGTH", "4.00"},
                                                 {"VIDEO_ID", "0"},
                                                 {"AUDIO_ID", "0"}};
        for (auto It = Expected.begin(); It != Expected.end(); ++It)
            QVERIFY2(Shown.value(It.key()) == It.value(),
                     qPrintable(QStringLiteral("%1 = '%2'").arg(It.key(), Shown.value(It.key()))));

        // The log, through its command.
        F.ctnLogPlayer->trigger();
        TfrmLog *Log = J.P().LogForm();
        QVERIFY(Log->isVisible());
        QVERIFY(Until([&] { return Log->mm->toPlainText().contains("ID_LENGTH=4.00"); }));
        const QString Text = Log->mm->toPlainText();
        const QStringList Lines = Text.split(QLatin1Char('\n'));
        QCOMPARE(Lines.value(0), QStringLiteral("command line:"));
        QVERIFY(Lines.value(1).contains(QStringLiteral("VideoPlayer.DLL -quiet -slave -identify")));
        QVERIFY(Lines.value(1).endsWith(QStringLiteral(" -loop 0 ") + Sample));
        for (const char *Line : {"ID_VIDEO_WIDTH=640", "ID_VIDEO_HEIGHT=360", "ID_LENGTH=4.00"})
            QVERIFY2(Lines.contains(QLatin1String(Line)), Line);
        QVERIFY(Until([&] { return F.ctnLogPlayer->isChecked() && F.ctnProperties->isChecked(); }));
        QVERIFY(
            Shot(QStringLiteral("journey-8"),
                 F.frameGeometry().united(Log->frameGeometry()).united(Props->frameGeometry())));

        // Their Close buttons hide them; what they show stays.
        ClickAt(Props->btnClose, Props->btnClose->rect().center());
        QVERIFY(Until([&] { return !Props->isVisible(); }, 3000));
        ClickAt(Log->btnClose, Log->btnClose->rect().center());
        QVERIFY(Until([&] { return !Log->isVisible(); }, 3000));
        QVERIFY(
            Until([&] { return !F.ctnLogPlayer->isChecked() && !F.ctnProperties->isChecked(); }));
        QCOMPARE(Rows(), Shown);
        QVERIFY(Log->mm->toPlainText().startsWith(Text));

        Error = ChooseFromMenu(F, {QStringLiteral("&File")}, F.ctnProperties);
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QVERIFY(Props->isVisible());
        QCOMPARE(Rows(), Shown);
        F.ctnLogPlayer->trigger();
        QVERIFY(Log->isVisible());
        QVERIFY(Until([&] { return Log->mm->toPlainText().startsWith(Text); }));
        QVERIFY(Reported.isEmpty());
    }

    // 9. The first hour of a daily player. Idle, the placeholder shows;
    // playing, the readout beside the track bar tells the player's time; a
    // click on the black beside the picture opens nothing, a right click
    // on the picture its menu; F and a double-click switch full screen,
    // where the controls come over the picture with a move of the mouse and
    // go with the pointer once it rests.
    void timeKeysAndMouse() {
        TJourney J;
        TfrmMain &F = *J.F;
        TMPlayer &P = J.P();
        QVERIFY(J.Show());
        QVERIFY(Until([&] { return J.Idle(); }));
        // The placeholder on the window's colour: light, with dark text.
        QVERIFY(Until([&] {
            const QImage Label = GrabScreen(GlobalRect(F.Label1));
            int Light = 0, Dark = 0;
            for (int Y = 0; Y < Label.height(); ++Y)
                for (int X = 0; X < Label.width(); ++X) {
                    const int Grey = qGray(Label.pixel(X, Y));
                    Light += Grey > 160;
                    Dark += Grey < 60;
                }
            return Light > Label.width() * Label.height() / 2 && Dark > 100;
        }));
        QVERIFY(Shot(QStringLiteral("journey-9"), F.frameGeometry()));

        // Any modal box that opens (the about box would) is counted and closed.
        int Abouts = 0;
        QTimer Closer;
        connect(&Closer, &QTimer::timeout, [&Abouts] {
            if (QWidget *Modal = QApplication::activeModalWidget()) {
                ++Abouts;
                Modal->close();
            }
        });
        QString Error = J.SetOptions(QStringLiteral("-loop 0"));
        QVERIFY2(Error.isEmpty(), qPrintable(Error));
        QVERIFY(J.Drop(LongClip));
        QVERIFY2(J.Playing(), qPrintable(J.Log().right(2000)));
        QVERIFY(Until([&] { return P.size() == LongClipSize; }));
        QVERIFY(Until([&] { return J.ShowsPicture(&P); }));

        // The readout says what the player's clock says: the time played,
        // and the length where the bottom bar has room for both (this small
        // clip's window may not).
        for (int Round = 0; Round < 3; ++Round) {
            QVERIFY2(Until([&] {
                         const double At = P.TimePos();
                         const QString Text = F.lblTime->text();
                         const QString Played = Text.section(QLatin1String(" / "), 0, 0);
                         const int Seconds = Played.section(QLatin1Char(':'), 0, 0).toInt() * 60 +
                                             Played.section(QLatin1Char(':'), 1, 1).toInt();
                         return (Text == Played || Text == Played + QLatin1String(" / 0:30")) &&
                                QRegularExpression(QStringLiteral("^[0-9]:[0-5][0-9]$"))
                                    .match(Played)
                                    .hasMatch() &&
                                std::abs(Seconds - static_cast<int>(At)) <= 1 &&
                                Seconds >= Round + 1;
                     }),
                     qPrintable(F.lblTime->text() + " at " + QString::number(P.TimePos())));
        }

        // A click on the black beside the picture (the panel is wider than
        // the clip) opens nothing, nor does one on the picture.
        QVERIFY(F.pnl->width() > P.width() + 20);
        QVERIFY(J.Activate());
        Closer.start(20);
        ClickAt(F.pnl, QPoint(P.x() / 2, F.pnl->height() / 2));
        ClickAt(&P, P.rect().center());
        QCOMPARE(Abouts, 0);
        QVERIFY(!P.FullScreen());

        // The right button on the picture: its menu.
        ClickAt(&P, P.rect().center(), Qt::RightButton);
        QVERIFY(Until([&] { return F.pppPicture->isVisible(); }, 3000));
        QVERIFY(ItemNamed(F.pppPicture, QStringLiteral("Pla&y")) != nullptr);
        F.pppPicture->close();
        QVERIFY(Until([&] { return QApplication::activePopupWidget() == nullptr; }, 3000));

        // F, typed on the X server: full screen.
        QVERIFY(J.Activate());
        QVERIFY(XKeys(QStringLiteral("f")));
        QVERIFY(Until([&] { return P.FullScreen() && F.isFullScreen(); }, 3000));
        QVERIFY(Until([&] { return J.ScreenShowsClip(LongClipSize); }));
        QVERIFY(!F.ControlsOverPicture());
        // A move of the mouse brings the controls over the picture's lower
        // edge: buttons, track bar and time, in the window's colours.
        const QRect S = J.Screen();
        const QRect Strip(S.left(), S.bottom() - 20, S.width(), 10);
        const auto StripShowsControls = [&] {
            const QImage Image = GrabScreen(Strip);
            int Grey = 0;
            for (int X = 0; X < Image.width(); X += 4)
                Grey += qGray(Image.pixel(X, 5)) > 150;
            return Grey > Image.width() / 4 / 2;
        };
        QVERIFY(!StripShowsControls());
        QCursor::setPos(S.center() + QPoint(30, 10));
        QVERIFY(Until([&] { return F.ControlsOverPicture(); }, 3000));
        QVERIFY(Until([&] { return StripShowsControls(); }, 3000));
        QVERIFY(F.TrackBar()->isVisible() && F.lblTime->isVisible());
        // As wide as the screen, the readout has the length too.
        QVERIFY2(Until([&] { return F.lblTime->text().endsWith(QLatin1String(" / 0:30")); }, 3000),
                 qPrintable(F.lblTime->text()));
        QVERIFY(Shot(QStringLiteral("journey-10"), S));
        // Three seconds later the controls and the pointer have gone.
        QElapsedTimer Clock;
        Clock.start();
        QVERIFY(Until([&] { return !F.ControlsOverPicture(); }, 4000));
        Until([&] { return Clock.elapsed() >= 3000; }, 4000);
        QVERIFY(!F.ControlsOverPicture());
        QVERIFY(!StripShowsControls());
        QCOMPARE(P.cursor().shape(), Qt::BlankCursor);
        QVERIFY(Shot(QStringLiteral("journey-11"), S));
        QVERIFY(XKeys(QStringLiteral("Escape")));
        QVERIFY(Until([&] { return !P.FullScreen() && !F.isFullScreen(); }, 3000));
        QVERIFY(
            Until([&] { return F.pnlBottom->isVisible() && F.ActionMainMenuBar->isVisible(); }));

        // A double-click on the picture: full screen, and back.
        QVERIFY(Until([&] { return P.size() == LongClipSize && F.pnl->width() > P.width(); }));
        const auto DoubleClick = [&](QWidget *W, QPoint At) {
            QWindow *Window = F.windowHandle();
            const QPoint In = Window->mapFromGlobal(W->mapToGlobal(At));
            QTest::mouseMove(Window, In);
            QTest::mouseDClick(Window, Qt::LeftButton, Qt::NoModifier, In);
        };
        DoubleClick(&P, P.rect().center());
        QVERIFY(Until([&] { return P.FullScreen() && F.isFullScreen(); }, 3000));
        QVERIFY(Until([&] { return J.ScreenShowsClip(LongClipSize); }));
        // On the black bar above the picture it leaves full screen.
        QVERIFY(Until([&] { return P.y() > 20; }));
        DoubleClick(F.pnl, QPoint(F.pnl->width() / 2, P.y() / 2));
        QVERIFY(Until([&] { return !P.FullScreen() && !F.isFullScreen(); }, 3000));
        QCOMPARE(Abouts, 0);
        Closer.stop();
        QVERIFY(Reported.isEmpty());
    }

private:
    // In full screen the window's keys reach the player: Ctrl+P holds the
    // clip and lets it go again, F3 moves it a second on.
    void CheckKeysInFullScreen(TJourney &J) {
        TMPlayer &P = J.P();
        QVERIFY(Until([&] { return QApplication::activeWindow() == J.F.get(); }, 3000));
        QVERIFY(XKeys(QStringLiteral("ctrl+p")));
        QVERIFY(Until([&] { return P.Paused(); }, 3000));
        Pump(PauseAnswerMs); // the answer to the query sent with the pause
        const double Still = P.TimePos();
        Pump(StillShortMs);
        QCOMPARE(P.TimePos(), Still);
        QVERIFY(XKeys(QStringLiteral("ctrl+p")));
        QVERIFY(Until([&] { return !P.Paused(); }, 3000));
        QVERIFY(Until([&] { return P.TimePos() > Still + 0.3; }));

        Pump(ResyncMs); // the estimate follows the answers again
        QElapsedTimer Clock;
        const double Before = P.TimePos();
        Clock.start();
        QVERIFY(XKeys(QStringLiteral("F3")));
        const auto Drift = [&] {
            return P.TimePos() - (Before + static_cast<double>(Clock.elapsed()) / 1000.0);
        };
        Until([&] { return Drift() >= 0.6; }, 4000);
        const double Jumped = Drift();
        QVERIFY2(Jumped >= 0.6 && Jumped < 2.5, qPrintable(QString::number(Jumped)));
    }

    QStringList Reported;
    QTemporaryDir Tmp;
    QString Tone;
    QString LongClip;
    const QSize LongClipSize{320, 180};
};

QTEST_MAIN(TestJourneys)
#include "test_journeys.moc"
