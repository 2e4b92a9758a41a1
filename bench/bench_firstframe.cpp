// SPDX-License-Identifier: GPL-2.0-or-later
// Launch to first frame, seen from outside, under an X server without a
// window manager.
//
//   bench_firstframe --send-unix SOCKET TEXT
//   bench_firstframe --area X,Y,W,H --color RRGGBB [--tolerance N]
//                    [--timeout-ms MS] [--observe-ms MS] [--shot FILE.ppm]
//                    [--wakeups FROM_MS,TO_MS]
//                    [--key KEYS --key-after-ms MS --key-color RRGGBB]
//                    [--run SHELL-COMMAND --key-after-ms MS --key-color RRGGBB]
//                    [--trace]
//                    -- COMMAND [ARG...]
//   bench_firstframe --until-line TEXT | --until-file FILE | --until-ipc SOCKET
//                    [--timeout-ms MS] -- COMMAND [ARG...]
//
// Forks COMMAND and polls the root window about once a millisecond over the
// area given. The first poll at which every pixel of the area is within
// TOLERANCE (per channel) of COLOR is the first frame; its time from the
// fork is printed as first_frame_ms. With --shot the whole screen is saved
// at that poll, to check that the probe fired on the picture.
//
// While it watches it also records the size changes of top-level windows
// (ConfigureNotify on the root), and prints the time of the last one within
// the observed time as last_resize_ms, with the size reached. With
// --wakeups it counts the voluntary context switches of every thread of
// COMMAND's process (not its children) between the two times and prints
// them per second, as wakeups_per_s (main_wakeups_per_s for the main
// thread alone, wakeups_by_thread=NAME:N,... per thread name).
// The process is killed with SIGKILL at the end.
//
// With --key, KEY_AFTER_MS after the first frame the probe gives the input
// focus to the top-level window under the area, moves the pointer into the
// area and, half that time later, types KEYS through XTest (keysym names
// joined by '+', modifiers first: "Shift+F3", "Right"). The time from the
// key press to the first poll at which the area shows KEY_COLOR is printed
// as key_to_picture_ms. libXtst is loaded at run time.
//
// With --run in place of --key, the probe runs the shell command (sh -c, not
// waited for) KEY_AFTER_MS after the first frame, and the time from its
// start to the first poll showing KEY_COLOR is key_to_picture_ms: a request
// from outside to open another medium, say.
//
// With --trace, every change of the colour at the area's centre until the
// first frame is printed to stderr with its time from the fork: what the
// screen showed there on the way (window, fill, picture).
//
// The fork's CLOCK_MONOTONIC time is printed as launch_ns, so that an event
// timed by another program on the same clock can be set against it.
//
// The --until modes time the start of playing, for media without a picture
// (no display needed by the probe). --until-line: COMMAND's stdout and
// stderr come to the probe, and the first line holding TEXT ends the time
// (bare MPlayer's "Starting playback..."). --until-file: FILE (removed
// first) is polled about once a millisecond until it holds a
// CLOCK_MONOTONIC time in nanoseconds, written by a program on COMMAND's
// side (bench_votee's BENCH_PLAYING_FILE); that time ends it. --until-ipc:
// the probe connects to mpv's IPC SOCKET (removed first) as soon as it
// exists and the first "playback-restart" event ends the time. Printed as
// playing_ms; COMMAND is killed then.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

std::int64_t NowNs() {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return std::int64_t(T.tv_sec) * 1000000000 + T.tv_nsec;
}

void SleepNs(long Ns) {
    timespec T{0, Ns};
    while (nanosleep(&T, &T) != 0 && errno == EINTR) {
    }
}

long ThreadSwitches(const std::string &StatusFile) {
    std::ifstream F(StatusFile);
    std::string Key;
    while (F >> Key) {
        if (Key == "voluntary_ctxt_switches:") {
            long N = 0;
            F >> N;
            return N;
        }
        std::getline(F, Key);
    }
    return 0;
}

