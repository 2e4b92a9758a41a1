// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

constexpr char GuardName[] = "velmora-guard";

// The highest descriptor number worth closing in a forked child when the
// kernel cannot do it in one call.
int DescriptorLimit() {
    rlimit Files{};
    return ::getrlimit(RLIMIT_NOFILE, &Files) == 0 && Files.rlim_cur != RLIM_INFINITY &&
                   Files.rlim_cur < 65536
               ? static_cast<int>(Files.rlim_cur)
               : 65536;
}

// Where this process's command line lies in its memory (fields 48 and 49 of
// /proc/self/stat), so that a forked copy can write its own name over it.
struct TArgArea {
    char *Start = nullptr;
    std::size_t Size = 0;
};

TArgArea ArgArea() {
    TArgArea R;
    const int Fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return R;
    char Buf[4096];
    ssize_t N;
    do
        N = ::read(Fd, Buf, sizeof Buf - 1);
    while (N < 0 && errno == EINTR);
    ::close(Fd);
    if (N <= 0)
        return R;
    Buf[N] = 0;
    // The name in parentheses may hold anything; the fields follow its end.
    char *P = std::strrchr(Buf, ')');
    if (!P)
        return R;
    unsigned long long Start = 0, End = 0;
    int Field = 2;
    for (char *Save = nullptr, *T = ::strtok_r(P + 1, " ", &Save); T;
         T = ::strtok_r(nullptr, " ", &Save)) {
        ++Field;
        if (Field == 48)
            Start = std::strtoull(T, nullptr, 10);
        else if (Field == 49) {
            End = std::strtoull(T, nullptr, 10);
            break;
        }
    }
    if (Start != 0 && End > Start && End - Start < (1u << 20)) {
        R.Start = reinterpret_cast<char *>(static_cast<std::uintptr_t>(Start));
        R.Size = static_cast<std::size_t>(End - Start);
    }
    return R;
}

// Gives a forked copy of this process the name of the guard, both the
// short one and the command line that process lists show.
// The command line is written first and whole, the short name last: a
// process list that finds the guard by its short name never reads a command
// line half written.
void NameGuard(const TArgArea &Args) {
    if (Args.Start != nullptr && Args.Size >= sizeof GuardName + 1) {
        for (std::size_t I = 0; I < sizeof GuardName; ++I)
            Args.Start[I] = GuardName[I];
        for (std::size_t I = sizeof GuardName; I < Args.Size; ++I)
            Args.Start[I] = 0;
        // A last byte that is not NUL has the kernel read the command line
        // up to the first NUL, so no empty arguments trail the name.
        Args.Start[Args.Size - 1] = ' ';
    }
    ::prctl(PR_SET_NAME, GuardName, 0, 0, 0);
}

