// SPDX-License-Identifier: GPL-2.0-or-later
// The player component: its properties, the start and stop of a run, the
// end-of-process step, the poll and the line dispatch.
#include "component/mplayer.h"
#include "player/playerrun.h"

#include "player/filetags.h"
#include "player/pictures.h"

#include "player/numbers.h"
#include "player/playerargs.h"

#include "platform/process.h"
#include "platform/sysdirs.h"
#include "platform/tickcount.h"
#include "player/logstore.h"
#include "player/readerthread.h"
#include "ui/errorreport.h"
#include "ui/workarea.h"
#include "windows/logfrm.h"
#include "windows/propfrm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// One slice of line dispatch; what is left goes on in the next turn of the
// event loop, so a flood of output never freezes the window.
constexpr qint64 DispatchSliceMs = 100;
// A position query that got no answer in this time (three polls) no longer
// holds the next one back.
constexpr qint64 TimePosAnswerMs = 3 * TMPlayer::PollMs;
// The run a component may take over (the main thread's only).
std::optional<TMPlayerEarlyRun> &EarlyRun() {
    static std::optional<TMPlayerEarlyRun> Run;
    return Run;
}

} // namespace

TMPlayer::TMPlayer(QWidget *Owner) : QWidget(Owner) {
    // The player needs a window of its own to draw into; the widgets around
    // it do not. Without this every sibling up the chain got one too, and
    // each repaint went out to every one of those windows.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAutoFillBackground(true);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, QColor(0x10, 0x10, 0x10));
    setPalette(Pal);
    setFocusPolicy(Qt::ClickFocus);
    platform::IgnoreBrokenPipe();

    const TMPlayerLaunch Defaults = DefaultLaunch();
    FAudioOut = Defaults.AudioOut;
    FAspect = Defaults.Aspect;
    FReIndex = Defaults.ReIndex;
    FParams = Defaults.Params;
    FMPlayerPath = Defaults.MPlayerPath;
    FLog = std::make_shared<TLogStore>();
    FProps = std::make_unique<TMediaPropList>();
    FProps->SetOnChange([this](void *Sender, int Index) { DoChangeProp(Sender, Index); });
    FTimer = new QTimer(this);
    FTimer->setInterval(PollMs);
    // Timed to the position's seconds (NextTickInterval): a coarse timer
    // could move it off them by up to 5 % of its period.
    FTimer->setTimerType(Qt::PreciseTimer);
    connect(FTimer, &QTimer::timeout, this, [this] { ui::Guarded([this] { TimerTick(); }); });
    FTimer->start();
    FSpareTimer = new QTimer(this);
    FSpareTimer->setSingleShot(true);
    connect(FSpareTimer, &QTimer::timeout, this,
            [this] { ui::Guarded([this] { SpareTimerFired(); }); });
    if (Owner)
        Owner->installEventFilter(this);
    // The black cover over the picture while the player changes its scale.
    FCover = new QWidget(this);
    FCover->setAttribute(Qt::WA_NativeWindow);
    FCover->setAutoFillBackground(true);
    QPalette CoverPal = FCover->palette();
    CoverPal.setColor(QPalette::Window, Qt::black);
    FCover->setPalette(CoverPal);
    FCover->hide();
    FCoverTimer = new QTimer(this);
    FCoverTimer->setSingleShot(true);
    connect(FCoverTimer, &QTimer::timeout, FCover, &QWidget::hide);
    // Esc leaves full screen wherever the focus is in the window.
    FEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    FEscape->setContext(Qt::WindowShortcut);
    FEscape->setEnabled(false);
    connect(FEscape, &QShortcut::activated, this, [this] {
        if (FFullScreen && Active())
            ui::Guarded([this] { SetFullScreen(false); });
    });
}

TMPlayer::~TMPlayer() {
    // No tick while the parts go; the timer goes with the component.
    FTimer->stop();
    FProps.reset();
    FPropForm.reset();
    FLogForm.reset();
    // A run still going is killed and reaped; its end-of-process step never
    // reaches us. So is the spare.
    FRun.reset();
    FSpare.reset();
}

// ---------------------------------------------------------------------------
// The run

bool TMPlayer::Active() const {
    return FRun && FRun->Running();
}
pid_t TMPlayer::ProcessId() const {
    return FRun ? FRun->Process() : 0;
}
bool TMPlayer::StopRequested() const {
    return FRun && FRun->StopRequested();
}
TMediaWait TMPlayer::MediaWait() const {
    return FRun ? FRun->MediaWait() : mwNone;
}
TProcessor *TMPlayer::Reader() const {
    return FRun ? FRun->Reader() : nullptr;
}
std::uint64_t TMPlayer::CommandsSent() const {
    return FRun ? FRun->CommandsSent() : 0;
}
std::size_t TMPlayer::QueuedCommandBytes() const {
    return FRun ? FRun->QueuedBytes() : 0;
}
bool TMPlayer::CheckingPlayer() const {
    return FRun && FRun->CheckingPlayer();
}
bool TMPlayer::TimePosPending() const {
    return FRun && FRun->TimePosPending();
}
bool TMPlayer::CanWrite() const {
    return Active() && FRun->CanWrite();
}
bool TMPlayer::RunEnding() const {
    return FRun && FRun->Ending();
}
bool TMPlayer::StartedPlay() const {
    return FRun && FRun->StartedPlay();
}
void TMPlayer::WatchInput() {
    if (FRun)
        FRun->WatchInput();
}