// Voluntary switches of every live thread of Pid, and of its main thread;
// ByThread: per thread name ("main" for the main thread), summed over the
// threads of one name.
void Switches(pid_t Pid, long &All, long &Main, std::map<std::string, long> &ByThread) {
    All = Main = 0;
    ByThread.clear();
    const std::string Dir = "/proc/" + std::to_string(Pid) + "/task";
    DIR *D = ::opendir(Dir.c_str());
    if (!D)
        return;
    while (dirent *E = ::readdir(D)) {
        if (E->d_name[0] == '.')
            continue;
        const long N = ThreadSwitches(Dir + "/" + E->d_name + "/status");
        All += N;
        std::string Name = "main";
        if (std::to_string(Pid) == E->d_name)
            Main = N;
        else {
            std::ifstream Comm(Dir + "/" + E->d_name + "/comm");
            std::getline(Comm, Name);
            for (char &C : Name)
                if (C == ' ' || C == ',' || C == '=')
                    C = '_';
        }
        ByThread[Name] += N;
    }
    ::closedir(D);
}

bool Near(unsigned long Pixel, const XImage *Img, int R, int G, int B, int Tol) {
    auto Channel = [&](unsigned long Mask) {
        int Shift = 0;
        while (Mask && !(Mask & 1)) {
            Mask >>= 1;
            ++Shift;
        }
        return static_cast<int>((Pixel >> Shift) & Mask);
    };
    return std::abs(Channel(Img->red_mask) - R) <= Tol &&
           std::abs(Channel(Img->green_mask) - G) <= Tol &&
           std::abs(Channel(Img->blue_mask) - B) <= Tol;
}

void SaveScreen(Display *Dpy, Window Root, const char *File) {
    XWindowAttributes A{};
    XGetWindowAttributes(Dpy, Root, &A);
    XImage *Img = XGetImage(Dpy, Root, 0, 0, A.width, A.height, AllPlanes, ZPixmap);
    if (!Img)
        return;
    if (FILE *F = std::fopen(File, "wb")) {
        std::fprintf(F, "P6\n%d %d\n255\n", A.width, A.height);
        for (int Y = 0; Y < A.height; ++Y)
            for (int X = 0; X < A.width; ++X) {
                const unsigned long P = XGetPixel(Img, X, Y);
                const unsigned char Rgb[3] = {static_cast<unsigned char>((P >> 16) & 0xff),
                                              static_cast<unsigned char>((P >> 8) & 0xff),
                                              static_cast<unsigned char>(P & 0xff)};
                std::fwrite(Rgb, 1, 3, F);
            }
        std::fclose(F);
    }
    XDestroyImage(Img);
}

// XTestFakeKeyEvent from libXtst, or null when the library is missing.
using FakeKeyFn = int (*)(Display *, unsigned, int, unsigned long);
FakeKeyFn LoadFakeKey() {
    void *Lib = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    return Lib ? reinterpret_cast<FakeKeyFn>(::dlsym(Lib, "XTestFakeKeyEvent")) : nullptr;
}

// Key codes of "Shift+F3" and the like; empty when a name is unknown.
std::vector<unsigned> KeyCodes(Display *Dpy, const std::string &Keys) {
    std::vector<unsigned> Codes;
    std::size_t From = 0;
    while (From <= Keys.size()) {
        std::size_t To = Keys.find('+', From);
        if (To == std::string::npos)
            To = Keys.size();
        std::string Name = Keys.substr(From, To - From);
        if (Name == "Shift" || Name == "Ctrl" || Name == "Control")
            Name = Name == "Shift" ? "Shift_L" : "Control_L";
        const KeySym Sym = XStringToKeysym(Name.c_str());
        const unsigned Code = Sym == NoSymbol ? 0 : XKeysymToKeycode(Dpy, Sym);
        if (Code == 0)
            return {};
        Codes.push_back(Code);
        From = To + 1;
    }
    return Codes;
}

