// SPDX-License-Identifier: GPL-2.0-or-later
// Child processes and pipes on POSIX.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {

struct TSpawnResult {
    pid_t Process = 0;   // > 0 when the child runs
    int InputWrite = -1; // write end of the child's standard input
    int OutputRead = -1; // read end of the child's standard output and error
    int GuardWrite = -1; // keeps the run's guard waiting; see ReleaseGuard
    int Error = 0;       // errno of a failed start
};

// Starts Argv[0] with Argv, without a shell, in folder Cwd. The child's
// standard output and standard error share one pipe; its standard input is a
// second pipe. Our own pipe ends are close-on-exec. The child leads a process
// group of its own, so everything it forks can be ended with it. The child is
// killed when this process dies, and a small guard process, which outlives
// us, then ends the rest of the child's group.
TSpawnResult SpawnChild(const std::vector<std::string> &Argv, const std::string &Cwd);

// Blocks until Process has ended, without reaping it, so its id stays ours.
void WaitForExit(pid_t Process);
// Terminates Process and its process group (SIGKILL). Only call while the
// process is not reaped.
void KillProcess(pid_t Process);
// Ends whatever is left of Process's group (SIGKILL to the group). Only call
// while Process is not reaped, so its id cannot name another group.
void KillProcessGroup(pid_t Process);
// Tells a run's guard that the run is over and its group already ended: the
// guard leaves quietly. Closes Fd and sets it to -1.
void ReleaseGuard(int &Fd);
// Reaps an ended child; returns its wait status, or -1.
int ReapProcess(pid_t Process);
// Whether the child Process has ended (it is not reaped, and stays unreaped).
bool HasEnded(pid_t Process);
// Holds Process still (SIGSTOP), and lets it go on (SIGCONT). A held child
// costs no processor time and no wake-ups; it can still be killed.
void HoldProcess(pid_t Process);
void ContinueProcess(pid_t Process);
// Closes Fd if it is open and sets it to -1.
void CloseFd(int &Fd);
// Whether Process (one of its threads) is blocked waiting for the data of a
// medium: in a read of a file, a FIFO, a device or a network socket (not a
// pipe, not a local socket such as the X connection), or in a wait for the
// disk. False for a process that runs, sleeps or waits for anything else,
// and when that cannot be told.
bool WaitsOnMedium(pid_t Process);
// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, in that
// order, so that no file, pipe or connection opened later takes their
// numbers (and gets the process's reads, messages or a child's streams).
// Call first thing in main.
void OpenStandardStreams();
// Ignores SIGPIPE once per process, so writes to a dead child fail quietly.
void IgnoreBrokenPipe();

} // namespace platform
