// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up time and idle memory of programs with a main window, under an X
// server without a window manager.
//
//   bench_startup [--runs N] [--warmup W] [--settle-ms MS] NAME=COMMAND ...
//
// For each run and each program in turn (interleaved), it records
// CLOCK_MONOTONIC in the child just before exec, waits for the MapNotify of
// the first ordinary top-level window whose _NET_WM_PID is the child, reads
// the child's VmRSS MS milliseconds later, and terminates it. COMMAND is
// split at blanks. The first NAME is the reference: the others are reported
// as a ratio to it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// CLOCK_MONOTONIC counts from the same origin in each process on the machine, so a stamp taken in
// the child can be subtracted from one taken here.
std::int64_t NowNs() {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return std::int64_t(T.tv_sec) * 1000000000 + T.tv_nsec;
}

// Walks the status file word by word. The result is -1 when the file can't be opened or has no
// VmRSS line, as for a process that has exited but isn't reaped yet.
long RssKb(pid_t Pid) {
    std::ifstream F("/proc/" + std::to_string(Pid) + "/status");
    std::string Key;
    while (F >> Key) {
        if (Key == "VmRSS:") {
            long Kb = -1;
            F >> Kb;
            return Kb;
        }
        // Key doubles as scrap space: the rest of an unwanted line goes into it, so the next word
        // read is again the start of a line.
        std::getline(F, Key);
    }
    return -1;
}

// CPU time (ns) of every live thread of a process, from schedstat.
double CpuMs(pid_t Pid) {
    const std::string Dir = "/proc/" + std::to_string(Pid) + "/task";
    double Ns = 0;
    if (DIR *D = ::opendir(Dir.c_str())) {
        while (dirent *E = ::readdir(D)) {
            if (E->d_name[0] == '.')
                continue;
            std::ifstream F(Dir + "/" + E->d_name + "/schedstat");
            // The first field of schedstat is the time spent on the CPU in ns. A thread that ends
            // between readdir and this open leaves the read failing and adds nothing.
            double Run = 0;
            if (F >> Run)
                Ns += Run;
        }
        ::closedir(D);
    }
    return Ns / 1e6;
}

// Takes a copy because it sorts, so the caller's values stay in run order for printing. {5, 1, 3}
// gives 3, {4, 1, 3, 2} gives 2.5, and an empty list gives 0.
double Median(std::vector<double> V) {
    if (V.empty())
        return 0;
    std::sort(V.begin(), V.end());
    const std::size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// The three figure lists grow together, one entry for each measured run that succeeded, so equal
// indexes belong to the same run.
struct TProgram {
    std::string Name;
    std::vector<std::string> Args;
    std::vector<double> MapMs;
    std::vector<double> CpuMs;
    std::vector<double> RssMb;
};

// Returns -1 when the window has no usable property. Xlib hands back 32-bit property items as an
// array of long, even where long has 64 bits, hence the cast.
long WindowPid(Display *D, Window W, Atom NetWmPid) {
    Atom Type = None;
    int Format = 0;
    unsigned long Items = 0, After = 0;
    unsigned char *Data = nullptr;
    long Pid = -1;
    if (XGetWindowProperty(D, W, NetWmPid, 0, 1, False, XA_CARDINAL, &Type, &Format, &Items, &After,
                           &Data) == Success &&
        Data) {
        if (Type == XA_CARDINAL && Format == 32 && Items == 1)
            Pid = *reinterpret_cast<long *>(Data);
        XFree(Data);
    }
    return Pid;
}

// Ok is set only when the window was mapped, the exec stamp arrived and the memory figure is
// positive.
struct TRun {
    bool Ok = false;
    double MapMs = 0;
    double CpuMs = 0; // CPU of the program until it was mapped
    long RssKb = -1;
    int Width = 0, Height = 0;
};

TRun RunOnce(Display *D, const TProgram &P, int SettleMs) {
    TRun R;
    const Atom NetWmPid = XInternAtom(D, "_NET_WM_PID", False);
    // Without a window manager, top-level windows remain direct children of the root, so this mask
    // reports their MapNotify events.
    XSelectInput(D, DefaultRootWindow(D), SubstructureNotifyMask);
    XSync(D, True); // drop whatever was queued before this run

    // Carries the child's time stamp to the parent. O_CLOEXEC keeps both ends out of the measured
    // program.
    int Stamp[2];
    if (::pipe2(Stamp, O_CLOEXEC) != 0)
        return R;
    std::vector<char *> Argv;
    for (const auto &A : P.Args)
        Argv.push_back(const_cast<char *>(A.c_str()));
    // execvp needs the null terminator. The array is built before the fork, and its pointers stay
    // valid as long as P.Args is unchanged.
    Argv.push_back(nullptr);
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Stamp[0]);
        ::close(ConnectionNumber(D));
        const int Null = ::open("/dev/null", O_WRONLY);
        ::dup2(Null, 1);
        ::dup2(Null, 2);
        // Taken after the redirections, so their cost stays out of the measured time.
        const std::int64_t T = NowNs();
        ssize_t Ignored = ::write(Stamp[1], &T, sizeof T);
        (void)Ignored;
        ::execvp(Argv[0], Argv.data());
        ::_exit(127);
    }
    ::close(Stamp[1]);
    // Zero means that no stamp arrived, and the run then can't become Ok.
    std::int64_t Exec = 0;
    if (::read(Stamp[0], &Exec, sizeof Exec) != sizeof Exec)
        Exec = 0;
    ::close(Stamp[0]);

    const std::int64_t Deadline = NowNs() + 30'000'000'000;
    std::int64_t Mapped = 0;
    while (!Mapped && NowNs() < Deadline) {
        // Xlib may already have queued events that it read from the socket, so poll is used only
        // once the queue is empty; otherwise it could sleep on a waiting event.
        if (!XPending(D)) {
            pollfd Fd{ConnectionNumber(D), POLLIN, 0};
            ::poll(&Fd, 1, 100);
            continue;
        }
        XEvent E;
        XNextEvent(D, &E);
        // Stamped before the /proc reads and the X round trips below, so they don't lengthen the
        // result.
        const std::int64_t At = NowNs();
        // Override-redirect windows are typically menus, tooltips or splash screens, not the main
        // window.
        if (E.type != MapNotify || E.xmap.override_redirect)
            continue;
        // Read before asking for the window's pid, since the program keeps running during that
        // round trip.
        const double Cpu = CpuMs(Child);
        if (WindowPid(D, E.xmap.window, NetWmPid) != Child)
            continue;
        R.CpuMs = Cpu;
        XWindowAttributes A{};
        XGetWindowAttributes(D, E.xmap.window, &A);
        R.Width = A.width;
        R.Height = A.height;
        Mapped = At;
    }
    XSelectInput(D, DefaultRootWindow(D), NoEventMask);
    if (Mapped && Exec) {
        // With Exec at 5,000,000,000 and Mapped at 5,182,500,000 this gives 182.5 ms.
        R.MapMs = static_cast<double>(Mapped - Exec) / 1e6;
        ::usleep(static_cast<useconds_t>(SettleMs) * 1000);
        R.RssKb = RssKb(Child);
        // A program that died while settling yields -1 here, so its run is rejected.
        R.Ok = R.RssKb > 0;
    }
    ::kill(Child, SIGTERM);
    // The child gets 3 s to act on SIGTERM, then SIGKILL. Either way it is reaped before the next
    // run starts.
    const std::int64_t KillBy = NowNs() + 3'000'000'000;
    int ExitStatus = 0;
    while (::waitpid(Child, &ExitStatus, WNOHANG) == 0) {
        if (NowNs() > KillBy) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, &ExitStatus, 0);
            break;
        }
        ::usleep(10'000);
    }
    return R;
}

} // namespace