bool AreaIs(Display *Dpy, Window Root, int AX, int AY, int AW, int AH, unsigned Color, int Tol) {
    XImage *Img = XGetImage(Dpy, Root, AX, AY, AW, AH, AllPlanes, ZPixmap);
    if (!Img)
        return false;
    const int R = (Color >> 16) & 0xff, G = (Color >> 8) & 0xff, B = Color & 0xff;
    bool All = true;
    for (int Y = 0; Y < AH && All; ++Y)
        for (int X = 0; X < AW && All; ++X)
            All = Near(XGetPixel(Img, X, Y), Img, R, G, B, Tol);
    XDestroyImage(Img);
    return All;
}

int Usage() {
    std::fprintf(stderr, "usage: bench_firstframe --area X,Y,W,H --color RRGGBB [--tolerance N]"
                         " [--timeout-ms MS] [--observe-ms MS] [--shot FILE]"
                         " [--wakeups FROM,TO] [--key KEYS | --run COMMAND]"
                         " [--key-after-ms MS --key-color RRGGBB]"
                         " [--trace] -- COMMAND [ARG...]\n"
                         "       bench_firstframe --until-line TEXT | --until-file FILE |"
                         " --until-ipc SOCKET [--timeout-ms MS] -- COMMAND [ARG...]\n");
    return 2;
}

// bench_firstframe --send-unix SOCKET TEXT: writes TEXT and a line feed to
// the Unix socket (mpv's IPC server) and ends; a --run command for mpv.
int SendUnix(const char *Path, const char *Text) {
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::snprintf(A.sun_path, sizeof A.sun_path, "%s", Path);
    if (Fd < 0 || ::connect(Fd, reinterpret_cast<sockaddr *>(&A), sizeof A) != 0)
        return 1;
    const std::string Line = std::string(Text) + "\n";
    const bool Ok = ::write(Fd, Line.data(), Line.size()) == static_cast<ssize_t>(Line.size());
    ::close(Fd);
    return Ok ? 0 : 1;
}