// ---------------------------------------------------------------------------
// Properties

void TMPlayer::SetActive(bool Value) {
    if (Value == Active())
        return;
    if (Value)
        OpenMedia();
    else
        CloseMedia();
}

void TMPlayer::SetAspect(TMPlayerAspect Value) {
    if (Value == FAspect)
        return;
    CheckInactive();
    FAspect = Value;
}

void TMPlayer::SetAudioOut(TMPlayerAudioOut Value) {
    if (Value == FAudioOut)
        return;
    CheckInactive();
    FAudioOut = Value;
}

void TMPlayer::SetFullScreen(bool Value) {
    if (Value == FFullScreen)
        return;
    FFullScreen = Value;
    if (Active())
        ApplyFullScreen(Value);
}

void TMPlayer::SetMediaAddr(const std::string &Value) {
    if (Value == FMediaAddr)
        return;
    CheckInactive();
    FMediaAddr = Value;
}

void TMPlayer::SetMPlayerPath(const std::string &Value) {
    if (Value == FMPlayerPath)
        return;
    CheckInactive();
    FMPlayerPath = Value;
}

void TMPlayer::SetParams(const std::string &Value) {
    if (Value == FParams)
        return;
    CheckInactive();
    FParams = Value;
}

void TMPlayer::SetPaused(bool Value) {
    if (Value == FPaused)
        return;
    if (Active())
        PauseToggle();
    else
        FPaused = Value;
}

void TMPlayer::SetReIndex(bool Value) {
    if (Value == FReIndex)
        return;
    CheckInactive();
    FReIndex = Value;
}

bool TMPlayer::HaveAudio() const {
    return Active() && FProps->IndexOf(PropAudioId) >= 0;
}
bool TMPlayer::HaveVideo() const {
    return Active() && FProps->IndexOf(PropVideoId) >= 0;
}

TfrmLog *TMPlayer::LogForm() {
    if (!FLogForm)
        FLogForm = std::make_unique<TfrmLog>(FLog);
    return FLogForm.get();
}

TfrmProp *TMPlayer::PropForm() {
    if (!FPropForm) {
        FPropForm = std::make_unique<TfrmProp>();
        FPropForm->ShowProps(FProps.get());
        FPropForm->SetRunEnded(!Active() && FProps->Count() > 0);
    }
    return FPropForm.get();
}

bool TMPlayer::LogVisible() const {
    return FLogForm && FLogForm->isVisible();
}
void TMPlayer::SetLogVisible(bool Value) {
    if (Value || FLogForm)
        LogForm()->setVisible(Value);
}
bool TMPlayer::PropVisible() const {
    return FPropForm && FPropForm->isVisible();
}
void TMPlayer::SetPropVisible(bool Value) {
    if (Value || FPropForm)
        PropForm()->setVisible(Value);
}

// ---------------------------------------------------------------------------
// Checks and the command line

void TMPlayer::CheckInactive() const {
    if (Active())
        throw EMPlayerExeption("media open, close first");
}

void TMPlayer::CheckPlayerExists() const {
    if (!PlayerExists())
        throw EMPlayerExeption("mplayer not found");
}

