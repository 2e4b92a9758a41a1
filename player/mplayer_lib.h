// SPDX-License-Identifier: GPL-2.0-or-later
// The player engine: TMPlayer runs the external player as a child process in
// slave mode, follows its output and sends it commands.
#pragma once

#include "mediaprops.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

class QShortcut;
class QSocketNotifier;
class QTimer;
class TfrmLog;
class TfrmProp;
class TLogStore;
class TMPlayer;

// The engine's exception: carries a message only.
class EMPlayerExeption : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TMPlayerAspect : std::uint8_t { mpaAutoDetect, mpa40_30, mpa160_90, mpa235_10 };
enum TMPlayerAudioOut : std::uint8_t { maoNoSound, maoNull, maoWin32, maoDsSound };

using TNotifyEvent = std::function<void(TMPlayer *Sender)>;

// ---------------------------------------------------------------------------
// Number texts of the conversation with the player (locale independent).

// Converts Text (trimmed) to a number rounded to two decimals; false leaves
// Value untouched.
bool ArgToFloat(const std::string &Text, char Separator, double &Value);
// Sign always present, two decimals: 1.5 -> "+1.50", -10 -> "-10.00".
std::string FloatToArg(char Separator, double Value);
// Rounds to the nearest integer, ties to even.
std::int64_t RoundHalfEven(long double Value);
// Removes every character with a code of 32 or less from both ends.
std::string TrimText(const std::string &S);
// The same without a copy: a view into S.
std::string_view TrimView(const std::string &S);
// Wraps S in double quotes when it holds a blank (character 32).
std::string QuoteIfSpace(const std::string &S);
// Splits a command line the way the player's command line is composed:
// blanks separate, double quotes group blanks into one argument and are
// removed.
std::vector<std::string> SplitCommandLine(const std::string &CommandLine);
// Empty when Name can be carried to the player as exactly one medium
// argument; otherwise a message for the user saying why it cannot.
std::string MediaNameProblem(const std::string &Name);

// ---------------------------------------------------------------------------
// Why a run failed, in words for the user.

enum TRunFailureKind : std::uint8_t {
    rfNone,
    rfNotStarted,    // ended before it reported the start of playback
    rfPlayerMissing, // the launcher found no player program behind it
    rfPlayerBroken,  // the launcher could not run the player program
    rfCrashed        // the player crashed or was killed by a signal
};

// Exit codes of the launcher when the real player cannot be run.
constexpr int PlayerMissingExitCode = 127;
constexpr int PlayerBrokenExitCode = 126;

struct TRunFailure {
    TRunFailureKind Kind = rfNone;
    std::string MediaAddr;
    // The player's lines that say what went wrong, oldest first.
    std::vector<std::string> Reasons;
    int Signal = 0; // the signal that ended the player, when known
};

// A line of the player that tells of an error (and is not start-up noise
// about devices the player merely probes).
bool IsReasonLine(const std::string &Line);
// The player says it crashed or was interrupted by a signal.
bool IsPlayerFaultLine(const std::string &Line);
// The medium of a media address as the user knows it: a network address
// whole, a file by its name.
std::string MediaDisplayName(const std::string &MediaAddr);
// The message for the user; empty for rfNone.
std::string DescribeRunFailure(const TRunFailure &Failure);

// ---------------------------------------------------------------------------
// Reader of one run: copies the child's output into FBuffer; the main thread
// takes complete lines out of it.

class TProcessor {
public:
    // Takes ownership of Pipe (may be -1 for a reader fed only by Append).
    explicit TProcessor(int Pipe);
    ~TProcessor();
    TProcessor(const TProcessor &) = delete;
    TProcessor &operator=(const TProcessor &) = delete;

    void Resume();
    // Takes the next complete line (without its LF) out of the buffer.
    bool ReadLine(std::string &Line);
    // Once no complete line is left: takes the text after the last LF, if
    // there is any.
    bool ReadTail(std::string &Line);
    // Ends the reader: what the pipe holds now is still read, then the
    // thread ends and closes the pipe, even if some other process keeps
    // the pipe's write end open.
    void Terminate();
    // Waits for the thread to end (after Terminate, or at end of data).
    void WaitFor();
    bool Finished() const;
    // Appends raw output as the read loop does (NUL bytes are dropped).
    void Append(const char *Data, std::size_t Size);
    // Event is called, on the thread that appends, when complete lines wait
    // to be taken; then not again until ReadLine has found no complete line
    // left. Lines that begin with QuietPrefix (when it is not empty) do not
    // call it by themselves: they wait for the next take. Set before Resume.
    void SetOnLines(std::function<void()> Event, std::string QuietPrefix = std::string()) {
        FOnLines = std::move(Event);
        FQuietPrefix = std::move(QuietPrefix);
    }
    std::size_t BufferedBytes();

private:
    void Execute();

    std::string FBuffer;
    std::size_t FHead = 0;      // start of the first line not yet taken
    std::size_t FScanned = 0;   // bytes from FHead known to hold no LF
    std::size_t FPendingLf = 0; // complete lines not yet taken
    bool FStopping = false;
    bool FReaderWaiting = false; // the reader waits for the main thread to take lines
    bool FLinesNoticed = false;  // FOnLines was called; ReadLine has not run dry since
    std::function<void()> FOnLines;
    std::string FQuietPrefix;
    std::size_t FLineStart = 0; // where the line not yet ended begins
    mutable std::mutex FLock;
    std::condition_variable FRoom; // the main thread took lines
    int FPipe = -1;
    int FStopFd = -1;
    std::thread FThread;
    std::atomic<bool> FFinished{false};
};

// Hands the end-of-process step of one run to the main thread.
struct TEndOfRun;

