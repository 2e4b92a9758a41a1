// SPDX-License-Identifier: GPL-2.0-or-later
#include "mainwindow/mainfrm.h"

#include "about/About.h"
#include "desktop/desktopsession.h"
#include "player/logstore.h"
#include "player/outsidename.h"
#include "player/pictures.h"
#include "player/playerargs.h"
#include "startup/platformchoice.h"
#include "startup/windowsize.h"
#include "ui/accessiblenames.h"
#include "ui/errorreport.h"
#include "ui/workarea.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>

namespace {

// An action's icon: the desktop icon theme's icon of that name (or, by the
// theme's rules, of the name without its last "-part": media-seek-backward-10
// is media-seek-backward where a theme has no icon of its own for it), and
// where the theme has none, the program's own drawing (:/actions/NAME.svg,
// scalable, so crisp at any scale). An empty name: no icon.
//
// A theme's icons are often pictures of a few fixed sizes (24 and 48 only,
// say), and for a 2x screen Qt would take the picture nearest to the size in
// logical pixels and scale it up. So the theme's picture is taken once for
// each size the bars and menus draw, at 1x and at 2x, each from the nearest
// larger picture of the theme.
QIcon ActionIcon(const char *Name) {
    if (*Name == '\0')
        return QIcon();
    const QString Icon = QString::fromLatin1(Name);
    const QIcon Themed = QIcon::fromTheme(Icon);
    if (Themed.isNull() || Themed.availableSizes().isEmpty())
        return QIcon(QStringLiteral(":/actions/%1.svg").arg(Icon));
    QIcon Sized;
    for (const int Size : {16, 32}) {
        // A scalable theme draws any size; a theme of fixed sizes gives the
        // nearest one, which may be smaller: then the smallest picture at
        // least that large is scaled down (or, where none is, the largest).
        QPixmap Picture = Themed.pixmap(QSize(Size, Size), 1.0);
        if (Picture.width() < Size) {
            QSize From;
            for (const QSize &Candidate : Themed.availableSizes()) {
                const bool Fits = Candidate.width() >= Size, Fitted = From.width() >= Size;
                if (From.isEmpty() || (Fits && (!Fitted || Candidate.width() < From.width())) ||
                    (!Fits && !Fitted && Candidate.width() > From.width()))
                    From = Candidate;
            }
            Picture = Themed.pixmap(From, 1.0);
        }
        Sized.addPixmap(
            Picture.size() == QSize(Size, Size)
                ? Picture
                : Picture.scaled(Size, Size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return Sized;
}

// ---------------------------------------------------------------------------
// The commands

using TInputs = TUpdateInputs;

// One command of the main window: its action of the form and everything about
// it but its places in the bars.
struct TCommand {
    QAction *Ui::frmMain::*Action;
    const char *Category; // groups the actions in the customise dialog
    const char *Caption;
    const char *Hint;     // short hint (a bar button's tool tip) "|" long hint; "": none
    const char *ShortCut; // "": none; keys "; " apart, the first one shown in menus
    const char *Icon;     // the icon's name in the desktop's icon theme (see ActionIcon); "": none
    void (TfrmMain::*Execute)(QObject *Sender); // nullptr: no handler of the window
    TRule Enabled;                              // nullptr: the platform keeps the action's state
    TRule Checked;                              // nullptr: the action carries no check mark
    bool Seeks = false;                         // it moves the position (the bus's seeks follow it)
};

using F = TfrmMain;

// Every command, in the order of the action list. An action with a rule is
// disabled until the first action update. Columns: action, category, caption,
// hint, shortcut, icon, handler, enabled when, checked when, seeks.
constexpr TCommand Commands[] = {
    {&F::ctnFileOpen, "File", "File open", "file open|open new media file", "", "document-open",
     &F::DoFileOpen, Always, nullptr},
    {&F::ctnPlay, "Play", "Play", "play|play current media", "", "media-playback-start", &F::DoPlay,
     [](const TInputs &In) { return MediumReady(In) && (!In.Active || In.Paused); }, nullptr},
    {&F::ctnPause, "Play", "Pause", "pause|pause current playback", "Ctrl+P",
     "media-playback-pause", &F::DoPause, Always, [](const TInputs &In) { return In.Paused; }},
    {&F::ctnStop, "File", "Stop", "stop|stop current playback", "", "media-playback-stop",
     &F::DoStop, WhilePlaying, nullptr},
    {&F::ctnFramStep, "Play", "Frame step", "frame step|step to next frame", "Ctrl+R; .",
     "media-skip-forward-frame", &F::DoFrameStep, WhilePlaying, nullptr},
    {&F::ctnBack01, "Play", "Go back 1 sec", "go back 1 sec.|go back 1 second", "F2",
     "media-seek-backward-1", &F::DoBack01, WhilePlaying, nullptr, true},
    {&F::ctnBack10, "Play", "Go back 10 secs", "go back 10 secs.|go back 10 seconds",
     "Shift+F2; Left", "media-seek-backward-10", &F::DoBack10, WhilePlaying, nullptr, true},
    {&F::ctnBack60, "Play", "Go back 60 secs", "go back 60 secs.|go back 60 seconds",
     "Ctrl+F2; Down", "media-seek-backward-60", &F::DoBack60, WhilePlaying, nullptr, true},
    {&F::ctnForward01, "Play", "Go forward 1 sec", "go forward 1 sec.|go forward 1 second", "F3",
     "media-seek-forward-1", &F::DoForward01, WhilePlaying, nullptr, true},
    {&F::ctnForward10, "Play", "Go forward 10 secs", "go forward 10 secs.|go forward 10 seconds",
     "Shift+F3; Right", "media-seek-forward-10", &F::DoForward10, WhilePlaying, nullptr, true},
    {&F::ctnForward60, "Play", "Go forward 60 secs", "go forward 60 secs.|go forward 60 seconds",
     "Ctrl+F3; Up", "media-seek-forward-60", &F::DoForward60, WhilePlaying, nullptr, true},
    {&F::ctnSpeedDec, "Play", "Speed dec", "dec. speed|decrease playback speed", "[",
     "media-playback-slower", &F::DoSpeedDec, WhilePlaying, nullptr},
    {&F::ctnSpeedDef, "Play", "Speed def", "default speed|default playback speed", "Backspace",
     "media-playback-normal", &F::DoSpeedDef,
     [](const TInputs &In) { return In.Active && In.SpeedChanged; }, nullptr},
    {&F::ctnSpeedInc, "Play", "Speed Inc", "inc. speed|increase playback speed", "]",
     "media-playback-faster", &F::DoSpeedInc, WhilePlaying, nullptr},
    {&F::ctnOsdToogle, "Options", "Osd toogle", "osd toogle|toogle osd messages", "", "view-osd",
     &F::DoOsdToogle, PlayingVideo, nullptr},
    {&F::ctnFrameDropToogle, "Options", "Frame-drop toogle",
     "toogle framedrop|toogle frame dropping mode", "", "media-frame-drop", &F::DoFrameDropToogle,
     PlayingVideo, nullptr},
    {&F::ctnHaveAudio, "File", "Have audio", "", "", "", nullptr, WhilePlaying, WithAudio},
    {&F::ctnHaveVideo, "File", "Have video", "", "", "", nullptr, WhilePlaying, WithVideo},
    {&F::ctnLogPlayer, "File", "Log player", "log player|show player messages window", "Ctrl+L",
     "text-x-generic", &F::DoLogPlayer, Always, [](const TInputs &In) { return In.LogVisible; }},
    {&F::ctnProperties, "File", "Properties", "properties|show media properties", "",
     "document-properties", &F::DoProperies, Always,
     [](const TInputs &In) { return In.PropVisible; }},
    {&F::ctnClose, "File", "Close", "close|exit player", "", "application-exit", &F::Do_Close,
     Always, nullptr},
    {&F::ctnAspectAutodetect, "Options", "Autodetect", "autodetect aspect|autodetect video size",
     "", "aspect-ratio-auto", &F::DoAspectAutodetect, WhileIdle,
     [](const TInputs &In) { return In.Aspect == mpaAutoDetect; }},
    {&F::ctnAspect40_30, "Options", "40/30", "aspect 40/30|video aspect 40/30", "",
     "aspect-ratio-4-3", &F::DoAspect40_30, WhileIdle,
     [](const TInputs &In) { return In.Aspect == mpa40_30; }},
    {&F::ctnAspect160_90, "Options", "160/90", "aspect 160/90|video aspect 160/90", "",
     "aspect-ratio-16-9", &F::DoAspect160_90, WhileIdle,
     [](const TInputs &In) { return In.Aspect == mpa160_90; }},
    {&F::ctnAspect235_10, "Options", "235/10", "aspect 235/10|video aspect 235/10", "",
     "aspect-ratio-235-1", &F::DoAspect235_10, WhileIdle,
     [](const TInputs &In) { return In.Aspect == mpa235_10; }},
    // While a medium plays the check mark says whether the picture shows at
    // the video's native size (in a panel of that size, or in a wider one
    // that leaves the track bar its room).
    {&F::ctnNativeSize, "Options", "Native size",
     "native size|resize window to fit native video size", "", "zoom-original", &F::DoNativeSize,
     WithVideo,
     [](const TInputs &In) {
         return In.Active
                    ? In.NativeWidth == In.Picture.width() && In.NativeHeight == In.Picture.height()
                    : In.NativeSize;
     }},
    {&F::ctnFullScreen, "Options", "Full screen", "full screen|set to full screen mode", "F",
     "view-fullscreen", &F::DoFullScreen,
     [](const TInputs &In) { return !In.Active || In.HaveVideo; },
     [](const TInputs &In) { return In.FullScreen; }},
    {&F::ctnAudioOutNoSound, "Options", "No sound", "no sound|no sound", "", "audio-output-none",
     &F::DoAudioOutNoSound, WhileIdle, [](const TInputs &In) { return In.AudioOut == maoNoSound; }},
    {&F::ctnAudioOutNull, "Options", "Null", "null audio|null audio", "", "audio-output-null",
     &F::DoAudioOutNull, WhileIdle, [](const TInputs &In) { return In.AudioOut == maoNull; }},
    {&F::ctnAudioOutWin32, "Options", "Win32", "Win32 audio|Win32 audio", "", "audio-speakers",
     &F::DoAudioOutWin32, WhileIdle, [](const TInputs &In) { return In.AudioOut == maoWin32; }},
    {&F::ctnAudioOutDsSound, "Options", "DsSound", "DS sound|Ds sound", "", "audio-card",
     &F::DoAudioOutDsSound, WhileIdle, [](const TInputs &In) { return In.AudioOut == maoDsSound; }},
    {&F::ctnReIndex, "Options", "Re-index", "reindex|reindex video", "", "index-rebuild",
     &F::DoReIndex, WhileIdle, [](const TInputs &In) { return In.ReIndex; }},
    {&F::ctnParams, "Options", "Params", "params|set player params (see docs)", "",
     "utilities-terminal", &F::DoParams, WhileIdle, nullptr},
    {&F::ctnMute, "Play", "Mute", "mute|toogles mute", "M", "audio-volume-muted", &F::DoMuteToogle,
     PlayingAudio, [](const TInputs &In) { return In.Mute; }},
    {&F::ctnResetColor, "Play", "Reset color", "reset color|reset to default colors", "",
     "color-reset", &F::DoResetColor,
     [](const TInputs &In) { return In.Active && In.HaveVideo && !In.DefaultColors; }, nullptr},
    // The volume by the player's own steps; no menu shows them.
    {&F::ctnVolumeDown, "Play", "Volume down", "volume down|turn the volume down", "9; /",
     "audio-volume-low", &F::DoVolumeDown, PlayingAudio, nullptr},
    {&F::ctnVolumeUp, "Play", "Volume up", "volume up|turn the volume up", "0; *",
     "audio-volume-high", &F::DoVolumeUp, PlayingAudio, nullptr},
    // The platform's customise command: it opens the customise dialog.
    {&F::ctnCustomizeActionBars, "Tools", "&Customize", "customize|customize tool bars", "",
     "configure-toolbars", nullptr, nullptr, nullptr},
    {&F::ctnAbout, "Tools", "About", "about|show about form", "", "help-about", &F::pnlClick,
     Always, nullptr},
    // The play queue. Several keys of a command are given as "A; B".
    {&F::ctnNext, "Play", "Next", "next|play the next medium of the queue", ">; N",
     "media-skip-forward", &F::DoNext, [](const TInputs &In) { return In.HasNext; }, nullptr},
    {&F::ctnPrevious, "Play", "Previous", "previous|play the previous medium of the queue", "<; P",
     "media-skip-backward", &F::DoPrevious, [](const TInputs &In) { return In.HasPrevious; },
     nullptr},
    // The tracks of the medium.
    {&F::ctnLoadSubtitles, "File", "Load subtitles...",
     "load subtitles|load a subtitle file for the medium playing", "", "media-view-subtitles-load",
     &F::DoLoadSubtitles, PlayingVideo, nullptr},
    {&F::ctnNextAudio, "Play", "Next audio track",
     "next audio track|switch to the next audio track", "#", "audio-x-generic-next",
     &F::DoNextAudio, [](const TInputs &In) { return In.Active && In.AudioTracks > 1; }, nullptr},
    {&F::ctnNextSubtitle, "Play", "Next subtitle",
     "next subtitle|show the next subtitle track, then none", "J", "media-view-subtitles-next",
     &F::DoNextSubtitle, [](const TInputs &In) { return In.Active && In.SubtitleTracks > 0; },
     nullptr},
    {&F::ctnSubtitlesOnOff, "Play", "Subtitles on/off", "subtitles on/off|show or hide subtitles",
     "V", "media-view-subtitles", &F::DoSubtitlesOnOff,
     [](const TInputs &In) { return In.Active && In.SubtitleTracks > 0; },
     [](const TInputs &In) { return In.SubtitleShown; }},
    {&F::ctnOpenUrl, "File", "Open URL...", "open URL|open a stream or a file by its address", "",
     "document-open-remote", &F::DoOpenUrl, Always, nullptr},
    {&F::ctnSavePicture, "Tools", "Save picture",
     "save picture|save the frame shown as a picture in the Pictures folder", "Ctrl+S",
     "camera-photo", &F::DoSavePicture, PlayingVideo, nullptr},
};

// The keys of a command's ShortCut column.
QList<QKeySequence> ShortCutsOf(const char *Text) {
    if (*Text == '\0')
        return {};
    return QKeySequence::listFromString(QString::fromLatin1(Text), QKeySequence::PortableText);
}

const TCommand *CommandOf(const TfrmMain &Form, const QAction *Action) {
    for (const TCommand &Command : Commands)
        if (Form.*Command.Action == Action)
            return &Command;
    return nullptr;
}

} // namespace

// Text helpers

std::string TfrmMain::MediaFileName(const std::string &MediaAddr) {
    // A name that holds a double quote comes as one quoted argument with
    // the quote escaped: its own text is what is named.
    if (MediaAddr.find("\\\"") != std::string::npos) {
        const std::vector<std::string> Args = SplitCommandLine(MediaAddr);
        if (Args.size() == 1) {
            const std::size_t Slash = Args[0].find_last_of('/');
            return Slash == std::string::npos ? Args[0] : Args[0].substr(Slash + 1);
        }
    }
    const std::size_t Last = MediaAddr.find_last_of("\\/:");
    std::string Name = Last == std::string::npos ? MediaAddr : MediaAddr.substr(Last + 1);
    Name.erase(std::remove(Name.begin(), Name.end(), '"'), Name.end());
    return Name;
}

std::string TfrmMain::CaptionText(bool Active, const std::string &MediaAddr) {
    if (!Active)
        return "Velmora";
    // A network address is shown as its reader would write it.
    std::string Title;
    if (!NetworkMediaTitle(MediaAddr, Title))
        Title = MediaFileName(MediaAddr);
    // Written out where it would hide or turn around what it shows; a title
    // bar has room for more than a message.
    return "Velmora [" + DisplayedName(Title, 2 * ShownNameChars) + "]";
}

namespace {
// A window title as written: Qt takes "[*]" for its modified mark, and
// "[*][*]" for a literal "[*]".
QString LiteralTitle(const std::string &Title) {
    return QString::fromStdString(Title).replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}
} // namespace

std::vector<std::string> TfrmMain::DroppedUris(const QMimeData *Data) {
    std::vector<std::string> Uris;
    if (Data == nullptr || !Data->hasUrls())
        return Uris;
    // File names are bytes. Read them from the uri-list itself: going through
    // QUrl and QString would replace bytes that are not UTF-8.
    const QByteArray List = Data->data(QStringLiteral("text/uri-list"));
    if (!List.isEmpty()) {
        for (QByteArray Line : List.split('\n')) {
            Line = Line.trimmed();
            if (!Line.isEmpty() && !Line.startsWith('#'))
                Uris.push_back(Line.toStdString());
        }
        return Uris;
    }
    const QList<QUrl> Urls = Data->urls();
    for (const QUrl &Url : Urls)
        Uris.push_back(Url.toEncoded().toStdString());
    return Uris;
}

QStringList TfrmMain::MediaNameFilters() {
    // The media types are those the desktop entry declares.
    QStringList Patterns;
    QFile Entry(QStringLiteral(":/velmora.desktop"));
    if (Entry.open(QIODevice::ReadOnly)) {
        const QMimeDatabase Types;
        for (const QByteArray &Line : Entry.readAll().split('\n')) {
            if (!Line.startsWith("MimeType="))
                continue;
            for (const QByteArray &Name : Line.mid(9).trimmed().split(';')) {
                const QMimeType Type = Types.mimeTypeForName(QString::fromLatin1(Name));
                if (Type.isValid())
                    for (const QString &Glob : Type.globPatterns())
                        if (!Patterns.contains(Glob))
                            Patterns << Glob;
            }
        }
    }
    QStringList Filters;
    if (!Patterns.isEmpty())
        Filters << QStringLiteral("Media files (%1)").arg(Patterns.join(QLatin1Char(' ')));
    Filters << QStringLiteral("All files (*)");
    return Filters;
}

// ---------------------------------------------------------------------------
// Construction and destruction

TfrmMain::TfrmMain(const std::string &FirstArgument, QWidget *Parent)
    : TfrmMain(FirstArgument.empty() ? std::vector<std::string>()
                                     : std::vector<std::string>{FirstArgument},
               Parent) {}

TfrmMain::TfrmMain(const std::vector<std::string> &Arguments, QWidget *Parent)
    : QMainWindow(Parent) {
    // The form's pictures live in the program's resources.
    static const bool ResourcesReady = [] {
        Q_INIT_RESOURCE(velmora);
        return true;
    }();
    (void)ResourcesReady;

    ui::InstallAccessibleNames();
    setupUi(this);
    // A new window's size and its bars' heights (windowsize.h); the panel
    // between the bars takes the rest.
    resize(NewWindowWidth, NewWindowHeight);
    ActionMainMenuBar->setMinimumHeight(MenuBarHeight);
    pnlBottom->setFixedHeight(BottomBarHeight);
    pnl->installEventFilter(this);

    // The player lies on the central panel, above the placeholder, and lays
    // itself out there: it fills the panel, and while a video plays it takes
    // the largest place of the video's shape, centred. Around it the panel
    // is black. It shows while a medium plays; idle, the placeholder shows
    // on the window's own colour.
    FPlayer = new TMPlayer();
    FPlayer->setParent(pnl);
    QPalette Black = pnl->palette();
    Black.setColor(QPalette::Window, Qt::black);
    pnl->setPalette(Black);
    // The mouse on the picture (controls.cpp).
    FPlayer->installEventFilter(this);

    FPlayer->SetOnChangeAudioDelay([this](TMPlayer *Sender) { DoPlayerAudioDelay(Sender); });
    FPlayer->SetOnChangeProp(
        [this](void *Sender, int Index) { DoPlayerChangeProp(Sender, Index); });
    FPlayer->SetOnChangeSpeed([this](TMPlayer *Sender) { DoPlayerSpeed(Sender); });
    FPlayer->SetOnChangeVolume([this](TMPlayer *Sender) { DoPlayerVolume(Sender); });
    FPlayer->SetOnProgress([this](TMPlayer *Sender) { DoPlayerProgress(Sender); });
    FPlayer->SetOnTimer([this](TMPlayer *) { ShowTimeAtTick(); });
    FPlayer->SetOnStartPlay([this](TMPlayer *Sender) { DoPlayerStartPlay(Sender); });
    FPlayer->SetOnFailure([this](TMPlayer *Sender) { DoPlayerFailure(Sender); });
    FPlayer->SetOnPlayEnd([this](TMPlayer *Sender) { DoPlayerPlayEnd(Sender); });

    FPlayer->SetPaused(false);

    // The medium given on the command line starts as soon as the panel has
    // a window for its picture: the player's own start-up then runs while
    // the rest of the window is built and shown. A problem is told once the
    // window is complete.
    std::vector<std::string> NameProblems;
    std::exception_ptr StartFailure;
    try {
        StartMedia(Arguments, NameProblems);
    } catch (...) {
        StartFailure = std::current_exception();
    }

    // The placeholder's text takes its size (the first text measured loads
    // the fonts: after the player's start).
    Label1->adjustSize();

    // Files dropped from the desktop.
    setAcceptDrops(true);

    // A new window's outer size, centred on the monitor where the person
    // works (the one with the mouse pointer), inside its free area. The
    // native window exists from here on, so its frame is known where the
    // platform knows it before the window is shown.
    (void)winId();
    SetOuterHeight(NewWindowHeight);
    SetOuterWidth(NewWindowWidth);
    PlaceCentred(ui::PointerScreen());
    FPlacedSize = size();

    FNativeSize = true;
    // The hints' long halves arrive as status tips (event() below).

    FTrackBar = new TMZTrackBar();
    FTrackBar->setParent(pnlBottom);
    // Between what it adjusts and the time.
    pnlBottomLayout->insertWidget(pnlBottomLayout->indexOf(lblTime), FTrackBar, 1);
    // Its keys are its own only once the person gives it the focus with
    // Tab; a click leaves them to the window.
    FTrackBar->setFocusPolicy(Qt::NoFocus);
    FTrackBar->installEventFilter(this);
    FTrackBar->setMinimum(TrackMin);
    FTrackBar->setMaximum(TrackMax);
    // However narrow the window or its video, the track bar stays usable.
    FTrackBar->setMinimumWidth(MinTrackBarWidth);
    FTrackBar->SetOnKeyUp([this](TMZTrackBar *Sender, int Key, Qt::KeyboardModifiers Shift) {
        DoTrackBarKeyUp(Sender, Key, Shift);
    });
    FTrackBar->SetOnMouseUp([this](TMZTrackBar *Sender, Qt::MouseButton Button,
                                   Qt::KeyboardModifiers Shift, int X,
                                   int Y) { DoTrackBarMouseUp(Sender, Button, Shift, X, Y); });
    FTrackBar->SetOnWheelEnd([this](TMZTrackBar *) { ApplyTrackBar(); });
    FTrackBar->SetPopupMenu(pppTrackBar);
    FTrackBar->show();
    connect(FTrackBar, &QSlider::valueChanged, this, [this] { DescribeTrackBar(); });
    DescribeTrackBar();

    // The time readout: as wide as its text, and never narrower than the
    // elapsed time, which it shows alone where the window is too narrow.
    lblTime->setMinimumWidth(lblTime->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) +
                             2 * lblTime->margin());
    FTimeTimer = new QTimer(this);
    FTimeTimer->setSingleShot(true);
    // At the change itself: a coarse timer may fire up to 5 % early, before
    // the second has changed, and then once more.
    FTimeTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimeTimer, &QTimer::timeout, this, [this] { ShowTime(); });
    FVolumeShown = new QTimer(this);
    FVolumeShown->setSingleShot(true);
    connect(FVolumeShown, &QTimer::timeout, this, [this] { ShowTime(); });
    FControlsShown = new QTimer(this);
    FControlsShown->setSingleShot(true);
    connect(FControlsShown, &QTimer::timeout, this, [this] { HideControls(); });
    // The keys are the window's until the person moves the focus.
    setFocus(Qt::OtherFocusReason);

    SetUpActionManager();
    FPlayer->setAccessibleName(pnl->accessibleName());

    // The bus runs the window's commands under their own rules.
    TSessionCommands Bus;
    Bus.Play = ctnPlay;
    Bus.Pause = ctnPause;
    Bus.Stop = ctnStop;
    Bus.Close = ctnClose;
    Bus.FileOpen = ctnFileOpen;
    Bus.Next = ctnNext;
    Bus.Previous = ctnPrevious;
    for (const TCommand &Command : Commands)
        if (Command.Seeks && Bus.Seek == nullptr)
            Bus.Seek = this->*Command.Action;
    Bus.Enabled = [this](const QAction *Action) { return CommandEnabled(Action); };
    Bus.MediumReady = [this] { return MediumReady(CurrentUpdateInputs()); };
    FDesktop =
        std::make_unique<TDesktopSession>(this, ActionManager.get(), std::move(Bus), FPlayer,
                                          [this](const std::string &Name) { WMDropFiles({Name}); });

    // An error at the start is reported like any other; the window opens all
    // the same.
    for (const std::string &Problem : NameProblems)
        ui::ShowException(Problem, this);
    if (StartFailure)
        ui::Guarded([&] { std::rethrow_exception(StartFailure); });
}

TfrmMain::~TfrmMain() {
    // Nothing may reach the window while its parts go away.
    FDesktop.reset();
    ActionManager->SetOnUpdate(nullptr);
    FPlayer->SetOnChangeAudioDelay(nullptr);
    FPlayer->SetOnChangeProp(nullptr);
    FPlayer->SetOnChangeSpeed(nullptr);
    FPlayer->SetOnChangeVolume(nullptr);
    FPlayer->SetOnProgress(nullptr);
    FPlayer->SetOnTimer(nullptr);
    FPlayer->SetOnStartPlay(nullptr);
    FPlayer->SetOnFailure(nullptr);
    FPlayer->SetOnPlayEnd(nullptr);
    FTrackBar->SetOnKeyUp(nullptr);
    FTrackBar->SetOnMouseUp(nullptr);
    FTrackBar->SetOnWheelEnd(nullptr);
    FTrackBar->removeEventFilter(this);
    disconnect(FTrackBar, nullptr, this, nullptr);
    FPlayer->removeEventFilter(this);
    pnl->removeEventFilter(this);
    // The player (which ends a running player) and the track bar go with
    // their panels, after this.
    // The bars' layout is never written anywhere.
    ActionManager->SetFileName(QString());
}

void TfrmMain::SetActionIcons() {
    for (const TCommand &Command : Commands)
        (this->*Command.Action)->setIcon(ActionIcon(Command.Icon));
}

void TfrmMain::SetUpActionManager() {
    ActionManager = std::make_unique<TActionManager>();

    // The actions, in order, from the command table.
    for (const TCommand &Command : Commands) {
        QAction *Action = this->*Command.Action;
        const QString Hint = QString::fromLatin1(Command.Hint);
        Action->setText(QString::fromLatin1(Command.Caption));
        Action->setToolTip(Hint.section(QLatin1Char('|'), 0, 0));
        Action->setStatusTip(Hint.section(QLatin1Char('|'), 1));
        Action->setShortcuts(ShortCutsOf(Command.ShortCut));
        Action->setCheckable(Command.Checked != nullptr);
        Action->setEnabled(Command.Enabled == nullptr);
        ActionManager->AddAction(Action, QString::fromLatin1(Command.Category));
        // The window owns the keys of every action, shown in a menu or not.
        addAction(Action);
        if (Command.Execute != nullptr)
            ActionManager->SetOnExecute(Action, [this, Execute = Command.Execute](QAction *Sender) {
                (this->*Execute)(Sender);
            });
    }
    SetActionIcons();
    ActionManager->SetCustomizeAction(ctnCustomizeActionBars);
    ActionManager->SetOnUpdate(
        [this](QAction *Action, bool &Handled) { DoActionManagerUpdate(Action, Handled); });

    // The bar layouts, in display order. An action item shows its action's
    // caption unless it has one of its own. The items of the menu bar and of
    // the lower tool bar carry their action's shortcut, which a menu shows
    // beside the caption (a hidden item shows none).
    using Item = TActionBarItem;
    const auto Act = [](QAction *Action, const char *Caption = "") {
        return Item::MakeAction(Action, QString::fromLatin1(Caption));
    };
    const auto Sep = [] { return Item::MakeSeparator(); };
    const auto Sub = [](const char *Caption, std::vector<Item> Items) {
        return Item::MakeSubmenu(QString::fromLatin1(Caption), std::move(Items));
    };
    const auto Hidden = [](Item Hide) {
        Hide.Visible = false;
        return Hide;
    };
    const std::function<void(std::vector<Item> &)> ShowShortCuts = [&](std::vector<Item> &Items) {
        for (Item &I : Items) {
            if (I.Action != nullptr && I.Visible)
                I.ShortCut = I.Action->shortcut();
            ShowShortCuts(I.Items);
        }
    };

    // Entry 1: a tool-bar layout of every command, image only, bound to no bar.
    TActionBarEntry All;
    All.Items = {Act(ctnFileOpen, "&File Open"),
                 Act(ctnStop, "&Stop"),
                 Act(ctnLogPlayer, "&Log player"),
                 Act(ctnProperties, "&Properties"),
                 Act(ctnClose, "&Close"),
                 Sep(),
                 Act(ctnBack60, "Go &back 60 secs"),
                 Act(ctnBack10, "G&o back 10 secs"),
                 Act(ctnBack01, "&Go back 1 sec"),
                 Act(ctnPlay, "Pl&ay"),
                 Act(ctnPause, "Pa&use"),
                 Act(ctnFramStep, "F&rame step"),
                 Act(ctnForward01, "Go for&ward 1 sec"),
                 Act(ctnForward10, "Go forwar&d 10 secs"),
                 Act(ctnForward60, "Go forward &60 secs"),
                 Act(ctnSpeedDec, "Sp&eed dec"),
                 Act(ctnSpeedDef),
                 Act(ctnSpeedInc, "Speed &Inc"),
                 Act(ctnMute, "&Mute"),
                 Act(ctnResetColor, "Rese&t color"),
                 Sep(),
                 Act(ctnOsdToogle),
                 Act(ctnFrameDropToogle),
                 Act(ctnAspectAutodetect),
                 Act(ctnAspect40_30, "&40/30"),
                 Act(ctnAspect160_90, "&160/90"),
                 Act(ctnAspect235_10, "&235/10"),
                 Act(ctnNativeSize, "&Native size"),
                 Act(ctnFullScreen),
                 Act(ctnAudioOutNoSound),
                 Act(ctnAudioOutNull),
                 Act(ctnAudioOutWin32, "Win&32"),
                 Act(ctnAudioOutDsSound),
                 Act(ctnReIndex, "Re-inde&x"),
                 Act(ctnParams),
                 Sep(),
                 Act(ctnCustomizeActionBars, "Customi&ze")};
    for (Item &I : All.Items)
        I.ShowCaption = false;
    ActionManager->AddActionBar(std::move(All));

    // Entry 2: the menu bar.
    const Item About = Act(ctnAbout, "A&bout");
    TActionBarEntry Menu;
    Menu.Items = {
        Sub("&File",
            {Act(ctnFileOpen, "&Open file"), Act(ctnOpenUrl, "Open &URL..."),
             Act(ctnLoadSubtitles, "Load s&ubtitles..."), Act(ctnStop, "&Stop"), Hidden(Sep()),
             Hidden(Act(ctnHaveAudio, "H&ave audio")), Hidden(Act(ctnHaveVideo, "&Have video")),
             Hidden(Sep()), Hidden(Act(ctnLogPlayer, "&Log player")),
             Act(ctnProperties, "&Media Properties"), Sep(), Act(ctnClose, "&Close")}),
        Sub("Pla&y", {Act(ctnPlay, "&Play"),
                      Sep(),
                      Act(ctnPause, "P&ause"),
                      Act(ctnFramStep, "&Frame step"),
                      Sep(),
                      Act(ctnBack01, "&Go back 1 sec"),
                      Act(ctnBack10, "Go &back 10 secs"),
                      Act(ctnBack60, "Go ba&ck 60 secs"),
                      Act(ctnForward01, "G&o forward 1 sec"),
                      Act(ctnForward10, "Go fo&rward 10 secs"),
                      Act(ctnForward60, "Go for&ward 60 secs"),
                      Sep(),
                      Act(ctnSpeedDec, "&Speed dec"),
                      Act(ctnSpeedDef, "Sp&eed def"),
                      Act(ctnSpeedInc, "Spee&d Inc"),
                      Sep(),
                      Act(ctnMute, "&Mute"),
                      Act(ctnResetColor, "Rese&t color"),
                      Sep(),
                      Act(ctnPrevious, "Pre&vious"),
                      Act(ctnNext, "&Next")}),
        Sub("&Options",
            {Act(ctnOsdToogle, "&Osd toogle"), Act(ctnFrameDropToogle, "&Frame-drop toogle"),
             Sub("&Aspect",
                 {Act(ctnAspectAutodetect, "&Autodetect"), Act(ctnAspect40_30, "&40/30"),
                  Act(ctnAspect160_90, "&160/90"), Act(ctnAspect235_10, "&235/10"), Sep(),
                  Act(ctnNativeSize, "&Native size"), Act(ctnFullScreen, "&Full screen")}),
             Sub("A&udio out",
                 {Act(ctnAudioOutNoSound, "&No sound"), Act(ctnAudioOutNull, "N&ull"),
                  Act(ctnAudioOutWin32, "&Win32"), Act(ctnAudioOutDsSound, "&DsSound")}),
             Act(ctnReIndex, "&Re-index"), Act(ctnParams, "&Params")}),
        Sub("&Tools", {Act(ctnSavePicture, "&Save picture"), Hidden(Act(ctnCustomizeActionBars)),
                       Sep(), About})};
    ShowShortCuts(Menu.Items);
    // The picture's popup menu: the Play and Options menus as the menu bar
    // has them, and Full screen. Further submenus go in this list.
    std::vector<Item> Picture = {Menu.Items[1], Menu.Items[2], Sep(),
                                 Act(ctnFullScreen, "&Full screen")};
    ShowShortCuts(Picture);
    ActionManager->BindMenuBar(ActionManager->AddActionBar(std::move(Menu)), ActionMainMenuBar);
    ActionManager->FillMenu(pppPicture, Picture);
    SetUpTrackMenus();

    // Entry 3: the lower tool bar, 26 pixels high. Its panel pnlButtons is
    // at least 208 wide and grows with the bar to fit the buttons.
    TActionBarEntry Low;
    Low.Items = {Act(ctnPlay, "&Play"), Act(ctnPause, "P&ause"), Act(ctnFullScreen)};
    ShowShortCuts(Low.Items);
    ActionManager->BindToolBar(ActionManager->AddActionBar(std::move(Low)), ActionToolLowBar);

    // The track bar's popup menu, from the mode table: one mode of several.
    auto *Modes = new QActionGroup(this);
    Modes->setExclusive(true);
    for (const TTrackModeRow &Mode : TrackModes) {
        QAction *Item = this->*Mode.Item;
        Item->setText(QString::fromLatin1(Mode.Caption));
        Item->setCheckable(true);
        Modes->addAction(Item);
        pppTrackBar->addAction(Item);
        connect(Item, &QAction::triggered, this,
                [this, Item] { ui::Guarded([&] { DoTrackMenuItemClick(Item); }); });
    }

    // Any change to an action, by the update or by anything else, makes the
    // next idle update a full one.
    for (QAction *Item : findChildren<QAction *>()) {
        connect(Item, &QAction::changed, this, [this] { FActionsChanged = true; });
        connect(Item, &QAction::toggled, this, [this] { FActionsChanged = true; });
    }
}

// ---------------------------------------------------------------------------
// Opening media

bool TfrmMain::ReadMediaName(const std::string &Text, TNameSource Source, std::string &Medium) {
    std::string Problem;
    if (MediaNameOf(Text, Source, Medium, Problem))
        return true;
    LogRefusedName(Text);
    ui::ShowException(Problem, this);
    return false;
}

bool TfrmMain::MediaNameOf(const std::string &Text, TNameSource Source, std::string &Medium,
                           std::string &Problem) {
    return MediaAddrOf(Text, Source, Medium, Problem);
}

void TfrmMain::LogRefusedName(const std::string &Text) {
    // The message shows the name shortened and written out; the log keeps it whole.
    FPlayer->LogStore().AddLine("Refused the name: " + Text);
}

void TfrmMain::StartFromCommandLine(const std::string &Argument) {
    std::vector<std::string> NameProblems;
    StartMedia(Argument.empty() ? std::vector<std::string>() : std::vector<std::string>{Argument},
               NameProblems);
    for (const std::string &Problem : NameProblems)
        ui::ShowException(Problem, this);
}

void TfrmMain::StartMedia(const std::vector<std::string> &Arguments,
                          std::vector<std::string> &NameProblems) {
    std::vector<std::string> Media;
    for (const std::string &Argument : Arguments) {
        if (Argument.empty())
            continue;
        std::string Addr, Problem;
        if (MediaNameOf(Argument, TNameSource::nsCommandLine, Addr, Problem))
            Media.push_back(Addr);
        else {
            NameProblems.push_back(Problem);
            LogRefusedName(Argument);
        }
    }
    if (Media.empty())
        return;
    FQueue.Replace(std::move(Media));
    FPlayer->SetMediaAddr(FQueue.CurrentMedium());
    StartPlayer();
}

void TfrmMain::PlayQueue(std::vector<std::string> Media, bool StopAtOnce) {
    if (Media.empty())
        return;
    FQueue.Replace(std::move(Media));
    FPlayer->SetActive(false);
    OpenMediaName(FQueue.CurrentMedium(), StopAtOnce);
}

void TfrmMain::DoPlayerPlayEnd(TMPlayer *) {
    // The failure of this run, if any, is told right after this event; the
    // queue moves on once the end of the run is done.
    FRunFailed = false;
    FHiddenSubtitle = -1;
    const unsigned Request = FOpenRequest;
    QTimer::singleShot(0, this, [this, Request] { ui::Guarded([&] { AdvanceQueue(Request); }); });
}

void TfrmMain::AdvanceQueue(unsigned Request) {
    // Only a medium that ended by itself (played to its end, or failed and
    // was told) moves the queue on; a stop, a new choice or the program's
    // end does not.
    if (FClosing || FStarting || Request != FOpenRequest || FPlayer->Active())
        return;
    if (FPlayer->StopRequested() && !FRunFailed)
        return;
    if (!FQueue.Ended(FRunFailed))
        return;
    OpenMediaName(FQueue.CurrentMedium(), false);
}

// ---------------------------------------------------------------------------
// Tracks and chapters

namespace {
// A text of the player's as a menu caption: an "&" is shown, not a mnemonic.
QString MenuText(const std::string &Text) {
    return QString::fromUtf8(Text.c_str()).replace(QLatin1Char('&'), QLatin1String("&&"));
}
} // namespace

void TfrmMain::SetUpTrackMenus() {
    FAudioMenu = new QMenu(QStringLiteral("&Audio"), this);
    FSubtitleMenu = new QMenu(QStringLiteral("&Subtitles"), this);
    FChapterMenu = new QMenu(QStringLiteral("&Chapters"), this);
    QAction *Tools = nullptr;
    for (QAction *Item : ActionMainMenuBar->actions())
        if (Item->text() == QLatin1String("&Tools"))
            Tools = Item;
    // On the picture's popup menu too, before its Full screen.
    QAction *PictureEnd = nullptr;
    for (QAction *Item : pppPicture->actions())
        if (Item->isSeparator() && PictureEnd == nullptr)
            PictureEnd = Item;
    for (QMenu *Menu : {FAudioMenu, FSubtitleMenu, FChapterMenu}) {
        ActionMainMenuBar->insertMenu(Tools, Menu);
        pppPicture->insertMenu(PictureEnd, Menu);
        // Filled from the player's tracks each time it opens.
        connect(Menu, &QMenu::aboutToShow, this, [this, Menu] { FillTrackMenu(Menu); });
    }
}

void TfrmMain::FillTrackMenu(QMenu *Menu) {
    ActionManager->UpdateActions();
    Menu->clear();
    const TMediaTracks &Tracks = FPlayer->Tracks();
    const bool Active = FPlayer->Active();
    const auto Item = [&](const QString &Text, bool Checked, std::function<void()> Run) {
        QAction *A = Menu->addAction(Text);
        A->setCheckable(true);
        A->setChecked(Checked);
        A->setEnabled(Active);
        connect(A, &QAction::triggered, this, [this, Run = std::move(Run)] {
            // The run the menu was made for may have ended meanwhile.
            if (FPlayer->Active())
                ui::Guarded(Run);
        });
    };
    const auto None = [&](const char *Text) {
        Menu->addAction(QString::fromLatin1(Text))->setEnabled(false);
    };
    if (Menu == FAudioMenu) {
        for (const TMediaTrack &T : Tracks.Audio())
            Item(MenuText(TMediaTracks::Label(T)),
                 T.Id == Tracks.CurrentAudio() || (Tracks.Audio().size() == 1),
                 [this, Id = T.Id] { FPlayer->SelectAudio(Id); });
        if (Tracks.Audio().empty())
            None("No audio tracks");
        Menu->addSeparator();
        Menu->addAction(ctnNextAudio);
    } else if (Menu == FSubtitleMenu) {
        const int Current = Tracks.CurrentSubtitle();
        Item(QStringLiteral("Off"), Current < 0, [this] { FPlayer->SelectSubtitle(-1); });
        for (std::size_t I = 0; I < Tracks.Subtitles().size(); ++I)
            Item(MenuText(TMediaTracks::Label(Tracks.Subtitles()[I])), int(I) == Current,
                 [this, I] { FPlayer->SelectSubtitle(int(I)); });
        Menu->addSeparator();
        Menu->addAction(ctnNextSubtitle);
        Menu->addAction(ctnSubtitlesOnOff);
        Menu->addAction(ctnLoadSubtitles);
    } else if (Menu == FChapterMenu) {
        const int Current = Tracks.ChapterAt(FPlayer->TimePos());
        for (std::size_t I = 0; I < Tracks.Chapters().size(); ++I)
            Item(MenuText(TMediaTracks::Label(Tracks.Chapters()[I])), int(I) == Current,
                 [this, Id = Tracks.Chapters()[I].Id] { FPlayer->SeekChapter(Id); });
        if (Tracks.Chapters().empty())
            None("No chapters");
    }
}

void TfrmMain::DoOpenUrl(QObject *) {
    // The address is read as the bus's names are: a network address or a
    // file: URI. One that cannot be played is said in the box, which stays
    // open with the text for another try.
    const QString Prompt =
        QStringLiteral("Address of the medium (http://..., rtsp://..., file:///...):");
    QInputDialog Dialog(this);
    Dialog.setInputMode(QInputDialog::TextInput);
    Dialog.setWindowTitle(QStringLiteral("Open URL"));
    Dialog.setLabelText(Prompt);
    for (;;) {
        if (Dialog.exec() != QDialog::Accepted || FClosing)
            return;
        const std::string Text = Dialog.textValue().trimmed().toStdString();
        std::string Addr, Problem;
        if (MediaNameOf(Text, TNameSource::nsBus, Addr, Problem)) {
            PlayQueue({Addr}, false);
            return;
        }
        LogRefusedName(Text);
        Dialog.setLabelText(Prompt + QStringLiteral("\n\n") + QString::fromStdString(Problem));
    }
}

void TfrmMain::DoSavePicture(QObject *) {
    if (!FPlayer->Active() || !FPlayer->HaveVideo() || FPictureWait != nullptr)
        return;
    const pid_t Run = FPlayer->ProcessId();
    const std::string Dir = PictureDirOf(Run);
    const std::vector<std::string> Before = PicturesIn(Dir);
    const std::string Name = SavedPictureName(FPlayer->MediaAddr(), FPlayer->TimePos());
    FPlayer->TakePicture();
    // The player writes the picture when the frame passes its filter: look
    // for a new, complete file in the run's folder, for a few seconds.
    FPictureWait = new QTimer(this);
    auto Started = std::make_shared<QElapsedTimer>();
    Started->start();
    auto LastSize = std::make_shared<qint64>(-1);
    connect(FPictureWait, &QTimer::timeout, this, [=] {
        const auto Done = [this](const std::string &Words, bool Failed) {
            FPictureWait->deleteLater();
            FPictureWait = nullptr;
            TellPicture(Words, Failed);
        };
        if (FPlayer->ProcessId() != Run)
            return Done("The picture could not be saved: the medium ended first.", true);
        std::string Found;
        for (const std::string &Path : PicturesIn(Dir))
            if (std::find(Before.begin(), Before.end(), Path) == Before.end())
                Found = Path;
        if (!Found.empty()) {
            const qint64 Size = QFileInfo(QFile::decodeName(Found.c_str())).size();
            // Complete once its size stands still between two looks.
            if (Size > 0 && Size == *LastSize) {
                const QString Pictures =
                    QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
                QDir().mkpath(Pictures);
                std::string Placed, Error;
                if (MovePicture(Found, QFile::encodeName(Pictures).toStdString(), Name, Placed,
                                Error))
                    return Done("The picture was saved as " + Placed + ".", false);
                return Done("The picture could not be saved in " + Pictures.toStdString() + ": " +
                                Error + ".",
                            true);
            }
            *LastSize = Size;
        }
        if (Started->elapsed() >= PictureWaitMs)
            Done("The picture could not be saved: the player made none (extra parameters with "
                 "their own \"-vf\" leave out the filter it needs).",
                 true);
    });
    FPictureWait->start(50);
}

void TfrmMain::TellPicture(const std::string &Words, bool Failed) {
    FPictureNotice = Words;
    if (Failed) {
        ui::ShowException(Words, this);
        return;
    }
    // Over the picture, for a few seconds; nothing to answer.
    const QRect Over(FPlayer->mapToGlobal(QPoint(0, 0)), FPlayer->size());
    QToolTip::showText(Over.center(), QString::fromStdString(Words), this, QRect(), 5000);
}

void TfrmMain::DoLoadSubtitles(QObject *) {
    if (!FPlayer->Active())
        return;
    QFileDialog Dialog(this);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setWindowTitle(QStringLiteral("Load subtitles"));
    Dialog.setNameFilters(
        {QStringLiteral("Subtitle files (*.srt *.sub *.ssa *.ass *.txt *.smi *.vtt)"),
         QStringLiteral("All files (*)")});
    if (Dialog.exec() != QDialog::Accepted || FClosing || !FPlayer->Active())
        return;
    const QStringList Selected = Dialog.selectedFiles();
    if (Selected.isEmpty())
        return;
    FPlayer->LoadSubtitles(QFile::encodeName(Selected.front()).toStdString());
}

void TfrmMain::DoNextAudio(QObject *) {
    const auto &Audio = FPlayer->Tracks().Audio();
    if (!FPlayer->Active() || Audio.size() < 2)
        return;
    // After the current one, round; from the first when none is known.
    std::size_t Next = 0;
    for (std::size_t I = 0; I < Audio.size(); ++I)
        if (Audio[I].Id == FPlayer->Tracks().CurrentAudio())
            Next = (I + 1) % Audio.size();
    FPlayer->SelectAudio(Audio[Next].Id);
}

void TfrmMain::DoNextSubtitle(QObject *) {
    const int Count = static_cast<int>(FPlayer->Tracks().Subtitles().size());
    if (!FPlayer->Active() || Count == 0)
        return;
    // Each track in turn, then none.
    const int Current = FPlayer->Tracks().CurrentSubtitle();
    FPlayer->SelectSubtitle(Current + 1 < Count ? Current + 1 : -1);
}

void TfrmMain::DoSubtitlesOnOff(QObject *) {
    const int Count = static_cast<int>(FPlayer->Tracks().Subtitles().size());
    if (!FPlayer->Active() || Count == 0)
        return;
    const int Current = FPlayer->Tracks().CurrentSubtitle();
    if (Current >= 0) {
        FHiddenSubtitle = Current;
        FPlayer->SelectSubtitle(-1);
    } else
        FPlayer->SelectSubtitle(FHiddenSubtitle >= 0 && FHiddenSubtitle < Count ? FHiddenSubtitle
                                                                                : 0);
}

void TfrmMain::DoNext(QObject *) {
    if (!FQueue.Next())
        return;
    // As a drop: the player that plays is ended at once, not waited for
    // while it quits (up to a tenth of a second).
    FPlayer->SetActive(false);
    OpenMediaName(FQueue.CurrentMedium(), true);
}

void TfrmMain::DoPrevious(QObject *) {
    if (!FQueue.Previous())
        return;
    // As a drop: the player that plays is ended at once, not waited for
    // while it quits (up to a tenth of a second).
    FPlayer->SetActive(false);
    OpenMediaName(FQueue.CurrentMedium(), true);
}

void TfrmMain::OpenMediaName(const std::string &Addr, bool StopAtOnce) {
    const unsigned Request = ++FOpenRequest;
    if (FStarting) {
        // A start is under way, in its short wait before the player runs:
        // it takes this medium instead, and only one run starts.
        FPlayer->SetMediaAddr(Addr);
        return;
    }
    // A second stop request ends a player that is still running at once.
    if (StopAtOnce)
        FPlayer->SetActive(false);
    // Bounded: a player that does not quit is killed (TMPlayer::QuitWaitMs).
    while (FPlayer->Active() && Request == FOpenRequest && !FClosing)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (Request != FOpenRequest || FClosing)
        return; // a later request has taken over, or the program ends
    FPlayer->SetMediaAddr(Addr);
    FStarting = true;
    try {
        StartPlayer();
    } catch (...) {
        FStarting = false;
        throw;
    }
    FStarting = false;
}

void TfrmMain::StartPlayer() {
    // The player draws into the panel's window through its X11 id; any
    // other platform's id would name some other window, or none.
    const std::string Platform = QGuiApplication::platformName().toStdString();
    if (!PlayerCanDrawOn(Platform))
        throw EMPlayerExeption(
            "Velmora could not play \"" + MediaDisplayName(FPlayer->MediaAddr()) +
            "\": the player draws only into X11 windows, and Velmora runs on Qt's \"" + Platform +
            "\" platform.\n\nStart Velmora under X11 or XWayland, without \"-platform\" or "
            "with \"-platform xcb\".");
    // The player's window is on the panel while a medium plays (idle, the
    // placeholder shows there).
    FPlayer->show();
    pnl->setAutoFillBackground(true);
    struct TBackToIdle {
        TfrmMain &Form;
        ~TBackToIdle() {
            if (!Form.FPlayer->Active()) {
                Form.FPlayer->hide();
                Form.pnl->setAutoFillBackground(false);
            }
        }
    } BackToIdle{*this};
    try {
        FPlayer->SetActive(true);
    } catch (const EMPlayerExeption &E) {
        const std::string Error = E.what();
        const std::string Name = "\"" + MediaDisplayName(FPlayer->MediaAddr()) + "\"";
        const std::string Where = FPlayer->MPlayerPath() + "/VideoPlayer.DLL";
        if (Error == "mplayer not found")
            throw EMPlayerExeption("Velmora could not play " + Name +
                                   ": its player program is missing (mplayer not found).\n\n"
                                   "Velmora looks for " +
                                   Where +
                                   ". Reinstall the package \"velmora\" and make sure the "
                                   "package \"mplayer\" is installed.");
        const std::string Spawn = "mplayer could not be started: ";
        if (Error.compare(0, Spawn.size(), Spawn) == 0)
            throw EMPlayerExeption("Velmora could not play " + Name + ": its player program " +
                                   Where + " cannot be started (" + Error.substr(Spawn.size()) +
                                   ").\n\nReinstall the package \"velmora\" and make sure "
                                   "the package \"mplayer\" is installed.");
        throw;
    }
}

void TfrmMain::DoPlayerFailure(TMPlayer *Sender) {
    FRunFailed = true;
    const std::string Message = DescribeRunFailure(Sender->RunFailure());
    if (Message.empty() || FClosing)
        return;
    // Shown once the end of the run is done, over this window.
    QTimer::singleShot(0, this, [this, Message] {
        if (!FClosing)
            ui::ShowException(Message, this);
    });
}

void TfrmMain::WMDropFiles(const std::vector<std::string> &Files) {
    if (Files.empty()) {
        // A drop without a file: what plays is asked to stop.
        FPlayer->SetActive(false);
        return;
    }
    // The whole names: a cut one would lead to another file, or to none.
    // The names that can be played become the queue; each one that cannot
    // is told, and when none can, what plays goes on.
    std::vector<std::string> Media;
    for (const std::string &Name : Files) {
        std::string Addr;
        if (ReadMediaName(
                Name, IsNetworkAddress(Name) ? TNameSource::nsBus : TNameSource::nsFileOpen, Addr))
            Media.push_back(Addr);
    }
    if (Media.empty())
        return;
    raise();
    activateWindow();
    PlayQueue(std::move(Media), true);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent *Event) {
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent *Event) {
    // The drag source waits for this handler: the first name is read now;
    // the opening, which waits for the player, and any report come once it
    // has returned.
    const std::vector<std::string> Uris = DroppedUris(Event->mimeData());
    Event->acceptProposedAction();
    std::vector<std::string> Files, Problems;
    for (const std::string &Uri : Uris) {
        const TOutsideName Name = ReadOutsideName(Uri, TNameSource::nsDrop);
        if (Name.Ok())
            Files.push_back(Name.Medium);
        else {
            Problems.push_back(Name.Problem);
            LogRefusedName(Uri);
        }
    }
    QTimer::singleShot(0, this, [this, Files, Problems] {
        if (FClosing)
            return;
        for (const std::string &Problem : Problems)
            ui::ShowException(Problem, this);
        // A drop of names that none can be played leaves what plays.
        if (!Files.empty() || Problems.empty())
            ui::Guarded([&] { WMDropFiles(Files); });
    });
}

// ---------------------------------------------------------------------------
// Action state update

void TfrmMain::SetLabelCaption(const QString &Caption) {
    if (Label1->text() == Caption)
        return;
    Label1->setText(Caption);
    // The label sizes itself to its text.
    Label1->adjustSize();
}

void TfrmMain::UpdateWindowState(const TInputs &In) {
    if (In.Active) {
        // What the run waits for shows until it plays on.
        std::string Caption = CaptionText(true, In.MediaAddr);
        if (In.MediaWait == mwOpening)
            Caption += " (still opening the medium)";
        else if (In.MediaWait == mwData)
            Caption += " (waiting for the medium)";
        setWindowTitle(LiteralTitle(Caption));
        FTrackBar->setEnabled(true);
        for (const TTrackModeRow &Mode : TrackModes) {
            QAction *Item = this->*Mode.Item;
            Item->setChecked(FTrackMode == Mode.Mode);
            Item->setEnabled(Mode.Enabled(In));
        }
        PlacePlaceholder();
        SetLabelCaption(QStringLiteral("Playing Music"));
        FWasActive = true;
        // The picture on black, where the panel has room for it (else the
        // player's window would lie over the bars).
        if (!In.PictureShown && !In.Panel.isEmpty())
            FPlayer->show();
        pnl->setAutoFillBackground(true);
        // Without a picture the bottom bar says what plays.
        const bool Title = In.HaveAudio && !In.HaveVideo;
        if (Title) {
            const QString Name = QString::fromStdString(In.Title);
            lblTitle->setToolTip(Name);
            lblTitle->setText(lblTitle->fontMetrics().elidedText(Name, Qt::ElideRight, 320));
        }
        lblTitle->setVisible(Title);
    } else {
        PlacePlaceholder();
        SetLabelCaption(QStringLiteral("Drag and drop a file to play"));
        if (FWasActive) {
            // The label has just changed its width: place it once more.
            PlacePlaceholder();
        }
        setWindowTitle(LiteralTitle(CaptionText(false, std::string())));
        FTrackBar->setEnabled(false);
        FTrackBar->setValue(FTrackBar->minimum());
        FWasActive = false;
        // The placeholder on the window's own colour, nothing over it.
        if (In.PictureShown)
            FPlayer->hide();
        pnl->setAutoFillBackground(false);
        lblTitle->hide();
    }
    DescribeTrackBar();
    ShowTime();
}

TfrmMain::TUpdateInputs TfrmMain::CurrentUpdateInputs() const {
    TUpdateInputs In;
    In.Active = FPlayer->Active();
    In.MediaWait = FPlayer->MediaWait();
    In.Paused = FPlayer->Paused();
    In.HaveAudio = FPlayer->HaveAudio();
    In.HaveVideo = FPlayer->HaveVideo();
    In.SpeedChanged = FPlayer->SpeedChanged();
    In.Mute = FPlayer->Mute();
    In.DefaultColors = FPlayer->IsDefaultColors();
    In.FullScreen = FPlayer->FullScreen();
    In.ReIndex = FPlayer->ReIndex();
    In.LogVisible = FPlayer->LogVisible();
    In.PropVisible = FPlayer->PropVisible();
    In.PlayerExists = FPlayer->PlayerExists();
    In.NativeSize = FNativeSize;
    In.WasActive = FWasActive;
    In.TrackBarEnabled = FTrackBar->isEnabled();
    In.PictureShown = !FPlayer->isHidden();
    In.HasNext = FQueue.HasNext();
    In.HasPrevious = FQueue.HasPrevious();
    const TMediaTracks &Tracks = FPlayer->Tracks();
    In.AudioTracks = static_cast<int>(Tracks.Audio().size());
    In.SubtitleTracks = static_cast<int>(Tracks.Subtitles().size());
    In.Chapters = static_cast<int>(Tracks.Chapters().size());
    In.SubtitleShown = Tracks.CurrentSubtitle() >= 0;
    In.Aspect = FPlayer->Aspect();
    In.AudioOut = FPlayer->AudioOut();
    In.TrackMode = FTrackMode;
    In.TrackBarValue = FTrackBar->value();
    if (In.Active) {
        In.NativeWidth = GetNativeWidth();
        In.NativeHeight = GetNativeHeight();
    }
    In.Panel = pnl->size();
    In.Picture = FPlayer->size();
    In.Frame = frameGeometry().size();
    In.Label = Label1->size();
    In.Image = Image1->size();
    In.MediaAddr = FPlayer->MediaAddr();
    // A title from the file's tags may come after the start.
    if (In.Active && In.HaveAudio && !In.HaveVideo)
        In.Title = MediumTitle(*FPlayer->MediaProps(), In.MediaAddr);
    return In;
}

bool TfrmMain::CommandEnabled(const QAction *Action) const {
    const TCommand *Command = CommandOf(*this, Action);
    if (Command == nullptr)
        return false;
    if (Command->Enabled == nullptr)
        return Action->isEnabled();
    return Command->Enabled(CurrentUpdateInputs());
}

void TfrmMain::DoActionManagerUpdate(QAction *Action, bool &Handled) {
    // The window-wide part depends on nothing that changes within one pass
    // over the actions: do it on the pass's first call only. A pass that
    // would find everything as the last one left it changes nothing: most
    // passes while a medium plays are such passes, and they are skipped.
    if (!ActionManager->InUpdatePass() || FWindowStatePass != ActionManager->UpdatePass()) {
        // The time moves on whatever else stays.
        ShowTime();
        TUpdateInputs Now = CurrentUpdateInputs();
        FSkipUpdatePass =
            ActionManager->InUpdatePass() && !FActionsChanged && Now == FLastUpdateInputs;
        if (!FSkipUpdatePass) {
            // What this pass sets counts as a change: the next pass is a full
            // one, and it finds everything settled.
            FActionsChanged = false;
            FLastUpdateInputs = std::move(Now);
            UpdateWindowState(FLastUpdateInputs);
        }
        if (ActionManager->InUpdatePass())
            FWindowStatePass = ActionManager->UpdatePass();
    }

    // Only the commands with a rule are the update's; the others keep the
    // platform's own state.
    const TCommand *Command = CommandOf(*this, Action);
    if (Command == nullptr || Command->Enabled == nullptr)
        return;
    Handled = true;
    if (FSkipUpdatePass && ActionManager->InUpdatePass())
        return;
    Action->setEnabled(Command->Enabled(FLastUpdateInputs));
    if (Command->Checked != nullptr)
        Action->setChecked(Command->Checked(FLastUpdateInputs));
}

// ---------------------------------------------------------------------------
// Command handlers

void TfrmMain::DoFileOpen(QObject *) {
    QFileDialog Dialog(this);
    // Several files chosen at once become the queue, in the dialog's order.
    Dialog.setFileMode(QFileDialog::ExistingFiles);
    Dialog.setNameFilters(MediaNameFilters());
    if (Dialog.exec() != QDialog::Accepted || FClosing)
        return;
    QStringList Selected = Dialog.selectedFiles();
    if (Selected.isEmpty())
        Selected << QString();
    std::vector<std::string> Media;
    for (const QString &Chosen : Selected) {
        const std::string Name = QFile::encodeName(Chosen).toStdString();
        // The dialog shows names that are not UTF-8 with replacement
        // characters; such a name no longer leads to the file.
        if (Chosen.contains(QChar::ReplacementCharacter) && !QFile::exists(Chosen)) {
            ui::ShowException("The file name \"" + Name +
                                  "\" cannot be read correctly (it is not UTF-8). Drop the "
                                  "file on the window, or give it on the command line.",
                              this);
            continue;
        }
        std::string Addr;
        if (ReadMediaName(Name, TNameSource::nsFileOpen, Addr))
            Media.push_back(Addr);
    }
    PlayQueue(std::move(Media), false);
}

void TfrmMain::DoPlay(QObject *) {
    // The command's own rule: a medium to play, and none playing unpaused.
    if (!CommandEnabled(ctnPlay))
        return;
    if (!FPlayer->Active())
        StartPlayer();
    else
        FPlayer->SetPaused(false);
}

void TfrmMain::DoPause(QObject *) {
    FPlayer->SetPaused(!FPlayer->Paused());
}

void TfrmMain::DoStop(QObject *) {
    FPlayer->SetActive(false);
}

void TfrmMain::DoFrameStep(QObject *) {
    FPlayer->FrameStep();
}

void TfrmMain::DoBack01(QObject *) {
    if (FPlayer->Active())
        FPlayer->Seek(false, -1.0);
}

void TfrmMain::DoBack10(QObject *) {
    if (FPlayer->Active())
        FPlayer->Seek(false, -10.0);
}

void TfrmMain::DoBack60(QObject *) {
    if (FPlayer->Active())
        FPlayer->Seek(false, -60.0);
}

void TfrmMain::DoForward01(QObject *) {
    if (FPlayer->Active())
        FPlayer->Seek(false, +1.0);
}

void TfrmMain::DoForward10(QObject *) {
    if (FPlayer->Active())
        FPlayer->Seek(false, +10.0);
}

void TfrmMain::DoForward60(QObject *) {
    if (FPlayer->Active())
        FPlayer->Seek(false, +60.0);
}

void TfrmMain::DoSpeedDec(QObject *) {
    if (FPlayer->Active())
        FPlayer->SpeedMult(0.5);
}

void TfrmMain::DoSpeedDef(QObject *) {
    if (FPlayer->Active())
        FPlayer->SpeedSet(1.0);
}

void TfrmMain::DoSpeedInc(QObject *) {
    if (FPlayer->Active())
        FPlayer->SpeedMult(2.0);
}

void TfrmMain::DoOsdToogle(QObject *) {
    FPlayer->OsdToggle();
}

void TfrmMain::DoFrameDropToogle(QObject *) {
    FPlayer->FrameDropToggle();
}

void TfrmMain::DoLogPlayer(QObject *) {
    FPlayer->SetLogVisible(!FPlayer->LogVisible());
}

void TfrmMain::DoProperies(QObject *) {
    FPlayer->SetPropVisible(!FPlayer->PropVisible());
}

void TfrmMain::Do_Close(QObject *) {
    close();
}

void TfrmMain::DoAspectAutodetect(QObject *) {
    if (!FPlayer->Active())
        FPlayer->SetAspect(mpaAutoDetect);
}

void TfrmMain::DoAspect40_30(QObject *) {
    if (!FPlayer->Active())
        FPlayer->SetAspect(mpa40_30);
}

void TfrmMain::DoAspect160_90(QObject *) {
    if (!FPlayer->Active())
        FPlayer->SetAspect(mpa160_90);
}

void TfrmMain::DoAspect235_10(QObject *) {
    if (!FPlayer->Active())
        FPlayer->SetAspect(mpa235_10);
}

void TfrmMain::DoNativeSize(QObject *) {
    SetNativeSize(!NativeSize());
}

void TfrmMain::DoFullScreen(QObject *) {
    FPlayer->SetFullScreen(!FPlayer->FullScreen());
}

void TfrmMain::DoAudioOutNoSound(QObject *) {
    if (!FPlayer->Active())
        FPlayer->SetAudioOut(maoNoSound);
}

void TfrmMain::DoAudioOutNull(QObject *) {
    if (!FPlayer->Active())
        FPlayer->SetAudioOut(maoNull);
}

void TfrmMain::DoAudioOutWin32(QObject *) {
    if (!FPlayer->Active())
        FPlayer->SetAudioOut(maoWin32);
}

void TfrmMain::DoAudioOutDsSound(QObject *) {
    if (!FPlayer->Active())
        FPlayer->SetAudioOut(maoDsSound);
}

void TfrmMain::DoReIndex(QObject *) {
    if (!FPlayer->Active())
        FPlayer->SetReIndex(!FPlayer->ReIndex());
}

void TfrmMain::DoParams(QObject *) {
    if (FPlayer->Active())
        return;
    QInputDialog Dialog(this);
    Dialog.setInputMode(QInputDialog::TextInput);
    Dialog.setWindowTitle(QStringLiteral("Options"));
    Dialog.setLabelText(QStringLiteral("aditional params"));
    Dialog.setTextValue(QString::fromStdString(FPlayer->Params()));
    if (Dialog.exec() != QDialog::Accepted)
        return;
    FPlayer->SetParams(Dialog.textValue().toStdString());
}

void TfrmMain::DoMuteToogle(QObject *) {
    if (FPlayer->Active())
        FPlayer->SetMute(!FPlayer->Mute());
}

void TfrmMain::DoResetColor(QObject *) {
    if (!FPlayer->Active())
        return;
    FPlayer->ResetColors();
    SyncTrackBar();
}

void TfrmMain::pnlClick(QObject *) {
    ShowAbout();
}

void TfrmMain::ShowAbout() {
    ::ShowAbout(this);
}

// ---------------------------------------------------------------------------
// Track bar

void TfrmMain::ApplyTrackBar() {
    const TTrackModeRow *Row = TrackModeOf(FTrackMode);
    if (Row == nullptr)
        return;
    Row->Apply(*FPlayer, Row->Scale->ToValue(FTrackBar->value()));
    if (Row->NeedsLength && FPlayer->MediaLength() <= 0)
        SyncTrackBar();
}

void TfrmMain::SyncTrackBar() {
    // The user's wheel or key has the thumb until its value is applied.
    if (FTrackBar->WheelMoving() || FTrackBar->KeyMoving())
        return;
    const TTrackModeRow *Row = TrackModeOf(FTrackMode);
    const double V = Row != nullptr ? Row->Read(*FPlayer) : 0;
    FTrackBar->setValue(TrackBarFromValue(FTrackMode, V));
}

void TfrmMain::DoPlayerAudioDelay(TMPlayer *) {
    SyncTrackBar();
}

void TfrmMain::DoPlayerSpeed(TMPlayer *) {
    SyncTrackBar();
}

void TfrmMain::DoPlayerVolume(TMPlayer *) {
    SyncTrackBar();
}

void TfrmMain::DoPlayerProgress(TMPlayer *) {
    SyncTrackBar();
}

void TfrmMain::DoTrackBarMouseUp(QObject *, Qt::MouseButton Button, Qt::KeyboardModifiers, int,
                                 int) {
    // The right button opens the popup menu.
    if (Button != Qt::LeftButton)
        return;
    // Where the button is released decides, whatever the thumb did.
    const int X = mapFromGlobal(QCursor::pos()).x();
    FTrackBar->setValue(
        TrackBarMouseValue(X, FTrackBar->x(), FTrackBar->maximum(), FTrackBar->width()));
    ApplyTrackBar();
}

void TfrmMain::DoTrackBarKeyUp(QObject *, int, Qt::KeyboardModifiers) {
    ApplyTrackBar();
}

void TfrmMain::DoTrackMenuItemClick(QObject *Sender) {
    for (const TTrackModeRow &Mode : TrackModes)
        if (Sender == this->*Mode.Item)
            FTrackMode = Mode.Mode;
    SyncTrackBar();
    DescribeTrackBar();
}

void TfrmMain::DescribeTrackBar() {
    const TTrackModeRow *Row = TrackModeOf(FTrackMode);
    if (Row == nullptr)
        return;
    const QString Name = QString::fromLatin1(Row->Caption);
    const QString Value =
        QString::fromLatin1(Row->Scale->ValueText)
            .arg(Row->Scale->ToValue(FTrackBar->value()), 0, 'f', Row->Scale->Decimals);
    if (FTrackBar->accessibleName() != Name)
        FTrackBar->setAccessibleName(Name);
    if (FTrackBar->accessibleDescription() != Value)
        FTrackBar->setAccessibleDescription(Value);
    // Beside the track bar, in any mode but Position: what it adjusts.
    const bool Shown = FTrackMode != tmPosition && FTrackBar->isEnabled();
    const QString Text = Shown ? Name + QLatin1Char(' ') + Value : QString();
    if (lblTrackMode->text() != Text)
        lblTrackMode->setText(Text);
    if (lblTrackMode->isVisibleTo(pnlBottom) != Shown)
        lblTrackMode->setVisible(Shown);
}

void TfrmMain::DoApplicationHint(QObject *) {}

// ---------------------------------------------------------------------------
// Qt events

bool TfrmMain::event(QEvent *Event) {
    // The long halves of the hints: there is no status line to show them.
    if (Event->type() == QEvent::StatusTip) {
        DoApplicationHint(this);
        return true;
    }
    if (Event->type() == QEvent::KeyPress && TrackBarFocus(this, Event))
        return true;
    // The desktop switched its icon theme; the bars' items follow their
    // actions.
    if (Event->type() == QEvent::ThemeChange)
        SetActionIcons();
    return QMainWindow::event(Event);
}

void TfrmMain::RunWhilePlaying(QAction *Action) {
    if (!FPlayer->Active())
        return;
    ActionManager->UpdateAction(Action);
    if (Action->isEnabled())
        Action->trigger();
}

void TfrmMain::keyPressEvent(QKeyEvent *Event) {
    // Space pauses and resumes, as in every player. It comes here only when
    // the widget with the focus had no use for it (a focused button presses
    // itself instead); a held key pauses once.
    if (Event->key() == Qt::Key_Space &&
        (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        Event->accept();
        if (!Event->isAutoRepeat())
            ui::Guarded([&] { RunWhilePlaying(ctnPause); });
        return;
    }
    // Page Up and Page Down go to the previous and next chapter. They come
    // here only when the focused widget (the track bar) has no use for them.
    if ((Event->key() == Qt::Key_PageUp || Event->key() == Qt::Key_PageDown) &&
        (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && FPlayer->Active() &&
        !FPlayer->Tracks().Chapters().empty()) {
        Event->accept();
        ui::Guarded([&] { FPlayer->StepChapter(Event->key() == Qt::Key_PageUp ? -1 : +1); });
        return;
    }
    QMainWindow::keyPressEvent(Event);
}

bool TfrmMain::eventFilter(QObject *Watched, QEvent *Event) {
    // The picture, the black around it and the idle placeholder (controls.cpp).
    if ((Watched == FPlayer || Watched == pnl) && PictureMouse(Watched, Event))
        return true;
    if ((Watched == FTrackBar || (Watched == FPlayer && Event->type() == QEvent::KeyPress)) &&
        TrackBarFocus(Watched, Event))
        return true;
    return QMainWindow::eventFilter(Watched, Event);
}

void TfrmMain::resizeEvent(QResizeEvent *Event) {
    QMainWindow::resizeEvent(Event);
    FormResize(this);
    PlaceControls();
}

void TfrmMain::changeEvent(QEvent *Event) {
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange)
        PlaceControls();
    if (Event->type() == QEvent::WindowStateChange && !isFullScreen() && FFitPending) {
        FFitPending = false;
        // After the window has its own size back.
        QTimer::singleShot(0, this, [this] { ui::Guarded([this] { FitNativeSize(); }); });
    }
    if (Event->type() == QEvent::WindowStateChange && !isFullScreen() && FShrinkPending) {
        FShrinkPending = false;
        // After the window has its own size back (a window manager may give
        // it back a moment later): a medium without video shows no panel.
        for (const int Ms : {0, 300})
            QTimer::singleShot(Ms, this, [this] {
                if (FPlayer->Active() && !FPlayer->HaveVideo() && !isFullScreen())
                    ShrinkAwayPanel();
            });
    }
}

void TfrmMain::showEvent(QShowEvent *Event) {
    QMainWindow::showEvent(Event);
    if (!FPlacementPending)
        return;
    // The frame arrives with the window manager's answer; look a few times.
    for (int Ms : {0, 50, 150, 300, 600, 1000})
        QTimer::singleShot(Ms, this, [this] { PlaceWithFrame(); });
    QTimer::singleShot(1500, this, [this] { FPlacementPending = false; });
}

void TfrmMain::closeEvent(QCloseEvent *Event) {
    // A report on the screen goes with the window.
    ui::CloseReports();
    QMainWindow::closeEvent(Event);
    // Closing the main window ends the program, tool windows or not, also
    // while a handler waits for the player to end.
    if (Event->isAccepted()) {
        FClosing = true;
        QCoreApplication::quit();
    }
}