// Starts the guard of a run: a process outside this one that waits on a pipe.
// A byte from us means the run ended in order; the pipe closing without one
// means we died, and the guard ends the run's process group. Returns the
// pipe's write end, or -1.
int StartGuard(pid_t Group) {
    int Pipe[2] = {-1, -1};
    if (::pipe2(Pipe, O_CLOEXEC) != 0)
        return -1;
    const int MaxFd = DescriptorLimit();
    const TArgArea Args = ArgArea();
    // Forked twice, so that init, not us, reaps the guard.
    const pid_t Middle = ::fork();
    if (Middle == 0) {
        // Only async-signal-safe calls from here on: we have threads.
        if (::fork() != 0)
            ::_exit(0);
        NameGuard(Args);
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

void OpenStandardStreams() {
    for (int Fd = 0; Fd <= 2; ++Fd) {
        if (::fcntl(Fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is Fd itself: the ones below are open.
        const int Null = ::open("/dev/null", O_RDWR);
        if (Null < 0)
            return;       // nothing to be done; later opens may take the number
        if (Null != Fd) { // cannot happen, but never leave Fd taken by chance
            ::dup2(Null, Fd);
            ::close(Null);
        }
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
    const int MaxFd = DescriptorLimit();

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
        // The player gets its standard input, output and error and nothing
        // else of ours: whatever descriptor we were started with, or opened
        // without close-on-exec, closes at its exec (the error pipe too).
        if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
            for (int Fd = 3; Fd < MaxFd; ++Fd) {
                const int Flags = ::fcntl(Fd, F_GETFD);
                if (Flags >= 0 && !(Flags & FD_CLOEXEC))
                    ::fcntl(Fd, F_SETFD, Flags | FD_CLOEXEC);
            }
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

bool HasEnded(pid_t Process) {
    if (Process <= 0)
        return true;
    siginfo_t Info{};
    int R;
    do
        R = ::waitid(P_PID, static_cast<id_t>(Process), &Info, WEXITED | WNOHANG | WNOWAIT);
    while (R != 0 && errno == EINTR);
    // Not ours, or gone: ended as far as anybody can use it.
    return R != 0 || Info.si_pid == Process;
}

void HoldProcess(pid_t Process) {
    if (Process > 0)
        ::kill(Process, SIGSTOP);
}

void ContinueProcess(pid_t Process) {
    if (Process > 0)
        ::kill(Process, SIGCONT);
}

namespace {

// The first Max bytes of a file of /proc (empty when it cannot be read).
std::string ReadProcFile(const std::string &Path, std::size_t Max = 512) {
    std::string Text;
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return Text;
    Text.resize(Max);
    std::size_t Got = 0;
    while (Got < Max) {
        const ssize_t N = ::read(Fd, &Text[Got], Max - Got);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            break;
        Got += static_cast<std::size_t>(N);
    }
    ::close(Fd);
    Text.resize(Got);
    return Text;
}

// Whether socket Inode is a local (unix) one of Process's network namespace.
bool IsLocalSocket(pid_t Process, const std::string &Inode) {
    const std::string Path = "/proc/" + std::to_string(Process) + "/net/unix";
    const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return true; // cannot tell: not taken for a medium
    // Each line ends with the inode and, for a bound socket, a path; the
    // table is read in chunks, the inode looked for as a whole field.
    const std::string Field = " " + Inode;
    std::string Carry;
    char Buf[8192];
    bool Found = false;
    for (;;) {
        const ssize_t N = ::read(Fd, Buf, sizeof Buf);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            break;
        Carry.append(Buf, static_cast<std::size_t>(N));
        std::size_t Start = 0, End;
        while ((End = Carry.find('\n', Start)) != std::string::npos) {
            const std::string_view Line(Carry.data() + Start, End - Start);
            const std::size_t At = Line.find(Field);
            if (At != std::string_view::npos) {
                const std::size_t After = At + Field.size();
                if (After == Line.size() || Line[After] == ' ') {
                    Found = true;
                    break;
                }
            }
            Start = End + 1;
        }
        if (Found)
            break;
        Carry.erase(0, Start);
        if (Carry.size() > 65536)
            Carry.clear(); // no line is that long
    }
    ::close(Fd);
    return Found;
}

// Whether the thread's read (syscall Number on descriptor Fd) waits for a
// medium's data.
bool ReadsMedium(pid_t Process, long Number, long Fd) {
    switch (Number) {
    case SYS_read:
    case SYS_pread64:
    case SYS_readv:
    case SYS_preadv:
    case SYS_recvfrom:
    case SYS_recvmsg:
        break;
    default:
        return false;
    }
    // The standard streams are Velmora's own pipes, never the medium.
    if (Fd < 3)
        return false;
    char Target[4096];
    const std::string Link = "/proc/" + std::to_string(Process) + "/fd/" + std::to_string(Fd);
    const ssize_t N = ::readlink(Link.c_str(), Target, sizeof Target - 1);
    if (N <= 0)
        return false;
    const std::string To(Target, static_cast<std::size_t>(N));
    if (To.compare(0, 8, "socket:[") == 0 && To.back() == ']')
        return !IsLocalSocket(Process, To.substr(8, To.size() - 9));
    // A file, a FIFO or a device has a path; pipes and the kernel's own
    // objects ("pipe:[...]", "anon_inode:...") have none.
    return To[0] == '/';
}

} // namespace

bool WaitsOnMedium(pid_t Process) {
    if (Process <= 0)
        return false;
    const std::string Tasks = "/proc/" + std::to_string(Process) + "/task";
    DIR *Dir = ::opendir(Tasks.c_str());
    if (Dir == nullptr)
        return false;
    bool Waits = false;
    int Seen = 0;
    while (const dirent *Entry = ::readdir(Dir)) {
        if (Entry->d_name[0] < '0' || Entry->d_name[0] > '9')
            continue;
        if (++Seen > 256)
            break; // a player has a few threads; the rest is not looked at
        const std::string Task = Tasks + "/" + Entry->d_name;
        // The state follows the command name, which ends with the last ')'.
        const std::string Stat = ReadProcFile(Task + "/stat");
        const std::size_t Paren = Stat.rfind(')');
        if (Paren == std::string::npos || Paren + 2 >= Stat.size())
            continue;
        const char State = Stat[Paren + 2];
        if (State == 'D') { // waiting for the disk (or a share, a drive)
            Waits = true;
            break;
        }
        if (State != 'S')
            continue;
        // "NUMBER ARG1 ARG2 ..." while blocked in a system call.
        const std::string Call = ReadProcFile(Task + "/syscall", 256);
        char *End = nullptr;
        const long Number = std::strtol(Call.c_str(), &End, 10);
        if (End == Call.c_str() || *End != ' ')
            continue;
        const long Fd = std::strtol(End, nullptr, 16);
        if (ReadsMedium(Process, Number, Fd)) {
            Waits = true;
            break;
        }
    }
    ::closedir(Dir);
    return Waits;
}

} // namespace platform
