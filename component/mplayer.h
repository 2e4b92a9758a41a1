// SPDX-License-Identifier: GPL-2.0-or-later
// The player component: TMPlayer runs the external player as a child process
// in slave mode, follows its output and sends it commands. The pieces it is
// built of have headers of their own: numbers.h (number texts), failure.h (why
// a run failed), mediaprops.h (the property list), logstore.h (the log),
// readerthread.h (the reader thread, TProcessor), waitthread.h (the wait thread),
// playerrun.h (one run of the player: TPlayerRun, which holds the process, its
// pipes and those threads).
#pragma once

#include "player/answerbook.h"
#include "player/failure.h"
#include "player/filetags.h"
#include "player/mediaprops.h"
#include "player/mediatracks.h"
#include "player/playerargs.h"
#include "player/playerrun.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/types.h>

class QShortcut;
class QWindow;
class QTimer;
class TfrmLog;
class TfrmProp;
class TLogStore;
class TMPlayer;
class TProcessor;

// The engine's exception: carries a message only.
class EMPlayerExeption : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An event of the component; Sender is the component.
using TNotifyEvent = std::function<void(TMPlayer *Sender)>;

// ---------------------------------------------------------------------------
// The player component.

class TMPlayer : public QWidget {
    Q_OBJECT

public:
    explicit TMPlayer(QWidget *Owner = nullptr);
    ~TMPlayer() override;

    // Published properties.
    bool Active() const;
    // The run has been asked to stop and has not ended yet.
    bool Stopping() const { return Active() && StopRequested(); }
    void SetActive(bool Value);
    TMPlayerAspect Aspect() const { return FAspect; }
    void SetAspect(TMPlayerAspect Value);
    TMPlayerAudioOut AudioOut() const { return FAudioOut; }
    void SetAudioOut(TMPlayerAudioOut Value);
    bool FullScreen() const { return FFullScreen; }
    void SetFullScreen(bool Value);
    // Whether the video is shown full screen now (wanted and applied).
    bool FullScreenApplied() const { return FSavedParent != nullptr; }
    const std::string &MediaAddr() const { return FMediaAddr; }
    void SetMediaAddr(const std::string &Value);
    const std::string &MPlayerPath() const { return FMPlayerPath; }
    void SetMPlayerPath(const std::string &Value);
    const std::string &Params() const { return FParams; }
    void SetParams(const std::string &Value);
    bool Paused() const { return FPaused; }
    void SetPaused(bool Value);
    bool ReIndex() const { return FReIndex; }
    void SetReIndex(bool Value);

