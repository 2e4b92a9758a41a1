// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: the player panel, the commands with their menu bar and
// tool bar, the adjustment track bar, and the fitting of the window to the
// video. mainfrm.cpp holds the window, its command table and handlers;
// fitting.cpp the fitting, placement and placeholder; trackbar.* the track
// bar's widget and mode table; updateinputs.h what the action update reads.
#pragma once

#include "mainwindow/ui_mainfrm.h"

#include "component/mplayer.h"
#include "mainwindow/trackbar.h"
#include "mainwindow/updateinputs.h"
#include "player/outsidename.h"
#include "player/playqueue.h"
#include "ui/actionmanager.h"

#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QMimeData;
class QScreen;
class TDesktopSession;
class QTimer;

class TfrmMain : public QMainWindow, public Ui::frmMain {
    Q_OBJECT

public:
    // FirstArgument: the program's first command-line argument (empty: none).
    explicit TfrmMain(const std::string &FirstArgument = std::string(), QWidget *Parent = nullptr);
    // Arguments: the media of the command line, in order; they become the
    // play queue (a single one plays as the first argument does).
    explicit TfrmMain(const std::vector<std::string> &Arguments, QWidget *Parent = nullptr);
    ~TfrmMain() override;
    TfrmMain(const TfrmMain &) = delete;
    TfrmMain &operator=(const TfrmMain &) = delete;

    // Form parts that are not widgets of the form definition.
    std::unique_ptr<TActionManager> ActionManager;
    TMPlayer *Player() const { return FPlayer; }
    TMZTrackBar *TrackBar() const { return FTrackBar; }
    TTrackMode TrackMode() const { return FTrackMode; }
    // The media of the latest opening, played in order.
    const TPlayQueue &Queue() const { return FQueue; }

    bool NativeSize() const { return FNativeSize; }
    void SetNativeSize(bool Value);

    // The file-name part of a media address: the text after its last "\",
    // "/" or ":", with every double quote removed.
    static std::string MediaFileName(const std::string &MediaAddr);
    // The window's caption for a player state.
    static std::string CaptionText(bool Active, const std::string &MediaAddr);
    // A time for the readout: "1:02", "1:02:03" with Hours (or from an hour
    // on); whole seconds, rounded down; negative or not a number: 0.
    static std::string TimeText(double Seconds, bool Hours);
    // The readout beside the track bar: elapsed and total ("1:02 / 4:31",
    // both with hours when the medium is an hour or longer), or the elapsed
    // time alone while the length is not known (Length not positive).
    static std::string TimeReadout(double Position, double Length);
    // What plays, for a person: the title from the medium's tags, else its
    // name as the caption shows it.
    static std::string MediumTitle(const TMediaPropList &Props, const std::string &MediaAddr);
    // How long the bottom controls stay in full screen after the pointer
    // last moved; how long the readout shows a changed volume.
    static constexpr int ControlsShownMs = 2000;
    static constexpr int VolumeShownMs = 1500;
    // The readout may show a second this long before the position estimate
    // reaches it, at the poll's tick only: the player's answers are precise
    // to a tenth of a second, and a wake-up of its own a few milliseconds
    // later would show nothing truer (bench/README.md, the wake-ups).
    static constexpr int ReadoutLeadMs = 40;
    // The bottom controls lie over the picture (full screen) and show now.
    bool ControlsOverPicture() const { return FOverlay != nullptr && FOverlay->isVisible(); }
    // The URIs of a drop, in order, as they came (their bytes untouched).
    static std::vector<std::string> DroppedUris(const QMimeData *Data);
    // The name filters of the File open dialog: media files, then all files.
    static QStringList MediaNameFilters();

    // Placement of the placeholder (label and picture) for an outer window size.
    struct TPlaceholderPlace {
        QPoint Label;
        QPoint Image;
    };
    static TPlaceholderPlace PlaceholderPlace(QSize Window, QSize Label, QSize Image);

    // Everything the action update reads (updateinputs.h).
    using TUpdateInputs = ::TUpdateInputs;

