// SPDX-License-Identifier: GPL-2.0-or-later
// One run of the player, from the start of its process to its reaping: the
// process and its pipes, the reader and the wait thread, the queue of
// commands that wait for room in the player's input, the watch over a player
// that stops reading, and why the run ended. Qt Core only: the component
// (TMPlayer) makes one for each start and drops it when the next starts.
#pragma once

#include "player/failure.h"
#include "player/filetags.h"
#include "player/playerargs.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;
class TClientWaitThread;
class TLogStore;
class TProcessor;

// What a run waits for while it neither plays on nor fails: the start of
// playback that has not come for a while (the player still opens its
// medium), or data of the medium that stopped arriving.
enum TMediaWait : std::uint8_t { mwNone, mwOpening, mwData };

class TPlayerRun : public QObject {
public:
    // How long a player may take to end after "quit" before it is killed.
    static constexpr int QuitWaitMs = 1000;
    // A playing player that reads none of its input for this long is hung:
    // it is ended and the user is told.
    static constexpr int HangMs = 5000;
    // A run that has not reported the start of playback this long after it
    // began is told as still opening its medium (never ended for it).
    static constexpr int OpeningNoticeMs = 3000;
    // A playing player that has read none of its input this long is looked
    // at: one blocked in a read of its medium is waited for, and told so.
    static constexpr int MediumCheckMs = 1000;
    // After a line that says the player crashed, it must read its input
    // within this time, or it is taken as crashed and ended.
    static constexpr int FaultProbeMs = 1500;
    // Commands waiting for room in the player's input, at most (bytes);
    // beyond that new ones are dropped.
    static constexpr std::size_t MaxQueuedCommandBytes = 64u << 10;
    // How often the player's input is checked for a stall.
    static constexpr int WatchMs = 250;

    // Starts the player with Argv in the folder Cwd. Null when it could not
    // be started (Error: the errno); nothing is left behind then.
    static std::unique_ptr<TPlayerRun> Start(const std::vector<std::string> &Argv,
                                             const std::string &Cwd, std::shared_ptr<TLogStore> Log,
                                             int &Error);
    // Takes over a player started before (its process, pipes and guard).
    static std::unique_ptr<TPlayerRun> Adopt(const TMPlayerEarlyRun &Early,
                                             std::shared_ptr<TLogStore> Log);
    // A run still going is killed; returns once its threads have ended and
    // its process is reaped. Calls none of the callbacks.
    ~TPlayerRun() override;
    TPlayerRun(const TPlayerRun &) = delete;
    TPlayerRun &operator=(const TPlayerRun &) = delete;

    // Called on the thread that made the run (its event loop): OnEnded once
    // the child has ended (it is reaped only by Reap), OnLines when complete
    // lines wait in the reader (once per turn of the event loop, however
    // many). Answers to position queries alone do not call OnLines, unless a
    // seek waits for one (SetWakeOnQuiet). Set before Resume.
    void SetOnEnded(std::function<void()> Event) { FOnEnded = std::move(Event); }
    void SetOnLines(std::function<void()> Event) { FOnLines = std::move(Event); }
    // Starts the wait thread, the reader and the watch.
    void Resume();
    // The owner's periodic timer (at most a second apart), at each tick of
    // which the owner calls WatchInput before it writes anything. While it
    // runs, the commands given to a playing player that reads them set no
    // timer of their own: the next tick looks whether they were read, so
    // steady play costs no wake-up for the watch. A player found behind is
    // looked at every WatchMs again until it has read what waits.
    void SetWatchTick(QTimer *Tick);