int main(int argc, char **argv) {
    int Runs = 5, Warmup = 1, SettleMs = 3000;
    std::vector<TProgram> Programs;
    for (int I = 1; I < argc; ++I) {
        const std::string A = argv[I];
        if (A == "--runs" && I + 1 < argc)
            Runs = std::max(1, std::atoi(argv[++I]));
        else if (A == "--warmup" && I + 1 < argc)
            Warmup = std::max(0, std::atoi(argv[++I]));
        else if (A == "--settle-ms" && I + 1 < argc)
            SettleMs = std::max(0, std::atoi(argv[++I]));
        else if (A.find('=') != std::string::npos) {
            TProgram P;
            // Splits at the first '=' only, so "a=env X=1 prog" gives the name "a" and the words
            // "env", "X=1" and "prog".
            P.Name = A.substr(0, A.find('='));
            std::istringstream Words(A.substr(A.find('=') + 1));
            for (std::string W; Words >> W;)
                P.Args.push_back(W);
            if (!P.Args.empty())
                Programs.push_back(P);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--warmup W] [--settle-ms MS] NAME=COMMAND...\n",
                         argv[0]);
            return 2;
        }
    }
    if (Programs.empty()) {
        std::fprintf(stderr, "no program given\n");
        return 2;
    }
    Display *D = XOpenDisplay(nullptr);
    if (!D) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    bool Ok = true;
    // Warm-up runs have negative numbers: with the defaults Run goes from -1 to 4, and only 0 to 4
    // are recorded.
    for (int Run = -Warmup; Run < Runs; ++Run)
        for (auto &P : Programs) {
            const TRun R = RunOnce(D, P, Run < 0 ? 0 : SettleMs);
            if (!R.Ok) {
                std::fprintf(stderr, "%s: run %d: no window mapped or no memory figure\n",
                             P.Name.c_str(), Run);
                // A failed warm-up counts too. The remaining runs go on, but the exit status
                // becomes 1.
                Ok = false;
                continue;
            }
            std::fprintf(stderr,
                         "%s run %d: mapped after %.1f ms (%dx%d, CPU %.1f ms), RSS %.1f MB\n",
                         P.Name.c_str(), Run, R.MapMs, R.Width, R.Height, R.CpuMs,
                         static_cast<double>(R.RssKb) / 1024.0);
            if (Run >= 0) {
                P.MapMs.push_back(R.MapMs);
                P.CpuMs.push_back(R.CpuMs);
                P.RssMb.push_back(static_cast<double>(R.RssKb) / 1024.0);
            }
        }
    XCloseDisplay(D);
    // If the reference has no good run its medians are 0, and the ratios below are printed as 0.00
    // instead of dividing by zero.
    const double Ref = Median(Programs.front().MapMs);
    const double RefCpu = Median(Programs.front().CpuMs);
    for (const auto &P : Programs) {
        std::string Runs;
        char Buf[32];
        for (const double V : P.MapMs) {
            std::snprintf(Buf, sizeof Buf, "%s%.1f", Runs.empty() ? "" : " ", V);
            Runs += Buf;
        }
        const double M = Median(P.MapMs);
        const double C = Median(P.CpuMs);
        std::printf("startup %s: exec -> mapped median %.1f ms (runs %s), ratio %.2f; CPU until "
                    "mapped median %.1f ms, ratio %.2f; idle RSS median %.1f MB\n",
                    P.Name.c_str(), M, Runs.c_str(), Ref > 0 ? M / Ref : 0.0, C,
                    RefCpu > 0 ? C / RefCpu : 0.0, Median(P.RssMb));
    }
    return Ok ? 0 : 1;
}
