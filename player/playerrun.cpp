// SPDX-License-Identifier: GPL-2.0-or-later
// One run of the player.
#include "player/playerrun.h"

#include "platform/process.h"
#include "player/logstore.h"
#include "player/numbers.h"
#include "player/pictures.h"
#include "player/readerthread.h"
#include "player/waitthread.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The error lines of a run kept for the user, and how much of each.
constexpr std::size_t KeptReasons = 3;
constexpr std::size_t ReasonChars = 300;

// Watches the eventfd Fd from the run's thread: each time it was written
// (however often), its count is taken and OnWake runs once.
QSocketNotifier *WatchWakeFd(int Fd, QObject *Parent, std::function<void()> OnWake) {
    auto *Notifier = new QSocketNotifier(Fd, QSocketNotifier::Read, Parent);
    QObject::connect(Notifier, &QSocketNotifier::activated, Parent,
                     [Fd, OnWake = std::move(OnWake)] {
                         std::uint64_t Count = 0;
                         ssize_t Ignored = ::read(Fd, &Count, sizeof Count);
                         (void)Ignored;
                         OnWake();
                     });
    return Notifier;
}
} // namespace

std::unique_ptr<TPlayerRun> TPlayerRun::Start(const std::vector<std::string> &Argv,
                                              const std::string &Cwd,
                                              std::shared_ptr<TLogStore> Log, int &Error) {
    const platform::TSpawnResult Started = platform::SpawnChild(Argv, Cwd);
    Error = Started.Error;
    if (Started.Process <= 0)
        return nullptr; // nothing runs: no threads, no pipes
    return std::unique_ptr<TPlayerRun>(new TPlayerRun(Started.Process, Started.InputWrite,
                                                      Started.OutputRead, Started.GuardWrite,
                                                      std::move(Log)));
}

std::unique_ptr<TPlayerRun> TPlayerRun::Adopt(const TMPlayerEarlyRun &Early,
                                              std::shared_ptr<TLogStore> Log) {
    return std::unique_ptr<TPlayerRun>(new TPlayerRun(
        Early.Process, Early.InputWrite, Early.OutputRead, Early.GuardWrite, std::move(Log)));
}

TPlayerRun::TPlayerRun(pid_t Process, int InputWrite, int OutputRead, int GuardWrite,
                       std::shared_ptr<TLogStore> Log)
    : FLog(std::move(Log)), FProcess(Process), FInputWrite(InputWrite), FGuardWrite(GuardWrite) {
    FRunClock.start();
    // The end of the run reaches this thread through this descriptor.
    FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    FWakeNotifier = WatchWakeFd(FWakeFd, this, [this] {
        if (FWaitThread)
            FWaitThread->ProcessEnded();
    });
    // The reader says through this descriptor that lines wait; the notifier
    // fires once per turn of the event loop however often it was written.
    FLinesFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    FLinesNotifier = WatchWakeFd(FLinesFd, this, [this] {
        if (FOnLines)
            FOnLines();
    });
    FWaitThread = std::make_unique<TClientWaitThread>(
        [this] {
            // A handler of the end may start the next run, which lets this
            // one go: the event is held, not this run's member.
            const std::function<void()> Event = FOnEnded;
            FInEndStep = true;
            if (Event)
                Event();
            FInEndStep = false;
        },
        FProcess, FWakeFd);
    FReader = std::make_unique<TProcessor>(OutputRead);
    // Lines wake the window as they arrive, not only at the next poll: the
    // window fits the video when the player reports its size. The answer to
    // the poll's own position query waits for the next poll, as it always
    // did: waking for it too would cost a second wake-up every second of
    // playing.
    FReader->SetOnLines(
        [Fd = FLinesFd] {
            const std::uint64_t One = 1;
            ssize_t Ignored = ::write(Fd, &One, sizeof One);
            (void)Ignored;
        },
        "ANS_TIME_POSITION=");
    ::fcntl(FInputWrite, F_SETFL, ::fcntl(FInputWrite, F_GETFL) | O_NONBLOCK);
    // Commands that find the pipe full wait in the queue and go out as the
    // player reads; nothing waits for the player.
    FInputNotifier = new QSocketNotifier(FInputWrite, QSocketNotifier::Write, this);
    FInputNotifier->setEnabled(false);
    connect(FInputNotifier, &QSocketNotifier::activated, this, [this] { FlushCommands(); });
    // A player that was asked to quit and still runs is ended. It is given
    // its whole second: a coarse timer may fire up to 5 % early.
    FQuitTimer = new QTimer(this);
    FQuitTimer->setSingleShot(true);
    FQuitTimer->setTimerType(Qt::PreciseTimer);
    FQuitTimer->setInterval(QuitWaitMs);
    connect(FQuitTimer, &QTimer::timeout, this, [this] { Kill(); });
    // The input is watched: a player that reads nothing is hung.
    FWatchTimer = new QTimer(this);
    FWatchTimer->setInterval(WatchMs);
    connect(FWatchTimer, &QTimer::timeout, this, [this] { WatchInput(); });
}