    // Whether the rule of Action's command enables it now, on the current
    // state (whatever the action shows); a command without a rule: as its
    // action shows; false for an action that is not a command.
    bool CommandEnabled(const QAction *Action) const;

    // The player's MediaAddr for an outside name: false with the reason in
    // Problem when it cannot be played.
    static bool MediaNameOf(const std::string &Text, TNameSource Source, std::string &Medium,
                            std::string &Problem);
    // Keeps a name that was refused, whole, in the player's log.
    void LogRefusedName(const std::string &Text);

    // Opens Argument (the program's first argument) as the constructor does.
    void StartFromCommandLine(const std::string &Argument);

    // The window's event handlers (their names are the product's own).
    // Files (names as a drop gives them) become the play queue, and its
    // first medium opens as a dropped file opens; names that cannot be played
    // are told and left out; no file: stops what plays. Drops (dropEvent) and
    // the bus's OpenUri (TDesktopSession) both come here.
    void WMDropFiles(const std::vector<std::string> &Files);
    // The window's size changed: places the placeholder.
    void FormResize(QObject *Sender);
    // The update of Action by the rules of its command: sets its enabled
    // state and check mark and Handled; leaves an action without a rule (the
    // customise command, any other) and Handled as they are. The first call
    // of a pass, and any call outside one, also updates the caption, the
    // track bar and the placeholder.
    void DoActionManagerUpdate(QAction *Action, bool &Handled);
    // Shows the about box: the click on the bare central panel and the
    // About command.
    void pnlClick(QObject *Sender);
    // Sender's mode (if Sender is a popup item) becomes the track mode; the
    // track bar then shows the player's value in that mode.
    void DoTrackMenuItemClick(QObject *Sender);
    void DoTrackBarKeyUp(QObject *Sender, int Key, Qt::KeyboardModifiers Shift);
    void DoTrackBarMouseUp(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                           int X, int Y);

    // Command handlers, one per row of the command table (mainfrm.cpp).
    // Their names, "Toogle" and "Properies" included, are the product's own;
    // the component's operations they call are spelt correctly (DoOsdToogle
    // calls OsdToggle).
    void DoFileOpen(QObject *Sender);
    void DoPlay(QObject *Sender);
    void DoPause(QObject *Sender);
    void DoStop(QObject *Sender);
    void DoFrameStep(QObject *Sender);
    void DoBack01(QObject *Sender);
    void DoBack10(QObject *Sender);
    void DoBack60(QObject *Sender);
    void DoForward01(QObject *Sender);
    void DoForward10(QObject *Sender);
    void DoForward60(QObject *Sender);
    void DoSpeedDec(QObject *Sender);
    void DoSpeedDef(QObject *Sender);
    void DoSpeedInc(QObject *Sender);
    void DoOsdToogle(QObject *Sender);
    void DoFrameDropToogle(QObject *Sender);
    void DoLogPlayer(QObject *Sender);
    void DoProperies(QObject *Sender);
    void Do_Close(QObject *Sender);
    void DoAspectAutodetect(QObject *Sender);
    void DoAspect40_30(QObject *Sender);
    void DoAspect160_90(QObject *Sender);
    void DoAspect235_10(QObject *Sender);
    void DoNativeSize(QObject *Sender);
    void DoFullScreen(QObject *Sender);
    void DoAudioOutNoSound(QObject *Sender);
    void DoAudioOutNull(QObject *Sender);
    void DoAudioOutWin32(QObject *Sender);
    void DoAudioOutDsSound(QObject *Sender);
    void DoReIndex(QObject *Sender);
    void DoParams(QObject *Sender);
    void DoMuteToogle(QObject *Sender);
    void DoResetColor(QObject *Sender);
    void DoVolumeDown(QObject *Sender);
    void DoVolumeUp(QObject *Sender);
    void DoNext(QObject *Sender);
    void DoPrevious(QObject *Sender);
    void DoOpenUrl(QObject *Sender);
    void DoSavePicture(QObject *Sender);
    // What the window said last of a picture (where it went, or why not).
    const std::string &PictureNotice() const { return FPictureNotice; }
    // How long Save picture waits for the player's picture.
    static constexpr int PictureWaitMs = 3000;
    void DoLoadSubtitles(QObject *Sender);
    void DoNextAudio(QObject *Sender);
    void DoNextSubtitle(QObject *Sender);
    void DoSubtitlesOnOff(QObject *Sender);
    // The menus of the medium's tracks and chapters (filled as they open).
    QMenu *AudioMenu() const { return FAudioMenu; }
    QMenu *SubtitleMenu() const { return FSubtitleMenu; }
    QMenu *ChapterMenu() const { return FChapterMenu; }
    // Fills Menu (one of the three above) from the player's tracks.
    void FillTrackMenu(QMenu *Menu);

