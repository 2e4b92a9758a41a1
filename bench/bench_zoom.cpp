// SPDX-License-Identifier: GPL-2.0-or-later
// What the player's software scaling costs on the x11 output (Google
// Benchmark, on a real X display): a 640x360 clip played to its end by
// /usr/bin/mplayer drawing with -wid into a native window, at the clip's own
// size or at 1920x1080, with -zoom (as the launcher passes it for x11) or
// without. Without -zoom the x11 output draws the picture at its own size in
// the middle of the larger window; with it, the picture is scaled to fill the
// window. The rows with rgb=1 add "-sws 1" and "-vf-add format=bgr24", as the launcher
// does where x11 draws without shared memory (a display numbered 10 or more).
//
//   bench_zoom CLIP [Google Benchmark options]
//
// Each iteration is one play of the clip; its time is the wall time of the
// run. Counters: child_cpu_s, the player's CPU time (user + system, wait4)
// per play; core_pct, that CPU time as a share of one core over the run.
#include "bench/benchutil.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ClipPath;

double Cpu(const rusage &U) {
    return static_cast<double>(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
           static_cast<double>(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

bool WaitExposed(QWidget &W) {
    const std::int64_t Deadline = bench::NowNs() + 10'000'000'000;
    while (bench::NowNs() < Deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (W.windowHandle() && W.windowHandle()->isExposed())
            return true;
    }
    return false;
}

// Plays the clip into Window; false when the player did not run to its end.
bool Play(unsigned long long Window, bool Zoom, bool Rgb, double &ChildCpu, double &Wall) {
    std::vector<std::string> Args = {"/usr/bin/mplayer",
                                     "-quiet",
                                     "-vo",
                                     "x11",
                                     "-nosound",
                                     "-wid",
                                     std::to_string(Window),
                                     "-colorkey",
                                     "0x101010",
                                     "-nokeepaspect",
                                     "-framedrop",
                                     "-autosync",
                                     "100"};
    if (Zoom)
        Args.emplace_back("-zoom");
    if (Rgb) {
        Args.emplace_back("-sws");
        Args.emplace_back("1");
    }
    Args.push_back(ClipPath);
    if (Rgb) {
        Args.emplace_back("-vf-add");
        Args.emplace_back("format=bgr24");
    }
    std::vector<char *> Argv;
    for (auto &A : Args)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);
    const std::int64_t Start = bench::NowNs();
    const pid_t Child = ::fork();
    if (Child < 0)
        return false;
    if (Child == 0) {
        const int Null = ::open("/dev/null", O_RDWR);
        ::dup2(Null, 0);
        ::dup2(Null, 1);
        ::dup2(Null, 2);
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    rusage Usage{};
    int Status = 0;
    if (::wait4(Child, &Status, 0, &Usage) != Child)
        return false;
    Wall = bench::Seconds(bench::NowNs() - Start);
    ChildCpu = Cpu(Usage);
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

void BM_X11Play(benchmark::State &State) {
    const int W = static_cast<int>(State.range(0));
    const int H = static_cast<int>(State.range(1));
    const bool Zoom = State.range(2) != 0;
    const bool Rgb = State.range(3) != 0;
    QWidget Video;
    Video.setAttribute(Qt::WA_NativeWindow);
    Video.setWindowFlags(Qt::FramelessWindowHint);
    Video.setFixedSize(W, H);
    Video.move(0, 0);
    QPalette Pal = Video.palette();
    Pal.setColor(QPalette::Window, QColor(0x10, 0x10, 0x10));
    Video.setPalette(Pal);
    Video.setAutoFillBackground(true);
    Video.show();
    if (!WaitExposed(Video)) {
        State.SkipWithError("the window never became exposed");
        return;
    }
    const auto Id = static_cast<unsigned long long>(Video.winId());
    double TotalCpu = 0.0, TotalWall = 0.0;
    for (auto _ : State) {
        double ChildCpu = 0.0, Wall = 0.0;
        if (!Play(Id, Zoom, Rgb, ChildCpu, Wall)) {
            State.SkipWithError("mplayer did not play the clip to its end");
            return;
        }
        State.SetIterationTime(Wall);
        TotalCpu += ChildCpu;
        TotalWall += Wall;
        QCoreApplication::processEvents();
    }
    State.counters["child_cpu_s"] =
        benchmark::Counter(TotalCpu, benchmark::Counter::kAvgIterations);
    State.counters["core_pct"] = TotalWall > 0.0 ? 100.0 * TotalCpu / TotalWall : 0.0;
    State.SetLabel(std::to_string(W) + "x" + std::to_string(H) + (Zoom ? " -zoom" : "") +
                   (Rgb ? " -sws 1 format=bgr24" : ""));
}
BENCHMARK(BM_X11Play)
    ->ArgNames({"w", "h", "zoom", "rgb"})
    ->Args({640, 360, 0, 0})
    ->Args({640, 360, 1, 0})
    ->Args({1920, 1080, 0, 0})
    ->Args({1920, 1080, 1, 0})
    ->Args({640, 360, 1, 1})
    ->Args({1920, 1080, 1, 1})
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s CLIP [benchmark options]\n", argv[0]);
        return 2;
    }
    ClipPath = argv[1];
    // The clip is not an option of Google Benchmark's.
    std::vector<char *> Rest = {argv[0]};
    for (int I = 2; I < argc; ++I)
        Rest.push_back(argv[I]);
    int RestCount = static_cast<int>(Rest.size());
    Rest.push_back(nullptr);
    benchmark::Initialize(&RestCount, Rest.data());
    if (benchmark::ReportUnrecognizedArguments(RestCount, Rest.data()))
        return 1;
    bench::DefaultPlatform("xcb");
    QApplication App(RestCount, Rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