    // A player started ahead of its medium (SparePlayerCommandLine), before
    // it is resumed: Hold keeps it still while it waits (no processor time,
    // no wake-ups), Ended tells whether it died meanwhile, and MediumGiven
    // lets it go on with the medium handed to it: the run counts from then.
    void Hold();
    bool Ended() const;
    void MediumGiven();
    // Before Resume: writes Text into the player's input as far as the pipe
    // takes it, and nothing waits or watches (a player without its medium
    // is not a run yet). False when not all of it went.
    bool WriteAhead(const std::string &Text);
    // The run's medium was handed to a waiting player: at its end the player
    // waits again instead of ending, and has to be told to quit.
    bool Loaded() const { return FLoaded; }

    // The child's process id while it is not reaped; 0 afterwards.
    pid_t Process() const { return FProcess; }
    bool Running() const { return FProcess > 0; }
    // The reader of the run's output.
    TProcessor *Reader() const { return FReader.get(); }
    // A position answer wakes the window at once while set (a seek waits).
    void SetWakeOnQuiet(bool Value);

    // The command channel. Whether commands can still be written.
    bool CanWrite() const { return FInputWrite >= 0; }
    // Writes Text (whole command lines) as far as the pipe takes it; the
    // rest waits in the queue and goes out as the player reads. False when
    // it was not taken: the player has gone, or the queue is full (then the
    // log tells it once per run).
    bool Write(const std::string &Text);
    std::size_t QueuedBytes() const { return FOutQueue.size() - FOutHead; }
    // Where the input handed over so far ends (written or queued), and
    // whether the player has read it up to such a point: what it has
    // answered before, it cannot have been asked.
    std::uint64_t InputEnd() const { return FBytesWritten + QueuedBytes(); }
    bool HasRead(std::uint64_t End) const;
    // Commands handed to the player (written or queued), as the component
    // counts them.
    std::uint64_t CommandsSent() const { return FCommandsSent; }
    void CountCommands(std::uint64_t N) { FCommandsSent += N; }

    // Stopping. The first request may ask the player to quit; a later one,
    // or a player that waits for its medium (and reads no command), is
    // killed.
    bool StopRequested() const { return FStopRequested; }
    void NoteStopRequested() { FStopRequested = true; }
    bool CanQuit() const { return FCanQuit && FMediaWait == mwNone; }
    // "quit" has gone out: the player gets QuitWaitMs to end, then it is killed.
    void QuitSent();
    // Kills the player (with its group) while it is not reaped.
    void Kill();

    // What the run's lines told, for the watch and the run's end.
    // The player reported the start of playback.
    void NoteStartedPlay();
    bool StartedPlay() const { return FStartedPlay; }
    // The player answered a position past the start.
    void NotePositionMoved() { FPositionMoved = true; }
    // A line that reached the log: its reasons, its first frame, errors of
    // the decoder. True when the line says the player crashed and the player
    // is to be checked (ProbeStarts, then the query, then ProbeSent).
    bool NoteLine(const std::string &Line);
    // The check of a player that may have crashed: ProbeStarts before the
    // query is written, ProbeSent after.
    void ProbeStarts();
    void ProbeSent();
    // A position query went out (the poll's, a seek's, a check's) and
    // waits for its answer; since when.
    void NoteTimeAsked();
    void NoteTimeAnswered() { FTimePosAsked = false; }
    bool TimePosPending() const { return FTimePosAsked; }
    qint64 TimePosAskedMs() const;
    // The tags of the run's file, read at its start, where the player
    // prints none; handed over once (then none).
    void SetFileTags(std::optional<TFileTags> Tags) { FFileTags = std::move(Tags); }
    std::optional<TFileTags> TakeFileTags() { return std::exchange(FFileTags, std::nullopt); }
    // A line said the player crashed and it has not read its input since.
    bool CheckingPlayer() const { return FFaultHint; }
    TMediaWait MediaWait() const { return FMediaWait; }
    // Looks at the player's input now (the watch does so every WatchMs
    // while it waits for the start or for a player that is behind, and
    // after each command unless it rides on the owner's tick):
    // tells a start that does not come and a wait for the medium, ends a
    // player that hangs.
    void WatchInput();