    // Run-time properties.
    double AudioDelay() const { return FAudioDelay; }
    void SetAudioDelay(double Value);
    int Brightness() const { return FBrightness; }
    void SetBrightness(int Value);
    int Contrast() const { return FContrast; }
    void SetContrast(int Value);
    int Saturation() const { return FSaturation; }
    void SetSaturation(int Value);
    std::uint8_t FrameDrop() const { return FFrameDrop; }
    bool Mute() const { return FMute; }
    void SetMute(bool Value);
    double Speed() const { return FSpeed; }
    void SetSpeed(double Value);
    bool SpeedChanged() const { return FSpeedChanged; }
    double Volume() const { return FVolume; }
    void SetVolume(double Value);
    int PercentPos() const { return Active() ? FPercentPos : 0; }
    void SetPercentPos(int Value);
    double TimePos() const;
    void SetTimePos(double Value);
    double MediaLength() const;
    bool HaveAudio() const;
    bool HaveVideo() const;
    TMediaPropList *MediaProps() const { return FProps.get(); }
    // The tracks and chapters the run's medium announced, and the current
    // ones; emptied when a run starts.
    const TMediaTracks &Tracks() const { return FTracks; }
    bool LogVisible() const;
    void SetLogVisible(bool Value);
    bool PropVisible() const;
    void SetPropVisible(bool Value);
    // The running child's process id; 0 while not Active.
    pid_t ProcessId() const;
    // The log of every run; the log window shows it.
    TLogStore &LogStore() const { return *FLog; }
    // The poll's period: each tick dispatches the buffered lines and asks
    // the player for its position. Everything that waits for "the next
    // poll" counts in it: the position's pace on the track bar and the bus,
    // the tests' waits for a tick, and the idle wake-ups of steady play (one
    // tick and one answer per period; bench/README.md). While the position
    // runs, each tick is timed to come TickAfterSecondMs after the position
    // passes a whole second (never more than PollSlackMs beyond the period),
    // so that whatever shows whole seconds changes on the tick's wake-up.
    static constexpr int PollMs = 1000;
    static constexpr int PollSlackMs = 50;
    static constexpr int TickAfterSecondMs = 1;
    // How long until the poll's next tick, in ms; -1 while it is stopped.
    int NextTickMs() const;
    // How long a player may take to end after "quit" before it is killed.
    static constexpr int QuitWaitMs = TPlayerRun::QuitWaitMs;
    // Seeks: how many have had their new position answered (over all runs),
    // and whether the latest one still waits for that answer (also after a
    // run that ended first, until the next run starts).
    std::uint32_t SeeksAnswered() const { return FSeeksAnswered; }
    // The position the player answered to the latest answered seek.
    double SeekPosition() const { return FSeekPosition; }
    bool SeekPending() const { return FBook.SeekPending(); }
    // A playing player that reads none of its input for this long is hung:
    // it is ended and the user is told.
    static constexpr int HangMs = TPlayerRun::HangMs;
    // A run that has not reported the start of playback this long after it
    // began is told as still opening its medium (never ended for it).
    static constexpr int OpeningNoticeMs = TPlayerRun::OpeningNoticeMs;
    // A playing player that has read none of its input this long is looked
    // at: one blocked in a read of its medium is waited for, and told so.
    static constexpr int MediumCheckMs = TPlayerRun::MediumCheckMs;
    // What the run waits for now (mwNone while idle).
    TMediaWait MediaWait() const;
    // After a line that says the player crashed, it must read its input
    // within this time, or it is taken as crashed and ended.
    static constexpr int FaultProbeMs = TPlayerRun::FaultProbeMs;
    // Commands waiting for room in the player's input, at most (bytes);
    // beyond that new ones are dropped.
    static constexpr std::size_t MaxQueuedCommandBytes = TPlayerRun::MaxQueuedCommandBytes;
    // Somebody asked the latest run to stop (a stop, a new medium, the end of
    // the program); readable after the run's end, until the next run starts.
    bool StopRequested() const;
    // The failure of the latest run, set just before OnFailure fires.
    const TRunFailure &RunFailure() const { return FRunFailure; }
    // The tool windows are built on first use, not with the component.
    TfrmLog *LogForm();
    TfrmProp *PropForm();

    // Events.
    void SetOnChangeAudioDelay(TNotifyEvent E) { FOnChangeAudioDelay = std::move(E); }
    void SetOnChangeFrameDrop(TNotifyEvent E) { FOnChangeFrameDrop = std::move(E); }
    void SetOnChangeProp(TMediaPropIndexEvent E) { FOnChangeProp = std::move(E); }
    void SetOnChangeSpeed(TNotifyEvent E) { FOnChangeSpeed = std::move(E); }
    void SetOnChangeVolume(TNotifyEvent E) { FOnChangeVolume = std::move(E); }
    void SetOnFailedOpen(TNotifyEvent E) { FOnFailedOpen = std::move(E); }
    void SetOnLogAdd(TNotifyEvent E) { FOnLogAdd = std::move(E); }
    void SetOnPlayEnd(TNotifyEvent E) { FOnPlayEnd = std::move(E); }
    void SetOnProgress(TNotifyEvent E) { FOnProgress = std::move(E); }
    void SetOnStartPlay(TNotifyEvent E) { FOnStartPlay = std::move(E); }
    void SetOnTimer(TNotifyEvent E) { FOnTimer = std::move(E); }
    // Fired once after the end of a run that failed and that nobody asked to
    // stop (RunFailure says why).
    void SetOnFailure(TNotifyEvent E) { FOnFailure = std::move(E); }
    // Fired when the tracks, the chapters or the current ones changed.
    void SetOnChangeTracks(TNotifyEvent E) { FOnChangeTracks = std::move(E); }