bool TMPlayer::PlayerExists() const {
    struct stat St {};
    const std::string File = FMPlayerPath + "/" + PlayerExe;
    return ::stat(File.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

std::string TMPlayer::FontPath() const {
    return StandardFontPath();
}

TMPlayerLaunch TMPlayer::DefaultLaunch() {
    return DefaultPlayerLaunch();
}

TMPlayerLaunch TMPlayer::CurrentLaunch(unsigned long long Window) const {
    TMPlayerLaunch Launch;
    Launch.MPlayerPath = FMPlayerPath;
    Launch.Window = Window;
    Launch.Font = FontPath();
    Launch.ReIndex = FReIndex;
    Launch.AudioOut = FAudioOut;
    Launch.Aspect = FAspect;
    Launch.Params = FParams;
    Launch.MediaAddr = FMediaAddr;
    return Launch;
}

std::string TMPlayer::ComposeCommandLine() const {
    return ComposeCommandLine(
        CurrentLaunch(static_cast<unsigned long long>(const_cast<TMPlayer *>(this)->winId())));
}

std::string TMPlayer::ComposeCommandLine(const TMPlayerLaunch &Launch) {
    return ComposePlayerCommandLine(Launch);
}

// ---------------------------------------------------------------------------
// A run started before the component

void TMPlayer::OfferEarlyRun(const TMPlayerEarlyRun &Run) {
    EndEarlyRun();
    if (Run.Process > 0)
        EarlyRun() = Run;
}

void TMPlayer::EndEarlyRun() {
    std::optional<TMPlayerEarlyRun> &Offered = EarlyRun();
    if (!Offered)
        return;
    TMPlayerEarlyRun Run = *Offered;
    Offered.reset();
    EndUnclaimedRun(Run);
}

bool TMPlayer::EarlyRunOffered() {
    return EarlyRun().has_value();
}

unsigned long long TMPlayer::PictureWindow() const {
    if (FAdopted)
        return static_cast<unsigned long long>(FAdopted->winId());
    return static_cast<unsigned long long>(const_cast<TMPlayer *>(this)->winId());
}

bool TMPlayer::TakeEarlyRun(TMPlayerEarlyRun &Run) {
    std::optional<TMPlayerEarlyRun> &Offered = EarlyRun();
    if (!Offered)
        return false;
    TMPlayerEarlyRun Candidate = *Offered;
    // The same words on that window: the same run this open would start.
    QWindow *Picture = nullptr;
    if (ComposeCommandLine(CurrentLaunch(Candidate.Window)) == Candidate.CommandLine) {
        (void)winId();
        // Its window goes into this component's, at the component's size;
        // a platform that cannot take a foreign window leaves the run.
        if (windowHandle() != nullptr)
            Picture = QWindow::fromWinId(static_cast<WId>(Candidate.Window));
    }
    if (Picture == nullptr) {
        EndEarlyRun();
        return false;
    }
    Offered.reset();
    ReleaseAdopted();
    Picture->setParent(windowHandle());
    Picture->setGeometry(0, 0, width(), height());
    Picture->show();
    FAdopted = Picture;
    Run = Candidate;
    return true;
}

void TMPlayer::ReleaseAdopted() {
    if (!FAdopted)
        return;
    QWindow *Picture = FAdopted;
    FAdopted = nullptr;
    // The component's own window shows again; the next run draws there.
    Picture->hide();
    delete Picture;
}

void TMPlayer::resizeEvent(QResizeEvent *Event) {
    QWidget::resizeEvent(Event);
    if (FAdopted)
        FAdopted->setGeometry(0, 0, width(), height());
    // The player draws the frames it has already scaled at the old size into
    // the resized window, at its top left, before it scales to the new size:
    // about two frames. When full screen begins or ends, a black window over
    // the picture hides them (the player's drawing is clipped by it) for
    // three frames' time. Other resizes are small steps (a drag, the fit at
    // the start, whose first picture must not wait) and stay uncovered.
    if (Active() && FProps && FProps->IndexOf(PropVideoNativeWidth) >= 0 &&
        FFullScreenSwitch.isValid() && FFullScreenSwitch.elapsed() < FullScreenSwitchMs) {
        double Fps = 0.0;
        if (const int I = FProps->IndexOf("VIDEO_FPS"); I >= 0) {
            const std::string Text = TrimText(FProps->Values(I));
            std::from_chars(Text.data(), Text.data() + Text.size(), Fps);
        }
        const int FrameMs = Fps >= 1.0 && Fps <= 1000.0 ? static_cast<int>(1000.0 / Fps) : 100;
        FCover->setGeometry(rect());
        FCover->show();
        FCover->raise();
        FCoverTimer->start(std::clamp(3 * FrameMs + 60, 120, 600));
    }
}

// ---------------------------------------------------------------------------
// A run

void TMPlayer::ResetPlayerValues() {
    FAudioDelay = 0.0;
    FBrightness = -85;
    FContrast = 0;
    FFrameDrop = 0;
    FMute = false;
    FOsdLevel = 1;
    FPercentPos = 0;
    FSaturation = 0;
    FSpeed = 1.0;
    FTimePos = 0.0;
    // A position of an earlier run never runs on into this one.
    FTimePosTick = 0;
    FVolume = 10.0;
}

void TMPlayer::ResetRunState() {
    ResetPlayerValues();
    FTracks.Clear();
    FBook = TAnswerBook();
    FIdleQuery = 0;
}

// ---------------------------------------------------------------------------
// The spare player

void TMPlayer::SetSparePlayer(bool Value) {
    FSparePlayer = Value;
    if (!Value)
        DropSpare();
}

pid_t TMPlayer::SpareProcessId() const {
    return FSpare ? FSpare->Process() : 0;
}

void TMPlayer::SpareTimerFired() {
    if (!FSparePlayer)
        return;
    if (FSpare) {
        // Once it waits (it has read its line) it costs nothing held still
        // until it is handed a medium; one held sooner finishes its start
        // then.
        if (FSpare->HasRead(FSpareProbeEnd) || FSpareAge.elapsed() >= SpareHoldMs)
            FSpare->Hold();
        else
            FSpareTimer->start(SpareLookMs);
        return;
    }
    if (!PlayerExists())
        return;
    std::string Line =
        SparePlayerCommandLine(CurrentLaunch(static_cast<unsigned long long>(winId())));
    int Error = 0;
    // Its output waits in its pipe until a run takes it; nothing reads it
    // before (the player prints its greeting and waits).
    FSpare = TPlayerRun::Start(SplitCommandLine(Line), FMPlayerPath + "/", FLog, Error);
    // One that cannot start is no loss: the next open starts its own player
    // and tells what goes wrong.
    if (!FSpare)
        return;
    FSpareCommandLine = std::move(Line);
    // Its wait reads this and drops it: a position query means nothing to
    // a player without a medium (nor is it counted: no run asked).
    FSpare->WriteAhead("get_time_pos\n");
    FSpareProbeEnd = FSpare->InputEnd();
    FSpareAge.start();
    FSpareTimer->start(SpareLookMs);
}

void TMPlayer::DropSpare() {
    FSpareTimer->stop();
    FSpare.reset(); // killed and reaped
    FSpareCommandLine.clear();
}

bool TMPlayer::TakeSpare(std::string &CommandLine, std::string &Load) {
    if (!FSpare)
        return false;
    const TMPlayerLaunch Launch = CurrentLaunch(static_cast<unsigned long long>(winId()));
    // Another setting, another window, or a spare that died: a new one is
    // started after this run's start.
    if (FSpare->Ended() || SparePlayerCommandLine(Launch) != FSpareCommandLine) {
        DropSpare();
        return false;
    }
    // A medium the command "loadfile" cannot carry goes to a player of its
    // own; the spare waits for the next.
    if (!LoadFileCommand(Launch, Load))
        return false;
    FSpareTimer->stop();
    CommandLine = std::move(FSpareCommandLine);
    FSpareCommandLine.clear();
    return true;
}

void TMPlayer::CheckIdle() {
    // One check at a time; one whose answer did not come (a line that took
    // its place) gives way to a new one after a tick.
    if (!FRun || !FRun->Loaded() || !CanWrite() || RunEnding() || FRun->StopRequested() ||
        (FIdleQuery != 0 && FIdleCheckSent.isValid() && FIdleCheckSent.elapsed() < PollMs))
        return;
    // Both in one write: a player that plays answers both, in order; one
    // that waits for a medium does not answer the position.
    if (!WriteCommand("pausing_keep_force get_time_pos\n"
                      "pausing_keep_force get_property osdlevel\n"))
        return;
    FRun->CountCommands(2);
    FBook.NoteTimeQuery();
    FRun->NoteTimeAsked();
    FIdleQuery = FBook.TimeQueries();
    FIdleCheckEnd = FRun->InputEnd();
    FIdleCheckSent.start();
}

bool TMPlayer::ParseIdleAnswer(const std::string &Line) {
    // The answer comes only from a player that has read the check: a line
    // printed before that (a name, a tag) is no answer, whatever it says.
    if (FIdleQuery == 0 || Line.compare(0, 13, "ANS_osdlevel=") != 0 || !FRun ||
        !FRun->HasRead(FIdleCheckEnd) || !FBook.Trusted(Line, StartedPlay()))
        return false;
    const bool Waits = !FBook.TimeAnswered(FIdleQuery);
    FIdleQuery = 0;
    if (Waits && Active() && !FRun->StopRequested()) {
        // Its medium has ended (or never opened): it would wait for the
        // next one instead of ending, as a player given the medium on its
        // command line ends. The run's end judges it as that one's.
        FLog->AddLine("The player has finished its medium and waits; it is told to quit.");
        if (FRun->CanQuit()) {
            Quit();
            FRun->QuitSent();
        } else
            KillPlayer();
    }
    return true;
}

void TMPlayer::OpenMedia() {
    // Nothing is waited for here. A run's end-of-process step takes its last
    // lines and reaps the child before it clears FProcess, so once the
    // component is inactive the earlier run is over and handled; while its
    // step is still under way CheckInactive refuses. Whoever opens a medium
    // while one plays waits for OnPlayEnd with the event loop turning.
    CheckPlayerExists();
    if (FMediaAddr.empty())
        throw EMPlayerExeption("media data not found");
    CheckInactive();

    // Nothing of an earlier run reaches this one.
    FProps->Clear();
    if (FPropForm)
        FPropForm->SetRunEnded(false);
    ResetRunState();
    TMPlayerEarlyRun Early;
    const bool Taken = TakeEarlyRun(Early);
    std::string SpareLine, Load;
    const bool Spare = !Taken && TakeSpare(SpareLine, Load);
    const std::string CommandLine = Taken   ? Early.CommandLine
                                    : Spare ? SpareLine
                                            : ComposeCommandLine();
    FLog->AddLine("command line:");
    FLog->AddLine(CommandLine);
    FLog->AddLine("");

    int Error = 0;
    std::unique_ptr<TPlayerRun> Run =
        Taken   ? TPlayerRun::Adopt(Early, FLog)
        : Spare ? std::move(FSpare)
                : TPlayerRun::Start(SplitCommandLine(CommandLine), FMPlayerPath + "/", FLog, Error);
    if (!Run)
        // Nothing runs: no threads, no pipes; the component stays idle.
        throw EMPlayerExeption("mplayer could not be started: " +
                               std::string(std::strerror(Error)));
    // The previous run goes only now: what it told stayed readable until
    // here. When this is the end-of-process step of that very run (a handler
    // of its end starts the next), it is deleted once that step is over.
    if (FRun && FRun->InEndStep()) {
        FRun->setParent(this); // deleted with the component at the latest
        FRun.release()->deleteLater();
    }
    FRun.reset();
    FRun = std::move(Run);
    FRun->SetOnEnded([this] { ProcessEnded(); });
    FRun->SetOnLines([this] { LinesArrived(); });
    FRun->SetWatchTick(FTimer);
    if (Spare) {
        // Its medium is the first thing it reads, written before it goes on:
        // a player held for longer than its idle loop's nap reads at once.
        if (WriteCommand(Load))
            FRun->CountCommands(1);
        FRun->MediumGiven();
    }
    ReadTagsOfRun();
    // A run started here gets the player's first commands before any other;
    // a run taken over got the same ones from the program's entry (its
    // command line is this component's own). Either way they count as sent.
    const std::string First = PlayerStartCommands(CurrentLaunch(0));
    if (!First.empty() && (Taken || WriteCommand(First)))
        FRun->CountCommands(
            static_cast<std::uint64_t>(std::count(First.begin(), First.end(), '\n')));
    FRun->Resume();

    if (FFullScreen)
        ApplyFullScreen(true);
    if (FPaused)
        SendCommand("pause");
}

void TMPlayer::CloseMedia() {
    if (!Active())
        return;
    FRun->NoteStopRequested();
    // A player that waits for its medium reads no command: it ends at once.
    if (FRun->CanQuit()) {
        Quit();
        FRun->QuitSent();
    } else
        KillPlayer();
}

void TMPlayer::KillPlayer() {
    if (Active())
        FRun->Kill();
}

void TMPlayer::ProcessEnded() {
    if (!Active() || FRun->Ending())
        return;
    // What the child printed before it ended belongs to this run: its lines
    // go out while the run is current.
    FRun->TakeLastOutput();
    FinishEndedRun();
}

void TMPlayer::FinishEndedRun() {
    if (!RunEnding())
        return;
    TProcessor *const Reader = FRun->Reader();
    const qint64 Budget = TurnBudgetMs();
    QElapsedTimer Slice;
    Slice.start();
    std::string Line;
    unsigned Count = 0;
    // A flood keeps the window turning: what this turn has no time for goes
    // in the next one.
    const auto Later = [this] { QTimer::singleShot(0, this, [this] { FinishEndedRun(); }); };
    if (Budget == 0) {
        Later();
        return;
    }
    while (Reader->ReadLine(Line, &FLineArrived)) {
        ui::Guarded([&] { DoLine(Line); });
        FLineArrived = 0;
        if (!RunEnding()) {
            ChargeTurn(Slice.elapsed());
            return; // a handler's own event loop has ended the run meanwhile
        }
        if ((++Count & 31u) == 0 && Slice.elapsed() >= Budget) {
            ChargeTurn(Slice.elapsed());
            Later();
            return;
        }
    }
    ChargeTurn(Slice.elapsed());
    // The child's last words, even without their line feed.
    if (Reader->ReadTail(Line))
        ui::Guarded([&] { DoLine(Line); });
    if (!RunEnding())
        return;
    // Where the run was when it ended, while the properties still tell.
    const double Length = MediaLength();
    const bool ReachedEnd = StartedPlay() && Length > 0.0 && TimePos() >= Length - 1.5;
    const int Status = FRun->Reap();
    // Why it ended is the run's to say, before a handler of its end can
    // start the next one.
    std::optional<TRunFailure> Failure = FRun->Verdict(Status, ReachedEnd, FMediaAddr);
    ReleaseAdopted();
    try {
        DoPlayEnd();
    } catch (...) {
        // Errors of the end-of-process step are dropped; the run is over.
    }
    ReportRunEnd(std::move(Failure));
}

void TMPlayer::ReportRunEnd(std::optional<TRunFailure> Failure) {
    if (!Failure)
        return;
    FRunFailure = std::move(*Failure);
    if (FOnFailure)
        FOnFailure(this);
}

void TMPlayer::NoteRunLine(const std::string &Line) {
    if (FRun && FRun->NoteLine(Line) && Active())
        ProbePlayer();
}

void TMPlayer::ReadTagsOfRun() {
    // A file's tags; they join the list once the player has printed its
    // own and started to play.
    std::string File = FMediaAddr;
    if (File.size() >= 2 && File.front() == '"' && File.back() == '"')
        File = File.substr(1, File.size() - 2);
    if (File.empty() || File.front() != '/')
        return;
    // Only the tags of a regular file are read (not its audio), which is
    // quick; they wait until the player has started to play.
    TFileTags Tags;
    if (ReadFileTags(File, Tags))
        FRun->SetFileTags(std::move(Tags));
}

void TMPlayer::ApplyFileTags() {
    if (!StartedPlay() || !Active())
        return;
    const std::optional<TFileTags> Tags = FRun->TakeFileTags();
    if (!Tags)
        return;
    for (const auto &[Name, Value] : ClipInfoFromTags(*FProps, *Tags))
        FProps->SetValue(Name, Value);
}

void TMPlayer::DoPlayEnd() {
    ResetPlayerValues();
    FSpeedChanged = false;
    // The properties stay readable in their window until the next run.
    if (FPropForm)
        FPropForm->SetRunEnded(FProps->Count() > 0);
    // Idle again: the player fills its parent, whatever shape the ended
    // run's video had, and the listeners hear that the list now belongs to
    // an ended run (as they did when it was emptied here).
    PlaceInParent();
    if (FOnChangeProp)
        FOnChangeProp(this, -1);
    if (FOnPlayEnd)
        FOnPlayEnd(this);
    hide();
    show();
    PlaceInParent(); // out of sight again on a panel without room
    if (FFullScreen)
        ApplyFullScreen(false);
}

bool TMPlayer::event(QEvent *Event) {
    if (Event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        PlaceInParent();
    }
    return QWidget::event(Event);
}

bool TMPlayer::eventFilter(QObject *Watched, QEvent *Event) {
    // The picture's place in the parent's client area, whatever lays the
    // parent out.
    if (Event->type() == QEvent::Resize && Watched == parentWidget() && isAligned()) {
        PlaceInParent();
        if (FRepaintParent) {
            FRepaintParent = false;
            parentWidget()->update();
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

QRect TMPlayer::PictureRect(QSize Space, int W, int H) {
    // In 64 bits: the player's sizes are outside input and may be huge.
    const std::int64_t SW = std::max(Space.width(), 0), SH = std::max(Space.height(), 0);
    const std::int64_t VW = W, VH = H;
    std::int64_t PW = SW, PH = SH;
    if (VW > 0 && VH > 0 && SW > 0 && SH > 0) {
        // The side the space has too much of gets bars; the other is filled.
        if (SW * VH > SH * VW)
            PW = (2 * SH * VW + VH) / (2 * VH);
        else
            PH = (2 * SW * VH + VW) / (2 * VW);
        PW = std::clamp<std::int64_t>(PW, 1, SW);
        PH = std::clamp<std::int64_t>(PH, 1, SH);
    }
    // The player's x11 output crashes on a window of a few pixels: a sliver
    // of a picture keeps the smallest size, centred, and the space cuts it.
    PW = std::max<std::int64_t>(PW, MinPictureSide);
    PH = std::max<std::int64_t>(PH, MinPictureSide);
    return QRect(static_cast<int>((SW - PW) / 2), static_cast<int>((SH - PH) / 2),
                 static_cast<int>(PW), static_cast<int>(PH));
}

void TMPlayer::PlaceInParent() {
    QWidget *Parent = parentWidget();
    if (Parent == nullptr || !isAligned())
        return;
    // The shape the player draws in: the video's size after its aspect
    // (its own, or the one the Aspect setting forces).
    const auto Side = [this](const char *Name) {
        const int I = FProps->IndexOf(Name);
        if (I < 0)
            return -1;
        const std::string Text = TrimText(FProps->Values(I));
        int Value = -1;
        const auto R = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
        return R.ec == std::errc() && R.ptr == Text.data() + Text.size() ? Value : -1;
    };
    const bool Shaped = Active() && FProps;
    const QRect Place = PictureRect(Parent->size(), Shaped ? Side(PropVideoNativeWidth) : -1,
                                    Shaped ? Side(PropVideoNativeHeight) : -1);
    if (geometry() != Place)
        setGeometry(Place);
    // A panel without height (an audio-only window) or width has no room
    // for a picture: the window keeps its smallest size but goes out of
    // sight, or it would lie over the bars around the panel. (Its owner
    // shows it again where there is room.)
    if (Parent->size().isEmpty() && !isHidden())
        hide();
}

void TMPlayer::RepaintParentSoon() {
    // On the parent's next resize, and once more when the window manager
    // has had its time (a full-screen change may come back at the same size).
    FRepaintParent = true;
    QTimer::singleShot(250, this, [this] {
        if (QWidget *Parent = parentWidget())
            Parent->update();
    });
}

bool TMPlayer::isAligned() const {
    return !isWindow();
}

void TMPlayer::ApplyFullScreen(bool On) {
    // The panel stays where it is, inside its window, so the player keeps
    // drawing into the same window and the window's keys keep working. The
    // window itself goes full screen with everything but the panel hidden;
    // a window manager handles that as it handles any full-screen window.
    FFullScreenSwitch.start();
    if (On) {
        QWidget *Top = window();
        if (FSavedParent)
            return;
        FSavedParent = Top;
        FSavedWindowState = Top->windowState() & ~Qt::WindowFullScreen;
        // Where the window system has the window: the widget's own record of
        // it can lag behind a move the window manager made at the start.
        const QWindow *Handle = Top->windowHandle();
        FSavedGeometry = FSavedWindowState & (Qt::WindowMaximized | Qt::WindowMinimized)
                             ? Top->normalGeometry()
                         : Handle != nullptr ? Handle->geometry()
                                             : Top->geometry();
        FHiddenForFullScreen.clear();
        for (QWidget *W = this; W != Top && W->parentWidget(); W = W->parentWidget())
            for (QObject *Child : W->parentWidget()->children()) {
                auto *Sibling = qobject_cast<QWidget *>(Child);
                if (Sibling && Sibling != W && !Sibling->isWindow() && Sibling->isVisible()) {
                    FHiddenForFullScreen.emplace_back(Sibling);
                    Sibling->hide();
                }
            }
        // Without a window manager nobody else gives the window the screen.
        // (First: a change of geometry ends the full-screen state.)
        if (const QScreen *Screen = ui::ScreenAt(Top->frameGeometry().center()))
            Top->setGeometry(Screen->geometry());
        Top->setWindowState((FSavedWindowState & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        Top->show();
        Top->raise();
        Top->activateWindow();
        FEscape->setEnabled(true);
        RepaintParentSoon();
    } else {
        QPointer<QWidget> Top = FSavedParent;
        FSavedParent = nullptr;
        FEscape->setEnabled(false);
        if (!Top)
            return;
        Top->setWindowState(FSavedWindowState);
        for (const QPointer<QWidget> &W : FHiddenForFullScreen)
            if (W)
                W->show();
        FHiddenForFullScreen.clear();
        if (!(FSavedWindowState & (Qt::WindowMaximized | Qt::WindowMinimized)))
            Top->setGeometry(FSavedGeometry);
        Top->show();
        Top->activateWindow();
        RepaintParentSoon();
    }
}

void TMPlayer::keyPressEvent(QKeyEvent *Event) {
    if (FFullScreen && Active() && Event->key() == Qt::Key_Escape) {
        ui::Guarded([this] { SetFullScreen(false); });
        return;
    }
    QWidget::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// The command channel

bool TMPlayer::WriteCommand(const std::string &Text) {
    if (!FRun || !FRun->Write(Text))
        return false;
    FBook.NoteQueries(Text);
    return true;
}

void TMPlayer::ProbePlayer() {
    FRun->ProbeStarts();
    if (WriteCommand(FPaused ? "pausing_keep_force get_time_pos\n" : "get_time_pos\n")) {
        FRun->CountCommands(1);
        FBook.NoteTimeQuery(); // its answer is counted like the poll's
        FRun->NoteTimeAsked();
    }
    FRun->ProbeSent();
}

void TMPlayer::SendCommand(const std::string &Command) {
    if (!CanWrite())
        throw EMPlayerExeption("mplayer not active, can't send command\r\n" + Command);
    FRun->CountCommands(1);
    WriteCommand(Command + '\n');
}

void TMPlayer::Quit() {
    SendCommand("quit");
}

void TMPlayer::QueryTimePos() {
    // Any command without a pausing prefix ends the player's pause, this
    // query too: a paused player is asked so that it stays paused. The
    // position runs on from the answer's arrival (ParseTimePosition).
    SendCommand(FPaused ? "pausing_keep_force get_time_pos" : "get_time_pos");
    FBook.NoteTimeQuery();
    FRun->NoteTimeAsked();
    FPaused = false;
}

void TMPlayer::NoteSeekQuery() {
    // Before the query goes out: its answer may come at once.
    FBook.NoteSeekQuery();
    if (FRun)
        FRun->SetWakeOnQuiet(true);
}

void TMPlayer::NoteTimeAnswer(double Position) {
    // A line that only looks like an answer (a tag printed as it is)
    // counts for no query asked.
    if (!FBook.NoteTimeAnswer())
        return;
    FSeekPosition = Position;
    ++FSeeksAnswered;
    if (FRun)
        FRun->SetWakeOnQuiet(false);
}

void TMPlayer::PauseToggle() {
    const bool Was = FPaused;
    // Pausing: the position stands where it is now, until the answer to
    // this query says exactly where. Resuming: it runs on from here, from
    // the position the pause kept.
    if (!Was)
        FTimePos = TimePos();
    QueryTimePos();
    SendCommand("pause");
    FPaused = !Was;
    FTimePosTick = FPaused ? 0 : std::max<std::uint32_t>(platform::GetTickCount(), 1);
}

// ---------------------------------------------------------------------------
// The poll and the dispatch

qint64 TMPlayer::TurnBudgetMs() const {
    return std::max<qint64>(0, DispatchSliceMs - FTurnSpentMs);
}

void TMPlayer::ChargeTurn(qint64 SpentMs) {
    if (SpentMs <= 0)
        return; // a dispatch of a few lines costs the turn nothing to speak of
    FTurnSpentMs += SpentMs;
    if (!FTurnTimer) {
        // A timer, not a posted event: the timers that fell due meanwhile
        // (the poll among them) fire before it, so it marks a whole turn.
        // Posted events alone can run before the timers of the same turn.
        FTurnTimer = new QTimer(this);
        FTurnTimer->setSingleShot(true);
        FTurnTimer->setInterval(0);
        connect(FTurnTimer, &QTimer::timeout, this, [this] { FTurnSpentMs = 0; });
    }
    if (!FTurnTimer->isActive())
        FTurnTimer->start();
}

void TMPlayer::ScheduleDrain() {
    if (FDrainScheduled)
        return;
    FDrainScheduled = true;
    QTimer::singleShot(0, this, [this] {
        FDrainScheduled = false;
        ui::Guarded([this] { DispatchLines(); });
    });
}

void TMPlayer::DispatchLines() {
    // At the end of a run its end-of-process step takes the lines.
    if (!Reader() || RunEnding())
        return;
    const qint64 Budget = TurnBudgetMs();
    if (Budget == 0) {
        ScheduleDrain();
        return;
    }
    QElapsedTimer Slice;
    Slice.start();
    std::string Line;
    unsigned Count = 0;
    while (Reader() && Reader()->ReadLine(Line, &FLineArrived)) {
        DoLine(Line);
        FLineArrived = 0;
        if ((++Count & 31u) == 0 && Slice.elapsed() >= Budget) {
            ScheduleDrain();
            break;
        }
    }
    ChargeTurn(Slice.elapsed());
}

void TMPlayer::LinesArrived() {
    if (FDispatchOnArrival)
        ui::Guarded([this] { DispatchLines(); });
}

void TMPlayer::TimerTick() {
    DispatchLines();
    // The watch looks whether the player read what the last tick wrote,
    // before this tick writes more (it rides on the poll).
    if (FRun)
        FRun->WatchInput();
    // One query at a time, and none into a pipe the player does not empty:
    // a player that falls behind is not buried in queries. Meanwhile the
    // position goes on from the query that waits.
    const bool Waiting =
        TimePosPending() && FRun->TimePosAskedMs() >= 0 && FRun->TimePosAskedMs() < TimePosAnswerMs;
    // A player handed its medium that leaves a position query unanswered
    // may wait for the next medium (the line it prints then went by).
    if (Active() && FRun->Loaded() && TimePosPending() && FRun->TimePosAskedMs() >= PollMs / 2)
        CheckIdle();
    if (Active() && !FPaused && !Waiting && QueuedCommandBytes() == 0)
        QueryTimePos();
    // A stopped poll (the tests' and benchmarks' own drive) stays stopped.
    // At the period itself the repeating timer keeps its pace: a long
    // dispatch (a flood) does not push the next tick later.
    if (FTimer->isActive()) {
        const int Next = NextTickInterval();
        if (Next != PollMs || FTimer->interval() != PollMs)
            FTimer->start(Next);
    }
    DoTimer();
}

int TMPlayer::NextTickMs() const {
    return FTimer->isActive() ? FTimer->remainingTime() : -1;
}

void TMPlayer::DoTimer() {
    if (FOnTimer)
        FOnTimer(this);
}

void TMPlayer::DoLine(const std::string &Line) {
    if (FBook.FailedOpen()) {
        // A player handed its medium waits after it failed to open it: the
        // answer to the check still counts.
        ParseIdleAnswer(Line);
        return;
    }
    // Tags and names reach the player's output raw: a line counts as an
    // answer, the start or a failure only where the player itself can have
    // printed it. Anything else is a line for the log.
    const bool Data = FBook.IsMediumData(Line);
    // While an idle check waits, its answer is taken only from a player
    // that has read the check (and never counts as any other answer).
    const bool IdleAnswer = FIdleQuery != 0 && Line.compare(0, 13, "ANS_osdlevel=") == 0;
    if (!Data && IdleAnswer && ParseIdleAnswer(Line))
        return;
    if (!Data && !IdleAnswer && FBook.Trusted(Line, StartedPlay()) &&
        (ParseTimePosition(Line) || ParsePercentPosition(Line) || ParseMute(Line) ||
         ParseSpeed(Line) || ParseFrameDropping(Line) || ParseVolume(Line) ||
         ParseStartingPlayback(Line) || ParseAudioDelay(Line)))
        return;
    FLog->AddLine(Line);
    // A player handed its medium prints an empty line as it ends it (and
    // as it begins one): is it waiting now?
    if (!Data && FRun && FRun->Loaded() && Line.find_first_not_of(" \t\r") == std::string::npos)
        CheckIdle();
    // Within the tags only their own entries are properties.
    if (!Data || Line.compare(0, 13, "ID_CLIP_INFO_") == 0) {
        FProps->ParseLine(Line);
        if (FTracks.ParseLine(Line))
            DoChangeTracks();
    }
    if (FOnLogAdd)
        FOnLogAdd(this);
    if (!Data)
        ParseFailedOpen(Line);
    NoteRunLine(Line);
}

void TMPlayer::DoChangeProp(void *, int Index) {
    PlaceInParent();
    if (FPropForm) // otherwise it is built from the list when first used
        FPropForm->ShowProps(FProps.get());
    if (FOnChangeProp)
        FOnChangeProp(this, Index);
}