// The --until modes; Mode is "--until-line", "--until-file" or "--until-ipc".
int UntilPlaying(const std::string &Mode, const std::string &What, long TimeoutMs, char **Command) {
    int Out[2] = {-1, -1};
    if (Mode == "--until-line" && ::pipe(Out) != 0)
        return 1;
    if (Mode != "--until-line")
        ::unlink(What.c_str());
    const std::int64_t Launch = NowNs();
    const pid_t Child = ::fork();
    if (Child == 0) {
        if (Out[1] >= 0) {
            ::dup2(Out[1], 1);
            ::dup2(Out[1], 2);
            ::close(Out[0]);
            ::close(Out[1]);
        }
        ::execvp(Command[0], Command);
        std::perror("bench_firstframe: exec");
        ::_exit(127);
    }
    if (Child < 0)
        return 1;
    if (Out[1] >= 0)
        ::close(Out[1]);
    const std::int64_t End = Launch + std::int64_t(TimeoutMs) * 1000000;
    std::int64_t Playing = -1;
    int Sock = -1;
    std::string Pending;
    bool Asked = false;
    while (Playing < 0 && NowNs() < End) {
        if (Mode == "--until-line" || Sock >= 0) {
            // A line of the player's output, or of mpv's answers and events.
            const int Fd = Sock >= 0 ? Sock : Out[0];
            pollfd P{Fd, POLLIN, 0};
            if (::poll(&P, 1, 5) <= 0)
                continue;
            char Buf[4096];
            const ssize_t N = ::read(Fd, Buf, sizeof Buf);
            if (N <= 0)
                break;
            Pending.append(Buf, static_cast<std::size_t>(N));
            const char *Key = Sock >= 0 ? "\"playback-restart\"" : What.c_str();
            std::size_t Nl;
            while (Playing < 0 && (Nl = Pending.find('\n')) != std::string::npos) {
                if (Pending.find(Key) < Nl)
                    Playing = NowNs();
                Pending.erase(0, Nl + 1);
            }
            if (Pending.size() > 65536)
                Pending.erase(0, Pending.size() - 4096);
            continue;
        }
        if (Mode == "--until-file") {
            std::ifstream F(What);
            long long Ns = 0;
            if (F >> Ns && Ns > 0)
                Playing = Ns;
        } else if (!Asked) {
            sockaddr_un A{};
            A.sun_family = AF_UNIX;
            std::snprintf(A.sun_path, sizeof A.sun_path, "%s", What.c_str());
            const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (Fd >= 0 && ::connect(Fd, reinterpret_cast<sockaddr *>(&A), sizeof A) == 0) {
                Sock = Fd;
                Asked = true;
                continue;
            }
            if (Fd >= 0)
                ::close(Fd);
        }
        int ChildStatus = 0;
        if (::waitpid(Child, &ChildStatus, WNOHANG) == Child)
            break;
        SleepNs(1000000);
    }
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
    if (Sock >= 0)
        ::close(Sock);
    if (Out[0] >= 0)
        ::close(Out[0]);
    std::printf("launch_ns=%lld playing_ms=%.1f\n", static_cast<long long>(Launch),
                Playing < 0 ? -1.0 : double(Playing - Launch) / 1e6);
    return Playing < 0 ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc == 4 && std::strcmp(argv[1], "--send-unix") == 0)
        return SendUnix(argv[2], argv[3]);
    if (argc >= 5 && std::strncmp(argv[1], "--until-", 8) == 0) {
        long TimeoutMs = 5000;
        int I = 3;
        if (std::strcmp(argv[I], "--timeout-ms") == 0 && I + 1 < argc) {
            TimeoutMs = std::atol(argv[I + 1]);
            I += 2;
        }
        const std::string Mode = argv[1];
        if (I + 1 >= argc || std::strcmp(argv[I], "--") != 0 ||
            (Mode != "--until-line" && Mode != "--until-file" && Mode != "--until-ipc"))
            return Usage();
        return UntilPlaying(Mode, argv[2], TimeoutMs, argv + I + 1);
    }
    int AX = -1, AY = -1, AW = 0, AH = 0, Tol = 40;
    unsigned Color = 0, KeyColor = 0;
    bool HaveColor = false, HaveKeyColor = false;
    long TimeoutMs = 5000, ObserveMs = 0, WakeFrom = -1, WakeTo = -1, KeyAfterMs = 1000;
    const char *Shot = nullptr;
    std::string Keys, RunCmd;
    bool Trace = false;
    int I = 1;
    for (; I < argc; ++I) {
        const std::string A = argv[I];
        if (A == "--")
            break;
        if (A == "--trace") {
            Trace = true;
            continue;
        }
        if (I + 1 >= argc)
            return Usage();
        const char *V = argv[++I];
        if (A == "--area")
            std::sscanf(V, "%d,%d,%d,%d", &AX, &AY, &AW, &AH);
        else if (A == "--color")
            HaveColor = std::sscanf(V, "%x", &Color) == 1;
        else if (A == "--tolerance")
            Tol = std::atoi(V);
        else if (A == "--timeout-ms")
            TimeoutMs = std::atol(V);
        else if (A == "--observe-ms")
            ObserveMs = std::atol(V);
        else if (A == "--shot")
            Shot = V;
        else if (A == "--wakeups")
            std::sscanf(V, "%ld,%ld", &WakeFrom, &WakeTo);
        else if (A == "--key")
            Keys = V;
        else if (A == "--run")
            RunCmd = V;
        else if (A == "--key-after-ms")
            KeyAfterMs = std::atol(V);
        else if (A == "--key-color")
            HaveKeyColor = std::sscanf(V, "%x", &KeyColor) == 1;
        else
            return Usage();
    }
    const bool Acting = !Keys.empty() || !RunCmd.empty();
    if (I + 1 >= argc || AX < 0 || AW <= 0 || AH <= 0 || !HaveColor ||
        (!Keys.empty() && !RunCmd.empty()) || (Acting && (!HaveKeyColor || KeyAfterMs < 2)))
        return Usage();
    char **Command = argv + I + 1;

    Display *Dpy = XOpenDisplay(nullptr);
    if (!Dpy) {
        std::fprintf(stderr, "bench_firstframe: cannot open the display\n");
        return 1;
    }
    const Window Root = DefaultRootWindow(Dpy);
    XSelectInput(Dpy, Root, SubstructureNotifyMask);
    XSync(Dpy, False);
    FakeKeyFn FakeKey = nullptr;
    std::vector<unsigned> Codes;
    if (!Keys.empty()) {
        FakeKey = LoadFakeKey();
        Codes = KeyCodes(Dpy, Keys);
        if (!FakeKey || Codes.empty()) {
            std::fprintf(stderr, "bench_firstframe: cannot type %s (libXtst.so.6 or key name)\n",
                         Keys.c_str());
            return 1;
        }
    }

    const std::int64_t Launch = NowNs();
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::execvp(Command[0], Command);
        std::perror("bench_firstframe: exec");
        ::_exit(127);
    }
    if (Child < 0)
        return 1;

    std::int64_t FirstFrame = -1, LastResize = -1, KeySent = -1, KeyPicture = -1;
    bool Focused = false;
    int LastW = 0, LastH = 0;
    std::vector<std::pair<Window, std::pair<int, int>>> Sizes;
    long SwAll0 = -1, SwMain0 = -1, SwAll1 = -1, SwMain1 = -1;
    std::map<std::string, long> SwBy0, SwBy1;
    const std::int64_t End =
        1000000000 + Launch +
        std::int64_t(std::max(TimeoutMs, std::max(ObserveMs, WakeTo))) * 1000000 +
        (Acting ? std::int64_t(KeyAfterMs + TimeoutMs) * 1000000 : 0);
    bool Exited = false;
    while (NowNs() < End) {
        const std::int64_t Now = NowNs();
        while (XPending(Dpy)) {
            XEvent E;
            XNextEvent(Dpy, &E);
            if (E.type != ConfigureNotify || E.xconfigure.event != Root)
                continue;
            const XConfigureEvent &C = E.xconfigure;
            bool Known = false;
            for (auto &S : Sizes)
                if (S.first == C.window) {
                    Known = true;
                    if (S.second != std::make_pair(C.width, C.height)) {
                        S.second = {C.width, C.height};
                        if (FirstFrame >= 0 || ObserveMs > 0) {
                            LastResize = Now;
                            LastW = C.width;
                            LastH = C.height;
                        }
                    }
                }
            if (!Known)
                Sizes.push_back({C.window, {C.width, C.height}});
        }
        if (Trace && FirstFrame < 0) {
            static unsigned long Last = ~0ul;
            if (XImage *Img =
                    XGetImage(Dpy, Root, AX + AW / 2, AY + AH / 2, 1, 1, AllPlanes, ZPixmap)) {
                const unsigned long P = XGetPixel(Img, 0, 0);
                XDestroyImage(Img);
                if (P != Last)
                    std::fprintf(stderr, "trace %.1f ms %06lx\n", double(NowNs() - Launch) / 1e6,
                                 P & 0xffffff);
                Last = P;
            }
        }
        if (FirstFrame < 0) {
            if (AreaIs(Dpy, Root, AX, AY, AW, AH, Color, Tol)) {
                FirstFrame = NowNs();
                if (Shot)
                    SaveScreen(Dpy, Root, Shot);
            }
        } else if (!RunCmd.empty() && KeySent < 0) {
            if ((NowNs() - FirstFrame) / 1000000 >= KeyAfterMs) {
                KeySent = NowNs();
                if (::fork() == 0) {
                    ::execl("/bin/sh", "sh", "-c", RunCmd.c_str(), static_cast<char *>(nullptr));
                    ::_exit(127);
                }
            }
        } else if (!Keys.empty() && KeySent < 0) {
            const std::int64_t Since = (NowNs() - FirstFrame) / 1000000;
            if (!Focused && Since >= KeyAfterMs / 2) {
                // No window manager: the probe hands the focus over itself.
                const int CX = AX + AW / 2, CY = AY + AH / 2;
                int DX = 0, DY = 0;
                Window Top = None;
                XTranslateCoordinates(Dpy, Root, Root, CX, CY, &DX, &DY, &Top);
                if (Top != None)
                    XSetInputFocus(Dpy, Top, RevertToPointerRoot, CurrentTime);
                XWarpPointer(Dpy, None, Root, 0, 0, 0, 0, CX, CY);
                XSync(Dpy, False);
                Focused = true;
            } else if (Focused && Since >= KeyAfterMs) {
                for (unsigned Code : Codes)
                    FakeKey(Dpy, Code, True, CurrentTime);
                for (auto It = Codes.rbegin(); It != Codes.rend(); ++It)
                    FakeKey(Dpy, *It, False, CurrentTime);
                XSync(Dpy, False);
                KeySent = NowNs();
            }
        } else if (KeySent >= 0 && KeyPicture < 0 &&
                   AreaIs(Dpy, Root, AX, AY, AW, AH, KeyColor, Tol)) {
            KeyPicture = NowNs();
        }
        const long Ms = static_cast<long>((NowNs() - Launch) / 1000000);
        if (WakeFrom >= 0 && SwAll0 < 0 && Ms >= WakeFrom)
            Switches(Child, SwAll0, SwMain0, SwBy0);
        if (WakeTo >= 0 && SwAll1 < 0 && Ms >= WakeTo)
            Switches(Child, SwAll1, SwMain1, SwBy1);
        if (FirstFrame >= 0 && Ms >= ObserveMs && (WakeTo < 0 || SwAll1 >= 0) &&
            (!Acting || KeyPicture >= 0))
            break;
        int ChildStatus = 0;
        if (::waitpid(Child, &ChildStatus, WNOHANG) == Child) {
            Exited = true;
            break;
        }
        const bool Watching = FirstFrame < 0 || (KeySent >= 0 && KeyPicture < 0);
        SleepNs(Watching ? 1000000 : 5000000);
    }
    if (!Exited) {
        ::kill(Child, SIGKILL);
        ::waitpid(Child, nullptr, 0);
    }
    std::printf("launch_ns=%lld first_frame_ms=%.1f", static_cast<long long>(Launch),
                FirstFrame < 0 ? -1.0 : double(FirstFrame - Launch) / 1e6);
    if (ObserveMs > 0)
        std::printf(" last_resize_ms=%.1f size=%dx%d",
                    LastResize < 0 ? -1.0 : double(LastResize - Launch) / 1e6, LastW, LastH);
    if (Acting)
        std::printf(" key_to_picture_ms=%.1f",
                    KeyPicture < 0 ? -1.0 : double(KeyPicture - KeySent) / 1e6);
    if (WakeFrom >= 0 && SwAll1 >= 0 && WakeTo > WakeFrom) {
        const double S = double(WakeTo - WakeFrom) / 1000.0;
        std::printf(" wakeups_per_s=%.1f main_wakeups_per_s=%.1f", double(SwAll1 - SwAll0) / S,
                    double(SwMain1 - SwMain0) / S);
        // Per thread name; a thread that began or ended between the two
        // counts shows what it did while it was there.
        std::printf(" wakeups_by_thread=");
        const char *Sep = "";
        for (const auto &[Name, N] : SwBy1) {
            const auto Before = SwBy0.find(Name);
            std::printf("%s%s:%.1f", Sep, Name.c_str(),
                        double(N - (Before == SwBy0.end() ? 0 : Before->second)) / S);
            Sep = ",";
        }
    }
    std::printf("\n");
    XCloseDisplay(Dpy);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return FirstFrame < 0 || (Acting && KeyPicture < 0) ? 1 : 0;
}