    // A spare player: while a medium plays, a player is started ahead and
    // waits (held still, costing nothing) for the next one; the next open
    // hands it its medium ("loadfile") when it would start the same command
    // line on the same window, which spares the player's whole start-up.
    // Off in a new component.
    bool SparePlayer() const { return FSparePlayer; }
    void SetSparePlayer(bool Value);
    // The spare is started this long after a run began to play (once its
    // first picture is up, not beside the run's own start-up). It is held
    // still once it waits for its medium: looked at every SpareLookMs, it
    // has read a line given to it at its start (only its wait reads any);
    // at the latest SpareHoldMs after its start.
    static constexpr int SpareStartMs = 300;
    static constexpr int SpareLookMs = 50;
    static constexpr int SpareHoldMs = 1000;
    // The spare's process id; 0 while there is none.
    pid_t SpareProcessId() const;

    // Operations.
    void OpenMedia();
    void CloseMedia();
    void KillPlayer();
    void CheckInactive() const;
    void CheckPlayerExists() const;
    bool PlayerExists() const;
    virtual std::string FontPath() const;
    // The command line that OpenMedia would start the player with.
    std::string ComposeCommandLine() const;
    // The command line for Launch: the same words for the same settings.
    static std::string ComposeCommandLine(const TMPlayerLaunch &Launch);
    // A new component's settings, with no window and no medium.
    static TMPlayerLaunch DefaultLaunch();
    // Hands Run over to the next open of any component. That open takes it,
    // instead of starting a player of its own, when it would start exactly
    // Run's command line on Run's window; otherwise it ends Run first.
    static void OfferEarlyRun(const TMPlayerEarlyRun &Run);
    // Ends a run that was offered and never taken (kills and reaps it).
    static void EndEarlyRun();
    // Whether a run is on offer.
    static bool EarlyRunOffered();
    // The window the player of this run draws into: the panel's own, or the
    // one of a run that was taken over.
    unsigned long long PictureWindow() const;
    void SendCommand(const std::string &Command);
    void Quit();
    void QueryTimePos();
    void PauseToggle();
    void GetProperty(const std::string &Name);
    void SetProperty(const std::string &Name, const std::string &Value);
    void FrameStep();
    void FrameDropToggle();
    void MuteToggle();
    void OsdToggle();
    void Seek(bool Absolute, double Value);
    void SpeedMult(double Factor);
    void SpeedSet(double Factor);
    // One of the player's own volume steps up or down, from whatever
    // volume it has (however many steps are still unanswered).
    void StepVolume(bool Up);
    void ResetColors();
    bool IsDefaultColors() const;
    // Tracks and chapters (Tracks()); each asks for the new state after it.
    // The audio track with the player's Id.
    void SelectAudio(int Id);
    // The subtitle at Index of Tracks().Subtitles(); -1: none.
    void SelectSubtitle(int Index);
    // Loads the subtitle file Path (a full path) and shows it; throws
    // EMPlayerExeption when the path cannot be given to the player.
    void LoadSubtitles(const std::string &Path);
    // Jumps to the chapter with the player's Id, or by Delta chapters.
    void SeekChapter(int Id);
    void StepChapter(int Delta);
    // Asks the player which tracks it plays (at the start of playback).
    void QueryTracks();
    // Asks the player to save a picture of the frame it shows, into the
    // run's picture folder (pictures.h); a paused player stays paused.
    void TakePicture();