TPlayerRun::~TPlayerRun() {
    Kill();
    // The end-of-process step must never run now.
    if (FWaitThread)
        FWaitThread->Detach();
    FWaitThread.reset(); // returns once the killed child has ended
    if (FProcess > 0) {
        // Its picture folder goes with it, named by the id that is still its.
        platform::WaitForExit(FProcess);
        RemovePictureDir(FProcess);
        platform::ReapProcess(FProcess);
        FProcess = 0;
    }
    platform::ReleaseGuard(FGuardWrite);
    EndCommandChannel();
    FReader.reset(); // its thread ends; it no longer writes the lines' descriptor
    // The notifiers go with the run; their descriptors are closed now, so
    // they must not watch them any more.
    FWakeNotifier->setEnabled(false);
    platform::CloseFd(FWakeFd);
    FLinesNotifier->setEnabled(false);
    platform::CloseFd(FLinesFd);
}

void TPlayerRun::Resume() {
    FWatchTimer->start();
    FWaitThread->Resume();
    FReader->Resume();
}

void TPlayerRun::Hold() {
    if (Running() && !FHeld) {
        platform::HoldProcess(FProcess);
        FHeld = true;
    }
}

bool TPlayerRun::Ended() const {
    return !Running() || platform::HasEnded(FProcess);
}