    void ShowAbout();

    // Video-size fitting and placeholder.
    int GetNativeWidth() const;
    int GetNativeHeight() const;
    void PlacePlaceholder();
    // The window loses the panel's height: a medium without video shows only
    // the bars.
    void ShrinkAwayPanel();

    // Overridable operations.
    virtual void DoApplicationHint(QObject *Sender);
    virtual void DoPlayerAudioDelay(TMPlayer *Sender);
    virtual void DoPlayerSpeed(TMPlayer *Sender);
    virtual void DoPlayerVolume(TMPlayer *Sender);
    virtual void DoPlayerProgress(TMPlayer *Sender);
    virtual void DoPlayerChangeProp(void *Sender, int Index);
    virtual void DoPlayerStartPlay(TMPlayer *Sender);
    virtual void FitNativeSize();
    // Gives the player the track bar's position as a value of the track mode;
    // a position without a media length to go to puts the thumb back.
    virtual void ApplyTrackBar();
    // Sets the track bar's position from the player's value in the track
    // mode; nothing while the wheel is moving the thumb.
    virtual void SyncTrackBar();

protected:
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void showEvent(QShowEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    void SetUpActionManager();
    void SetUpTrackMenus();
    void TellPicture(const std::string &Words, bool Failed);
    // Gives every command its icon from the desktop's icon theme as it is
    // now (at the start, and again when the desktop changes its theme).
    void SetActionIcons();
    // Runs Action, as its key would, while a medium plays and the action's
    // fresh state allows it (Space and the double-click on the picture).
    void RunWhilePlaying(QAction *Action);
    // Starts the player for the chosen medium; a player that cannot be
    // started is explained in the error.
    void StartPlayer();
    // Tells the user why the run that just ended failed.
    void DoPlayerFailure(TMPlayer *Sender);
    // Reads an outside name; false (after telling the user) when it cannot
    // be played, else the player's MediaAddr for it in Medium.
    bool ReadMediaName(const std::string &Text, TNameSource Source, std::string &Medium);
    // Makes the play queue of Arguments (command-line names) and starts its
    // first medium as StartFromCommandLine does, but leaves the names that
    // cannot be played in NameProblems instead of telling them; a player
    // that cannot be started throws.
    void StartMedia(const std::vector<std::string> &Arguments,
                    std::vector<std::string> &NameProblems);
    // Media (MediaAddrs, none empty) become the queue; what plays stops and
    // the first one opens (OpenMediaName). Nothing happens without media.
    void PlayQueue(std::vector<std::string> Media, bool StopAtOnce);
    // A run has ended: the queue may move on (AdvanceQueue, once the end of
    // the run is done).
    void DoPlayerPlayEnd(TMPlayer *Sender);
    // Opens the queue's next medium after one that ended by itself, when no
    // open request came after Request.
    void AdvanceQueue(unsigned Request);
    // Stops what plays (at once when StopAtOnce), waits until it has ended
    // and plays Addr (a MediaAddr). Of requests that overlap, the last one wins.
    void OpenMediaName(const std::string &Addr, bool StopAtOnce);
    // Under a window manager the frame is known only once the window is on
    // the screen: the outer size and the centring are made again then.
    void PlaceWithFrame();
    // Sizes the window for a panel of W x H, the video's size (within the
    // screen's available area, and no narrower than the bottom bar needs).
    void FitPanel(int W, int H);
    // The fit to the size the identify lines say the video will have, before
    // the player's video-output line says it.
    void FitExpectedSize();
    // Moves the window back onto its screen's available area.
    void KeepOnScreen();
    // Centres the window in Screen's available area.
    void PlaceCentred(const QScreen *Screen);
    int GetNativeSide(const char *Name) const;
    void SetOuterWidth(int Width);
    void SetOuterHeight(int Height);
    void SetLabelCaption(const QString &Caption);
    // Tells assistive technology, and the label beside the track bar, what
    // the track bar adjusts and its value.
    void DescribeTrackBar();
    // The time readout (or the volume just changed) from the player's
    // position estimate; while a medium plays it is shown anew as the
    // second it shows ends.
    void ShowTime();
    // At the player's poll: its answer may have moved the second due at
    // this tick a little later; within ReadoutLeadMs it is shown now.
    void ShowTimeAtTick();
    // The readout shows the volume for a moment (after a key or the wheel).
    void ShowVolume();
    // The mouse on the picture and on the panel around it: the wheel, the
    // right button, double-clicks, the idle placeholder's click. True when
    // the event is used up.
    bool PictureMouse(QObject *Watched, QEvent *Event);
    // The track bar takes its own keys only when the person gave it the
    // focus with Tab. True when the event is used up.
    bool TrackBarFocus(QObject *Watched, QEvent *Event);
    // In full screen the bottom controls lie over the lower edge of the
    // picture: shown while the pointer moves, hidden with the pointer a
    // moment after.
    void PlaceControls();
    void ShowControls();
    void HideControls();
    // The window-wide part of the action update, from the pass's inputs.
    void UpdateWindowState(const TUpdateInputs &In);
    unsigned FWindowStatePass = 0; // the update pass whose window-wide part is done

    TUpdateInputs CurrentUpdateInputs() const;
    // The inputs of the latest pass that was not skipped: what the actions show.
    TUpdateInputs FLastUpdateInputs;
    // An action changed since the last full pass (true until the first one).
    bool FActionsChanged = true;
    bool FSkipUpdatePass = false;

    TMPlayer *FPlayer = nullptr; // lies on pnl, which owns it
    // Media keys, the desktop's media panel and the screen saver.
    std::unique_ptr<TDesktopSession> FDesktop;
    bool FNativeSize = true;
    TMZTrackBar *FTrackBar = nullptr; // lies on pnlBottom, which owns it
    TTrackMode FTrackMode = tmPosition;
    // The latest action update found the player active.
    bool FWasActive = false;
    bool FPnlPressed = false;
    TPlayQueue FQueue;
    QMenu *FAudioMenu = nullptr, *FSubtitleMenu = nullptr, *FChapterMenu = nullptr;
    int FHiddenSubtitle = -1;       // the subtitle that "Subtitles on/off" hid
    QTimer *FPictureWait = nullptr; // looks for the picture the player saves
    std::string FPictureNotice;
    bool FRunFailed = false;          // the run that ended last failed (and was told)
    QTimer *FTimeTimer = nullptr;     // the readout's next change
    double FLeadSecond = -1.0;        // the second the tick showed early
    QTimer *FVolumeShown = nullptr;   // the readout shows the volume until it fires
    QWidget *FOverlay = nullptr;      // holds pnlBottom over the picture in full screen
    QTimer *FControlsShown = nullptr; // hides the controls over the picture
    QPoint FPointerAt;                // where the pointer was at its last move
    int FWheelAngle = 0;              // of the wheel on the picture, not yet a step
    unsigned FOpenRequest = 0;        // the latest request to open a medium
    bool FStarting = false;           // a start is under way
    bool FFitPending = false;         // a fit that arrived in full screen
    bool FShrinkPending = false;      // an audio-only start that came in full screen
    int FShrunkPanelHeight = 0;       // the panel's height before an audio-only medium
    bool FPlacementPending = true;
    QSize FPlacedSize;
    bool FClosing = false; // the window has closed; the program ends
};