    // The poll: dispatches the buffered lines, queries the time position.
    void TimerTick();
    // Dispatches the complete lines buffered so far (the poll's first step;
    // between ticks it also runs once per event-loop turn while lines arrive,
    // while DispatchOnArrival is on).
    void DispatchLines();
    // Whether lines are dispatched as they arrive, between the poll's ticks
    // (on from the start; independent of the poll timer). Off, only the
    // poll, DispatchLines() and the end of a run hand lines on.
    bool DispatchOnArrival() const { return FDispatchOnArrival; }
    void SetDispatchOnArrival(bool Value) { FDispatchOnArrival = Value; }

    // Answer parsers; each says whether it took the line.
    bool ParseTimePosition(const std::string &Line);
    bool ParsePercentPosition(const std::string &Line);
    bool ParseMute(const std::string &Line);
    bool ParseSpeed(const std::string &Line);
    bool ParseFrameDropping(const std::string &Line);
    bool ParseVolume(const std::string &Line);
    bool ParseStartingPlayback(const std::string &Line);
    bool ParseAudioDelay(const std::string &Line);
    bool ParseFailedOpen(const std::string &Line);

    // Test hooks: for the tests, benchmarks and fuzz targets only; the
    // program does not use them.
    // The reader of the latest run (null before the first run); it stays
    // until the next run replaces it.
    TProcessor *Reader() const;
    // The poll's timer (PollMs). Stopping it stops the ticks alone: lines
    // still go out as they arrive unless DispatchOnArrival is off.
    QTimer *PollTimer() const { return FTimer; }
    // The on-screen display level the component believes the player has.
    int OsdLevel() const { return FOsdLevel; }
    // The run reported that it failed to open the medium; its later lines
    // are dropped.
    bool FailedOpen() const { return FBook.FailedOpen(); }
    // Commands handed to the current (or latest) run's player, written or
    // still queued, and the bytes of them still queued.
    std::uint64_t CommandsSent() const;
    std::size_t QueuedCommandBytes() const;
    // Checks the player's input for a stall now (the poll's tick does so
    // each second, the run's watch timer every quarter second while a
    // player opens its medium or is behind).
    void WatchInput();
    // A position query waits for its answer.
    bool TimePosPending() const;
    // A line said the player crashed, and the player has not read its input
    // since: it is being checked.
    bool CheckingPlayer() const;

