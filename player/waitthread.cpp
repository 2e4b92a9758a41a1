// SPDX-License-Identifier: GPL-2.0-or-later
// The wait thread of a run.
#include "player/waitthread.h"

#include "platform/process.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <unistd.h>

struct TEndOfRun {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Ended = false;     // the child has ended; the step may run
    bool Done = false;      // the step has run
    bool Cancelled = false; // the run no longer wants the step
};

TClientWaitThread::TClientWaitThread(std::function<void()> Step, pid_t Process, int WakeFd)
    : FState(std::make_shared<TEndOfRun>()), FStep(std::move(Step)), FProcess(Process),
      FWakeFd(WakeFd) {}

TClientWaitThread::~TClientWaitThread() {
    Detach();
    WaitFor();
}

void TClientWaitThread::Resume() {
    if (!FThread.joinable())
        FThread = std::thread([this] { Execute(); });
}

void TClientWaitThread::Detach() {
    {
        std::lock_guard<std::mutex> Guard(FState->Lock);
        FState->Cancelled = true;
    }
    FState->Changed.notify_all();
}

void TClientWaitThread::WaitFor() {
    if (FThread.joinable())
        FThread.join();
}

void TClientWaitThread::ProcessEnded() {
    // The step may start a new run, which frees this object: hold the state
    // and the step.
    const std::shared_ptr<TEndOfRun> State = FState;
    const std::function<void()> Step = FStep;
    {
        std::lock_guard<std::mutex> Guard(State->Lock);
        if (!State->Ended || State->Done || State->Cancelled)
            return;
    }
    try {
        if (Step)
            Step();
    } catch (...) {
        // Errors of the end-of-process step are dropped; the run is over.
    }
    {
        std::lock_guard<std::mutex> Guard(State->Lock);
        State->Done = true;
    }
    State->Changed.notify_all();
}

void TClientWaitThread::Execute() {
    platform::WaitForExit(FProcess);
    std::unique_lock<std::mutex> Guard(FState->Lock);
    if (FState->Cancelled)
        return;
    FState->Ended = true;
    // Wake the run's thread; the run reads the state under the lock.
    // Done under the lock, so Detach (before the run closes the wake
    // descriptor) cannot slip in between the check and the write.
    const std::uint64_t One = 1;
    ssize_t Ignored = ::write(FWakeFd, &One, sizeof One);
    (void)Ignored;
    FState->Changed.wait(Guard, [this] { return FState->Done || FState->Cancelled; });
}