    // The end. The child has ended: the reader takes what the pipe still
    // holds and ends; its lines stay to be taken.
    void TakeLastOutput();
    // Between TakeLastOutput and Reap.
    bool Ending() const { return FEnding; }
    // OnEnded runs now (further down the stack): the run must not be
    // deleted before it has returned (deleteLater).
    bool InEndStep() const { return FInEndStep; }
    // Reaps the child (and ends what it left of its group), removes its
    // pictures, closes the pipes; returns the wait status (-1: unknown).
    int Reap();
    // Why a run that ended with Status (from Reap) failed, told to the
    // person; none for a run that ended well or that was stopped (unless it
    // hung). ReachedEnd: it was at the end of its medium. MediaAddr: the
    // medium, as the player was given it.
    std::optional<TRunFailure> Verdict(int Status, bool ReachedEnd, const std::string &MediaAddr);

private:
    TPlayerRun(pid_t Process, int InputWrite, int OutputRead, int GuardWrite,
               std::shared_ptr<TLogStore> Log);
    void FlushCommands();
    std::ptrdiff_t WriteSome(const char *Data, std::size_t Size);
    void EndCommandChannel();
    void SetMediaWait(TMediaWait Value);

    std::shared_ptr<TLogStore> FLog;
    pid_t FProcess = 0;
    int FInputWrite = -1;
    int FGuardWrite = -1; // the run's guard (see platform::ReleaseGuard)
    std::unique_ptr<TProcessor> FReader;
    std::unique_ptr<TClientWaitThread> FWaitThread;
    std::function<void()> FOnEnded, FOnLines;
    int FWakeFd = -1;  // written by the wait thread when the child has ended
    int FLinesFd = -1; // written by the reader when complete lines wait
    QSocketNotifier *FWakeNotifier = nullptr;
    QSocketNotifier *FLinesNotifier = nullptr;
    QSocketNotifier *FInputNotifier = nullptr; // room in the player's input
    QTimer *FQuitTimer = nullptr;              // ends a player that does not quit
    QTimer *FWatchTimer = nullptr;
    QPointer<QTimer> FWatchTick; // the owner's tick the watch rides on
    bool FEnding = false;
    bool FInEndStep = false;
    bool FLoaded = false; // the medium was handed to a waiting player
    bool FHeld = false;   // stopped while it waits for its medium
    // Commands that did not fit into the pipe yet, in order, from FOutHead.
    std::string FOutQueue;
    std::size_t FOutHead = 0;
    bool FDroppedCommands = false; // a command was dropped for want of room
    std::uint64_t FCommandsSent = 0;
    std::uint64_t FBytesWritten = 0; // into the input pipe
    std::uint64_t FConsumedSeen = 0; // bytes the player had read at the last check
    std::uint64_t FProbeEnd = 0;     // the player has read the probe once it read this many
    QElapsedTimer FStallClock;       // since the player last read anything
    QElapsedTimer FUnreadSince;      // since the first write the player had not read at a look
    QElapsedTimer FRunClock;         // since the run began
    bool FCanQuit = true;            // the next stop request sends "quit"
    bool FStopRequested = false;     // somebody asked the run to stop
    bool FStartedPlay = false;       // the run reported the start of playback
    bool FPlayerFault = false;       // the player stopped reading after it said it crashed
    bool FFaultHint = false;         // a line said the player crashed; it is being checked
    bool FHung = false;              // the player read nothing for HangMs and was ended
    bool FPositionMoved = false;     // the player answered a position past the start
    bool FFrameShown = false;        // the player set up its video output for a frame
    bool FDecoderErrors = false;     // the player could not decode some of the data
    TMediaWait FMediaWait = mwNone;
    std::vector<std::string> FReasons; // the run's latest error lines
    bool FTimePosAsked = false;        // a position query waits for its answer
    QElapsedTimer FTimePosAskedAt;
    std::optional<TFileTags> FFileTags;
};
