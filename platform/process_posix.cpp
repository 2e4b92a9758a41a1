// SPDX-License-Identifier: GPL-2.0-or-later
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// Starts the guard of a run: a process outside this one that waits on a pipe.
// A byte from us means the run ended in order; the pipe closing without one
// means we died, and the guard ends the run's process group. Returns the
// pipe's write end, or -1.
int StartGuard(pid_t Group) {
    int Pipe[2] = {-1, -1};
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        return -1;
    rlimit Files{};
    const int MaxFd = ::getrlimit(RLIMIT_NOFILE, &Files) == 0 && Files.rlim_cur != RLIM_INFINITY &&
                              Files.rlim_cur < 65536
                          ? static_cast<int>(Files.rlim_cur)
                          : 65536;
    // Forked twice, so that init, not us, reaps the guard.
    const pid_t Middle = ::fork();
    if (Middle == 0) {
        // Only async-signal-safe calls from here on: we have threads.
        if (::fork() != 0)
            ::_exit(0);
        for (int Sig : {SIGINT, SIGHUP, SIGQUIT})
            ::signal(Sig, SIG_IGN);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        // Hold nothing of ours but the read end: no pipe of a player, no
        // connection to the display.
        ::dup2(Pipe[0], 0);
        if (::syscall(SYS_close_range, 1u, ~0u, 0u) != 0)
            for (int Fd = 1; Fd < MaxFd; ++Fd)
                ::close(Fd);
        char Byte = 0;
        ssize_t N;
        do
            N = ::read(0, &Byte, 1);
        while (N < 0 && errno == EINTR);
        if (N != 1)
            ::kill(-Group, SIGKILL);
        ::_exit(0);
    }
    ::close(Pipe[0]);
    if (Middle < 0) {
        ::close(Pipe[1]);
        return -1;
    }
    int Status = 0;
    while (::waitpid(Middle, &Status, 0) < 0 && errno == EINTR) {
    }
    return Pipe[1];
}

} // namespace

void CloseFd(int &Fd) {
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
}

void IgnoreBrokenPipe() {
    static std::once_flag Once;
    std::call_once(Once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

TSpawnResult SpawnChild(const std::vector<std::string> &Argv, const std::string &Cwd) {
    TSpawnResult R;
    if (Argv.empty()) {
        R.Error = ENOENT;
        return R;
    }
    IgnoreBrokenPipe();

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed.
    std::vector<char *> Args;
    Args.reserve(Argv.size() + 1);
    for (const auto &A : Argv)
        Args.push_back(const_cast<char *>(A.c_str()));
    Args.push_back(nullptr);
    const char *Dir = Cwd.c_str();
    const pid_t Parent = ::getpid();

    int Out[2] = {-1, -1}, In[2] = {-1, -1}, Err[2] = {-1, -1};
    if (::pipe2(Out, O_CLOEXEC) != 0 || ::pipe2(In, O_CLOEXEC) != 0 ||
        ::pipe2(Err, O_CLOEXEC) != 0) {
        R.Error = errno;
        for (int *P : {Out, In, Err}) {
            CloseFd(P[0]);
            CloseFd(P[1]);
        }
        return R;
    }

    const pid_t Pid = ::fork();
    if (Pid == 0) {
        // The child dies with us: the player does not exit when its input
        // closes, so nothing else would end it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != Parent)
            ::_exit(127);
        // A group of its own: its helpers (a stream's cache process) end
        // with it, and a Ctrl+C at a terminal reaches Velmora alone.
        ::setpgid(0, 0);
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(In[0], 0);
        ::dup2(Out[1], 1);
        ::dup2(Out[1], 2);
        int Code = 0;
        if (::chdir(Dir) != 0)
            Code = errno;
        else {
            ::execv(Args[0], Args.data());
            Code = errno;
        }
        ssize_t Ignored = ::write(Err[1], &Code, sizeof Code);
        (void)Ignored;
        ::_exit(127);
    }

    const int ForkError = Pid < 0 ? errno : 0;
    if (Pid > 0)
        ::setpgid(Pid, Pid); // as the child does; whichever comes first
    CloseFd(Out[1]);
    CloseFd(In[0]);
    CloseFd(Err[1]);
    if (Pid < 0) {
        CloseFd(Out[0]);
        CloseFd(In[1]);
        CloseFd(Err[0]);
        R.Error = ForkError;
        return R;
    }

    // The error pipe closes on a successful exec; otherwise it carries errno.
    int Code = 0;
    ssize_t N;
    do
        N = ::read(Err[0], &Code, sizeof Code);
    while (N < 0 && errno == EINTR);
    CloseFd(Err[0]);
    if (N == static_cast<ssize_t>(sizeof Code)) {
        CloseFd(Out[0]);
        CloseFd(In[1]);
        ::waitpid(Pid, nullptr, 0);
        R.Error = Code ? Code : ENOEXEC;
        return R;
    }

    R.Process = Pid;
    R.InputWrite = In[1];
    R.OutputRead = Out[0];
    R.GuardWrite = StartGuard(Pid);
    return R;
}

void WaitForExit(pid_t Process) {
    siginfo_t Info{};
    while (::waitid(P_PID, static_cast<id_t>(Process), &Info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
}

void KillProcess(pid_t Process) {
    if (Process > 0) {
        ::kill(-Process, SIGKILL);
        ::kill(Process, SIGKILL);
    }
}

void KillProcessGroup(pid_t Process) {
    if (Process > 0)
        ::kill(-Process, SIGKILL);
}

void ReleaseGuard(int &Fd) {
    if (Fd < 0)
        return;
    const char Done = 1;
    ssize_t N;
    do
        N = ::write(Fd, &Done, 1);
    while (N < 0 && errno == EINTR);
    CloseFd(Fd);
}

int ReapProcess(pid_t Process) {
    int Status = 0;
    pid_t R;
    do
        R = ::waitpid(Process, &Status, 0);
    while (R < 0 && errno == EINTR);
    return R == Process ? Status : -1;
}

} // namespace platform