bool TPlayerRun::WriteAhead(const std::string &Text) {
    std::size_t Done = 0;
    while (FInputWrite >= 0 && Done < Text.size()) {
        const ssize_t N = ::write(FInputWrite, Text.data() + Done, Text.size() - Done);
        if (N > 0) {
            Done += static_cast<std::size_t>(N);
            FBytesWritten += static_cast<std::uint64_t>(N);
        } else if (N < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return Done == Text.size();
}

void TPlayerRun::MediumGiven() {
    FLoaded = true;
    FRunClock.start();
    if (FHeld) {
        platform::ContinueProcess(FProcess);
        FHeld = false;
    }
}

void TPlayerRun::SetWatchTick(QTimer *Tick) {
    FWatchTick = Tick;
}

void TPlayerRun::SetWakeOnQuiet(bool Value) {
    FReader->SetWakeOnQuiet(Value);
}

// ---------------------------------------------------------------------------
// The command channel

bool TPlayerRun::Write(const std::string &Text) {
    // Commands go out in order: while some wait, a new one waits behind
    // them. A player that stops reading fills the queue up to its bound;
    // later commands are lost rather than the window frozen or the memory
    // used up.
    if (FOutHead == FOutQueue.size()) {
        FOutQueue.clear();
        FOutHead = 0;
        const std::ptrdiff_t Done = WriteSome(Text.data(), Text.size());
        if (Done < 0)
            return false; // the player has gone; its end is on the way
        if (static_cast<std::size_t>(Done) == Text.size())
            return true;
        FOutQueue.assign(Text, static_cast<std::size_t>(Done), std::string::npos);
    } else {
        if (QueuedBytes() + Text.size() > MaxQueuedCommandBytes) {
            if (!FDroppedCommands) {
                FDroppedCommands = true;
                FLog->AddLine("The player reads no commands; further commands are dropped.");
            }
            return false;
        }
        FOutQueue += Text;
    }
    if (FInputNotifier)
        FInputNotifier->setEnabled(true);
    return true;
}

bool TPlayerRun::HasRead(std::uint64_t End) const {
    if (FInputWrite < 0 || End > FBytesWritten)
        return false;
    int InPipe = 0;
    if (::ioctl(FInputWrite, FIONREAD, &InPipe) != 0)
        return false;
    return FBytesWritten - static_cast<std::uint64_t>(InPipe) >= End;
}

void TPlayerRun::FlushCommands() {
    if (FInputWrite >= 0 && FOutHead < FOutQueue.size()) {
        const std::ptrdiff_t N =
            WriteSome(FOutQueue.data() + FOutHead, FOutQueue.size() - FOutHead);
        if (N >= 0) {
            FOutHead += static_cast<std::size_t>(N);
            if (FOutHead < FOutQueue.size())
                return; // the notifier tells of the next room
        }               // else the player has gone
    }
    FOutQueue.clear();
    FOutHead = 0;
    if (FInputNotifier)
        FInputNotifier->setEnabled(false);
}

std::ptrdiff_t TPlayerRun::WriteSome(const char *Data, std::size_t Size) {
    std::size_t Done = 0;
    while (Done < Size) {
        const ssize_t N = ::write(FInputWrite, Data + Done, Size - Done);
        if (N > 0) {
            Done += static_cast<std::size_t>(N);
            FBytesWritten += static_cast<std::uint64_t>(N);
            if (!FUnreadSince.isValid())
                FUnreadSince.start();
            // Something waits for the player to read it: the watch looks,
            // at the owner's next tick while the player plays and is well.
            const bool Rides = FWatchTick && FWatchTick->isActive() && FStartedPlay &&
                               !FFaultHint && FMediaWait == mwNone;
            if (FWatchTimer && !FWatchTimer->isActive() && Running() && !Rides)
                FWatchTimer->start();
        } else if (N < 0 && errno == EINTR)
            continue;
        else if (N < 0 && errno == EAGAIN)
            break;
        else
            return -1;
    }
    return static_cast<std::ptrdiff_t>(Done);
}

void TPlayerRun::EndCommandChannel() {
    delete FInputNotifier;
    FInputNotifier = nullptr;
    std::string().swap(FOutQueue);
    FOutHead = 0;
    platform::CloseFd(FInputWrite);
}

// ---------------------------------------------------------------------------
// Stopping

void TPlayerRun::QuitSent() {
    FCanQuit = false;
    FQuitTimer->start();
}

void TPlayerRun::Kill() {
    if (Running())
        platform::KillProcess(FProcess);
}

// ---------------------------------------------------------------------------
// The watch

void TPlayerRun::NoteStartedPlay() {
    FStartedPlay = true;
    SetMediaWait(mwNone); // no longer opening
    // Commands that waited while the player opened its medium (its first
    // commands, keys pressed meanwhile) are read from now on: the wait for
    // them counts from here.
    if (!FFaultHint) {
        FStallClock.invalidate();
        if (FUnreadSince.isValid())
            FUnreadSince.start();
    }
}

bool TPlayerRun::NoteLine(const std::string &Line) {
    // A player that crashed may hang instead of ending. The line may be a
    // tag or a name, so it only has the player checked: one that goes on
    // reading its input is well.
    const bool Probe =
        IsPlayerFaultLine(Line) && Running() && !FStopRequested && !FEnding && !FFaultHint;
    if (!FFrameShown && TrimView(Line).compare(0, 5, "VO: [") == 0)
        FFrameShown = true; // the video output is set up at the first frame
    const TLineKinds Kinds = ClassifyLine(Line);
    if (Kinds.DecoderError)
        FDecoderErrors = true;
    if (Kinds.Reason && std::find(FReasons.begin(), FReasons.end(), Line) == FReasons.end()) {
        if (FReasons.size() == KeptReasons)
            FReasons.erase(FReasons.begin());
        FReasons.push_back(Line.size() > ReasonChars ? Line.substr(0, ReasonChars) + "..." : Line);
    }
    return Probe;
}

void TPlayerRun::NoteTimeAsked() {
    FTimePosAsked = true;
    FTimePosAskedAt.start();
}

qint64 TPlayerRun::TimePosAskedMs() const {
    return FTimePosAskedAt.isValid() ? FTimePosAskedAt.elapsed() : -1;
}

void TPlayerRun::ProbeStarts() {
    FFaultHint = true;
    // The check starts now, with a query the player answers at once when
    // it is well (and that keeps a pause).
    FConsumedSeen = FBytesWritten;
    int InPipe = 0;
    if (::ioctl(FInputWrite, FIONREAD, &InPipe) == 0 && InPipe > 0)
        FConsumedSeen -= static_cast<std::uint64_t>(InPipe);
    FStallClock.start();
}

void TPlayerRun::ProbeSent() {
    FProbeEnd = FBytesWritten + QueuedBytes();
}

void TPlayerRun::SetMediaWait(TMediaWait Value) {
    if (Value == FMediaWait)
        return;
    FMediaWait = Value;
    if (Value == mwOpening)
        FLog->AddLine("The player is still opening the medium.");
    else if (Value == mwData)
        FLog->AddLine("The player waits for data of the medium.");
}

void TPlayerRun::WatchInput() {
    if (!Running() || FEnding || FInputWrite < 0 || FStopRequested || FHung || FPlayerFault)
        return;
    // A start that does not come is told, never ended: the player may open
    // a slow medium (a stream, a drive spinning up) for a long time.
    if (!FStartedPlay && FMediaWait == mwNone && FRunClock.isValid() &&
        FRunClock.elapsed() >= OpeningNoticeMs)
        SetMediaWait(mwOpening);
    else if (FStartedPlay && FMediaWait == mwOpening)
        SetMediaWait(mwNone);
    int InPipe = 0;
    if (::ioctl(FInputWrite, FIONREAD, &InPipe) != 0)
        return;
    const std::uint64_t Consumed = FBytesWritten - static_cast<std::uint64_t>(InPipe);
    // It read on after the line that said it crashed: the line was not its
    // own (a tag, a name), or the crash did not stop it.
    if (FFaultHint && Consumed >= FProbeEnd)
        FFaultHint = false;
    if (InPipe == 0 && QueuedBytes() == 0) {
        // Nothing waits for the player: it cannot be behind, and the watch
        // sleeps until the next command (no wake-ups while it plays).
        FConsumedSeen = Consumed;
        FStallClock.invalidate();
        FUnreadSince.invalidate();
        if (FMediaWait == mwData)
            SetMediaWait(mwNone);
        // Until playback starts it keeps looking: a start that does not
        // come is told.
        if (FStartedPlay)
            FWatchTimer->stop();
        return;
    }
    if (Consumed != FConsumedSeen) {
        // It read something since the last look: it is alive.
        FConsumedSeen = Consumed;
        FStallClock.start();
        if (FMediaWait == mwData)
            SetMediaWait(mwNone);
        if (!FWatchTimer->isActive())
            FWatchTimer->start();
        return;
    }
    if (!FStallClock.isValid()) {
        // It has read nothing since a look found its input read: the wait
        // counts from the first command written after that look (a look at
        // the owner's tick comes up to a second later).
        FStallClock = FUnreadSince.isValid() ? FUnreadSince : QElapsedTimer();
        if (!FStallClock.isValid())
            FStallClock.start();
        if (!FWatchTimer->isActive())
            FWatchTimer->start();
    }
    const qint64 Stalled = FStallClock.elapsed();
    // What the process does decides: one blocked in a read of its medium (a
    // FIFO, a share, a stream without cache) reads no commands until data
    // comes, and plays on then. It is waited for; the stall counts anew.
    if ((FStartedPlay || FFaultHint) && Stalled >= std::min(MediumCheckMs, FaultProbeMs) &&
        platform::WaitsOnMedium(FProcess)) {
        if (FStartedPlay)
            SetMediaWait(mwData);
        FStallClock.start();
        return;
    }
    if (FFaultHint && Stalled >= FaultProbeMs) {
        // It said it crashed and has read nothing since: it hangs in its
        // crash. End it; the end of the run tells the user.
        FPlayerFault = true;
        FLog->AddLine("The player reads nothing since it said it crashed; it is ended.");
        Kill();
    } else if (FStartedPlay && Stalled >= HangMs) {
        FHung = true;
        FLog->AddLine("The player has read none of its input for " + std::to_string(HangMs / 1000) +
                      " seconds and waits for no medium; it is ended.");
        Kill();
    }
}

// ---------------------------------------------------------------------------
// The end

void TPlayerRun::TakeLastOutput() {
    FEnding = true;
    // What the child printed before it ended belongs to this run: the reader
    // takes everything the pipe still holds and ends. The child stays
    // unreaped until Reap, so its process id cannot be taken by another
    // process meanwhile.
    FReader->Terminate();
    FReader->WaitFor();
}

int TPlayerRun::Reap() {
    FEnding = false;
    const pid_t Ended = FProcess;
    FProcess = 0;
    FQuitTimer->stop();
    FWatchTimer->stop();
    int Status = 0;
    if (Ended > 0) {
        // What the player started and left behind (a stream's cache process)
        // ends with it. Its id still names the group: it is not reaped yet.
        platform::KillProcessGroup(Ended);
        Status = platform::ReapProcess(Ended); // it has ended; this does not wait
        // The pictures of the run not taken away go with it.
        RemovePictureDir(Ended);
    }
    platform::ReleaseGuard(FGuardWrite);
    // The reader owned the read end and has closed it.
    EndCommandChannel();
    // Neither thread writes its descriptor any more: the reader has ended,
    // the wait thread has told the end and waits for the step to be over.
    FLinesNotifier->setEnabled(false);
    platform::CloseFd(FLinesFd);
    FWakeNotifier->setEnabled(false);
    platform::CloseFd(FWakeFd);
    SetMediaWait(mwNone);
    return Status;
}

std::optional<TRunFailure> TPlayerRun::Verdict(int Status, bool ReachedEnd,
                                               const std::string &MediaAddr) {
    if (FStopRequested && !FHung)
        return std::nullopt;
    // What the process did decides, never what it printed: tags and names
    // reach its output raw, so a line can say anything.
    const bool Known = Status >= 0;
    const bool Signalled = Known && WIFSIGNALED(Status);
    const int Code = Known && WIFEXITED(Status) ? WEXITSTATUS(Status) : 0;
    TRunFailure Failure;
    if (FHung)
        Failure.Kind = rfHung;
    else if (FPlayerFault || Signalled) {
        Failure.Kind = rfCrashed;
        if (Signalled && !FPlayerFault)
            Failure.Signal = WTERMSIG(Status);
    } else if (FStartedPlay) {
        if (Code == 0) {
            // An ordinary end. Only a run that never showed a frame nor
            // moved, after errors of the decoder, has shown nothing at all.
            if (FPositionMoved || FFrameShown || !FDecoderErrors)
                return std::nullopt;
            Failure.Kind = rfNothingShown;
        } else if (ReachedEnd) {
            // The player fails in its clean-up after the whole medium has
            // played (its crash handler exits with an error): nothing was
            // lost, and the file is not to blame.
            FLog->AddLine("The player ended with an error after the end of the medium (exit code " +
                          std::to_string(Code) + "); the medium had played to its end.");
            return std::nullopt;
        } else
            Failure.Kind = rfCrashed; // the player's own crash handler exits so
    } else if (Code == PlayerMissingExitCode)
        Failure.Kind = rfPlayerMissing;
    else if (Code == PlayerBrokenExitCode)
        Failure.Kind = rfPlayerBroken;
    else
        Failure.Kind = rfNotStarted;
    Failure.MediaAddr = MediaAddr;
    Failure.Reasons = FReasons;
    return Failure;
}