    // Where the picture goes in a space of the given size: the largest
    // rectangle of the video's shape W x H, centred; the whole space while
    // the shape is not known (W or H not positive). Never less than
    // MinPictureSide on a side (centred, beyond a smaller space).
    static QRect PictureRect(QSize Space, int W, int H);
    // The smallest side of the picture's window: MPlayer's x11 output
    // crashes on a window a few pixels high or wide.
    static constexpr int MinPictureSide = 16;

protected:
    // The overridable operations, in the product's own order. Each Do...
    // operation fires its event, where there is one (DoPlayEnd fires
    // OnPlayEnd, DoLine fires OnLogAdd).
    virtual void DoChangeAudioDelay(double Value);
    virtual void DoChangeProp(void *Sender, int Index);
    virtual void DoFailedOpen();
    virtual void DoChangeFrameDrop(std::uint8_t Value);
    virtual void ApplyFullScreen(bool On);
    virtual void DoLine(const std::string &Line);
    virtual void DoChangeMute(bool Value);
    virtual void DoTimer();
    virtual void DoChangePercent(double Value);
    virtual void DoPlayEnd();
    virtual void DoProgress();
    virtual void DoChangeSpeed(double Value);
    virtual void DoStartPlay();
    virtual void DoChangeTimePos(double Value);
    virtual void DoChangeVolume(double Value);
    // Fires OnChangeTracks.
    virtual void DoChangeTracks();

    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The run's child has ended: its last output is taken, then the rest
    // of the end-of-process step.
    void ProcessEnded();
    // Dispatches what the ended child printed, in slices; then the rest of
    // the end-of-process step.
    void FinishEndedRun();
    // After the end of a run: tells of its failure, once.
    void ReportRunEnd(std::optional<TRunFailure> Failure);
    // A run is current and its commands can be written.
    bool CanWrite() const;
    // The run's child has ended and its last lines go out.
    bool RunEnding() const;
    // The current run reported the start of playback.
    bool StartedPlay() const;
    void NoteRunLine(const std::string &Line);
    void LinesArrived();
    // What is left of this turn's dispatch budget, in ms (0: none).
    qint64 TurnBudgetMs() const;
    // Charges a dispatch of SpentMs to this turn's budget.
    void ChargeTurn(qint64 SpentMs);
    // The rest of the lines in a later turn.
    void ScheduleDrain();
    // Takes over the run on offer when it is the one this open would start
    // (Run: its pipes and process, the window laid over this component);
    // otherwise ends it. False when nothing was taken.
    bool TakeEarlyRun(TMPlayerEarlyRun &Run);
    // The component's settings and medium, on Window.
    TMPlayerLaunch CurrentLaunch(unsigned long long Window) const;
    // The window of a run that was taken over goes when its run has ended.
    void ReleaseAdopted();
    bool isAligned() const;
    // Takes the picture's place in the parent (PictureRect), with the shape
    // of the video the run shows.
    void PlaceInParent();
    // The parent repaints once the window has settled after a change to or
    // from full screen (what was drawn before must not stay on screen).
    void RepaintParentSoon();
    // The values the player reports during a run, back to those of an idle
    // component (at a run's start and at its end).
    void ResetPlayerValues();
    // For a new run: the values, the tracks and a new answers' book (the
    // rest of a run's state is its own TPlayerRun's).
    void ResetRunState();
    void OsdEcho(const char *Command, double Value);
    // Hands Text to the run; the queries in it are owed answers.
    bool WriteCommand(const std::string &Text);
    // The player may have crashed: checks that it still reads its input.
    void ProbePlayer();
    void SetColor(int &Field, int Value, const char *Name);
    // Sends a seek command and asks for the new position; a paused player
    // is paused again.
    void SeekCommand(const std::string &Command);
    bool ParseNumberAnswer(const std::string &Line, const char *Prefix, double &Value) const;
    bool AnswerValue(const std::string &Line, const char *Prefix, std::string &Value) const;
    // The position query about to be sent belongs to a seek; its answer
    // wakes the main thread at once.
    void NoteSeekQuery();
    // Reads the tags of the run's file (when it is one) beside the player;
    // ApplyFileTags adds what the player did not print, once it plays.
    void ReadTagsOfRun();
    void ApplyFileTags();
    void NoteTimeAnswer(double Position);
    // The rate at which the position runs on from an answer (the speed,
    // bounded as the player can play it).
    double ClockSpeed() const;
    // The period until the next tick: just after the position's next whole
    // second within the period, PollMs when none falls there.
    int NextTickInterval() const;
    // The spare player: started, held, dropped, and taken by an open (the
    // command line it was started with, and the command that hands it the
    // medium); false when this open cannot take it.
    void SpareTimerFired();
    void DropSpare();
    bool TakeSpare(std::string &CommandLine, std::string &Load);
    // Whether a player handed its medium waits again (its medium ended, or
    // it failed to open it): it is asked for its position and for a
    // property; one that waits answers the second and not the first.
    void CheckIdle();
    bool ParseIdleAnswer(const std::string &Line);