// Wait thread of one run: waits for the child to end without reaping it,
// then has ProcessEnded run in the main thread and waits until it has.
class TClientWaitThread {
public:
    // WakeFd: an eventfd of the component, written when the child has ended.
    TClientWaitThread(TMPlayer *Player, pid_t Process, int WakeFd);
    ~TClientWaitThread();
    TClientWaitThread(const TClientWaitThread &) = delete;
    TClientWaitThread &operator=(const TClientWaitThread &) = delete;

    void Resume();
    // The component is going away: the end-of-process step must not reach
    // it any more. Returns once the step is either done or can never run.
    void Detach();
    void WaitFor();
    // The end-of-process step; runs in the main thread once the child has
    // ended (and does nothing before that, or after Detach).
    void ProcessEnded();

private:
    void Execute();

    std::shared_ptr<TEndOfRun> FState;
    TMPlayer *FPlayer;
    pid_t FProcess;
    int FWakeFd;
    std::thread FThread;
};

// ---------------------------------------------------------------------------
// The player component.

class TMPlayer : public QWidget {
    Q_OBJECT
    friend class TClientWaitThread;

public:
    explicit TMPlayer(QWidget *Owner = nullptr);
    ~TMPlayer() override;

    // Published properties.
    bool Active() const { return FProcess > 0; }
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
    bool LogVisible() const;
    void SetLogVisible(bool Value);
    bool PropVisible() const;
    void SetPropVisible(bool Value);
    int OsdLevel() const { return FOsdLevel; }
    bool FailedOpen() const { return FFailedOpen; }
    pid_t ProcessId() const { return FProcess; }
    // The log of every run; the log window shows it.
    TLogStore &LogStore() const { return *FLog; }
    // How long a player may take to end after "quit" before it is killed.
    static constexpr int QuitWaitMs = 1000;
    // The failure of the latest run, set just before OnFailure fires.
    const TRunFailure &RunFailure() const { return FRunFailure; }
    // The tool windows are built on first use, not with the component.
    TfrmLog *LogForm() const;
    TfrmProp *PropForm() const;
    TProcessor *Reader() const { return FReader.get(); }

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
    void ResetColors();
    bool IsDefaultColors() const;

    // The poll: dispatches the buffered lines, queries the time position.
    void TimerTick();
    // Dispatches the complete lines buffered so far (the poll's first step;
    // between ticks it also runs once per event-loop turn while lines arrive,
    // as long as the poll timer runs).
    void DispatchLines();
    QTimer *PollTimer() const { return FTimer; }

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

protected:
    // The virtual operations, in slot order.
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

    void keyPressEvent(QKeyEvent *Event) override;
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ProcessEnded();
    // Dispatches what the ended child printed, in slices; then the rest of
    // the end-of-process step.
    void FinishEndedRun();
    // After the end of a run: tells of a failure, once.
    void ReportRunEnd(int ExitStatus);
    void NoteRunLine(const std::string &Line);
    void LinesArrived();
    bool isAligned() const;
    void ResetRunState();
    void OsdEcho(const char *Command, double Value);
    bool WriteCommand(const std::string &Text);
    void SetColor(int &Field, int Value, const char *Name);
    bool ParseNumberAnswer(const std::string &Line, const char *Prefix, double &Value) const;
    bool AnswerValue(const std::string &Line, const char *Prefix, std::string &Value) const;

    double FAudioDelay = 0.0;
    TMPlayerAudioOut FAudioOut = maoWin32;
    TMPlayerAspect FAspect = mpaAutoDetect;
    int FBrightness = 0;
    pid_t FProcess = 0;
    std::unique_ptr<TClientWaitThread> FWaitThread;
    int FContrast = 0;
    bool FFailedOpen = false;
    bool FCanQuit = false;
    std::uint8_t FFrameDrop = 0;
    std::shared_ptr<TLogStore> FLog;
    mutable std::unique_ptr<TfrmLog> FLogForm;
    mutable std::unique_ptr<TfrmProp> FPropForm;
    bool FFullScreen = false;
    // The window made full screen for the panel, while it is.
    QPointer<QWidget> FSavedParent;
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
    std::unique_ptr<TProcessor> FReader;
    int FPercentPos = 0;
    int FOutputRead = -1;
    bool FReIndex = false;
    int FSaturation = 0;
    double FSpeed = 0.0;
    bool FSpeedChanged = false;
    double FTimePos = 0.0;
    std::uint32_t FTimePosTick = 0;
    QTimer *FTimer = nullptr;
    double FVolume = 0.0;
    int FInputWrite = -1;
    bool FDrainScheduled = false;
    int FWakeFd = -1; // written by the wait thread when the child has ended
    QSocketNotifier *FWakeNotifier = nullptr;
    // What full screen changed on that window, to be given back.
    int FLinesFd = -1; // written by the reader when complete lines wait
    QSocketNotifier *FLinesNotifier = nullptr;
    QRect FSavedGeometry;
    Qt::WindowStates FSavedWindowState;
    std::vector<QPointer<QWidget>> FHiddenForFullScreen;
    QShortcut *FEscape = nullptr;
    bool FRunEnding = false; // the child has ended; its last lines go out
    int FGuardWrite = -1;              // the run's guard (see platform::ReleaseGuard)
    QTimer *FQuitTimer = nullptr;      // ends a player that does not quit
    bool FStartedPlay = false;         // the run reported the start of playback
    bool FStopRequested = false;       // somebody asked the run to stop
    bool FPlayerFault = false;         // the player said it crashed
    std::vector<std::string> FReasons; // the run's latest error lines
    TRunFailure FRunFailure;
    TNotifyEvent FOnFailure;
};
