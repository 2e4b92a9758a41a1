// SPDX-License-Identifier: GPL-2.0-or-later
// The wait thread of one run: waits for the child to end without reaping it,
// then has the run's end-of-process step run on the run's own thread (the
// window's) and waits until it has. Plain C++.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include <sys/types.h>

// What the wait thread and the main thread share about one run's end.
struct TEndOfRun;

class TClientWaitThread {
public:
    // WakeFd: an eventfd of the run, written when the child has ended; then
    // ProcessEnded, called on the run's thread, runs Step. Nothing starts
    // before Resume.
    TClientWaitThread(std::function<void()> Step, pid_t Process, int WakeFd);
    // Detaches, then waits for the thread (which needs the child to end).
    ~TClientWaitThread();
    TClientWaitThread(const TClientWaitThread &) = delete;
    TClientWaitThread &operator=(const TClientWaitThread &) = delete;

    // Starts the wait on a thread of its own; does nothing once started.
    void Resume();
    // The run is going away: the end-of-process step must not reach it any
    // more. Returns once the step is either done or can never run.
    void Detach();
    // Waits for the thread to end.
    void WaitFor();
    // The end-of-process step; runs in the main thread once the child has
    // ended (and does nothing before that, or after Detach). Errors of the
    // step are dropped.
    void ProcessEnded();

private:
    void Execute();

    std::shared_ptr<TEndOfRun> FState;
    std::function<void()> FStep;
    pid_t FProcess;
    int FWakeFd;
    std::thread FThread;
};