    double FAudioDelay = 0.0;
    TMPlayerAudioOut FAudioOut = maoWin32;
    TMPlayerAspect FAspect = mpaAutoDetect;
    int FBrightness = 0;
    int FContrast = 0;
    std::uint8_t FFrameDrop = 0;
    std::shared_ptr<TLogStore> FLog;
    std::unique_ptr<TfrmLog> FLogForm;   // top-level: no parent
    std::unique_ptr<TfrmProp> FPropForm; // top-level: no parent
    bool FFullScreen = false;
    // The window made full screen for the panel, while it is.
    QPointer<QWidget> FSavedParent;
    // The window of a run that was taken over, laid over the component's own.
    QPointer<QWindow> FAdopted;
    std::string FMediaAddr;
    std::unique_ptr<TMediaPropList> FProps;
    std::string FMPlayerPath;
    bool FMute = false;
    TNotifyEvent FOnChangeAudioDelay, FOnChangeFrameDrop;
    TMediaPropIndexEvent FOnChangeProp;
    TNotifyEvent FOnChangeSpeed, FOnChangeVolume, FOnFailedOpen, FOnLogAdd, FOnPlayEnd, FOnProgress,
        FOnStartPlay, FOnTimer;
    int FOsdLevel = 0;
    bool FPaused = false;
    std::string FParams;
    int FPercentPos = 0;
    bool FReIndex = false;
    int FSaturation = 0;
    double FSpeed = 0.0;
    bool FSpeedChanged = false;
    double FTimePos = 0.0;
    // When the latest position answer arrived (tick count); 0: no position
    // runs on from it.
    std::uint32_t FTimePosTick = 0;
    // While a line is dispatched: when it arrived, if it was a position
    // answer the reader noted (0 otherwise).
    std::uint32_t FLineArrived = 0;
    QTimer *FTimer = nullptr;
    bool FDispatchOnArrival = true;
    double FVolume = 0.0;
    bool FDrainScheduled = false;
    // One budget of DispatchSliceMs for every dispatch of a turn of the
    // event loop (on arrival, at the poll, the drain, the end of a run), so
    // that two never run back to back past it: FTurnSpentMs is what the turn
    // has used; FTurnTimer, once the timers due have fired, gives the next
    // turn a new one.
    qint64 FTurnSpentMs = 0;
    QTimer *FTurnTimer = nullptr;
    // What full screen changed on that window, to be given back.
    QRect FSavedGeometry;
    Qt::WindowStates FSavedWindowState;
    std::vector<QPointer<QWidget>> FHiddenForFullScreen;
    QShortcut *FEscape = nullptr;
    // Black over the picture while the player changes its scale; the timer ends it.
    QWidget *FCover = nullptr;
    QTimer *FCoverTimer = nullptr;
    // Since full screen last began or ended: the resizes of that switch (a
    // window manager may make two) are covered.
    QElapsedTimer FFullScreenSwitch;
    static constexpr int FullScreenSwitchMs = 1000;

    bool FRepaintParent = false; // the next resize of the parent repaints it whole
    // The current run, or the latest one: after its end it holds its
    // process no more, only what it told (readable until the next starts).
    std::unique_ptr<TPlayerRun> FRun;
    TRunFailure FRunFailure;
    TNotifyEvent FOnFailure;
    TMediaTracks FTracks;
    TNotifyEvent FOnChangeTracks;
    // What the run's player owes and where its output stands (renewed with
    // each run; lines read without a run use it too).
    TAnswerBook FBook;
    std::uint32_t FSeeksAnswered = 0;
    double FSeekPosition = 0.0;
    bool FSparePlayer = false;
    std::unique_ptr<TPlayerRun> FSpare;
    std::string FSpareCommandLine;
    QTimer *FSpareTimer = nullptr;
    // The end of the line the spare was given at its start, and its age.
    std::uint64_t FSpareProbeEnd = 0;
    QElapsedTimer FSpareAge;
    // The position query of the idle check that waits (its number in the
    // book), 0 while none does; where the check ends in the player's input,
    // and since when it waits.
    std::uint32_t FIdleQuery = 0;
    std::uint64_t FIdleCheckEnd = 0;
    QElapsedTimer FIdleCheckSent;
};
