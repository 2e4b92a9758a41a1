// SPDX-License-Identifier: GPL-2.0-or-later
// Playing cost: one clip played to its end, either by bare MPlayer drawing
// into a native 640x360 window, or by the component in a main window with a
// menu bar and a slider, the way the program's main window holds it.
//
//   bench_play bare CLIP [MPLAYER]
//       Shows a native 640x360 window and runs MPlayer (/usr/bin/mplayer) on
//       it with -wid and the options the component passes, as a child.
//       Reports the child's CPU time (wait4).
//   bench_play component CLIP PLAYER_DIR [--no-slider]
//       Plays CLIP through TMPlayer (PLAYER_DIR holds VideoPlayer.DLL).
//       Reports this process's CPU time from the start of the run to its end,
//       excluding the children, and the child's CPU time. --no-slider leaves
//       the slider still, to see what following the progress costs.
//   bench_play floor SECONDS
//       The least a Qt front end can spend on this clip: the same window with
//       no player and no child, and a 1 s timer that moves the slider as the
//       clip's progress moves it, for SECONDS ticks. Reports this process's
//       CPU time over the ticks.
//   bench_play idle
//       The component's main window with nothing playing, for the start-up
//       bench when the real program is not there.
//
// Output: one line "name key=value ..." on stdout.
#include "component/mplayer.h"

#include "bench/benchutil.h"
#include "player/playerargs.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What TMPlayer passes after the executable, up to the medium; the launcher
// turns "-ao win32" into this driver list.
std::vector<std::string> PlayerOptions(unsigned long long Wid) {
    return {"-quiet",    "-slave",   "-identify",          "-wid",       std::to_string(Wid),
            "-colorkey", "0x101010", "-nokeepaspect",      "-framedrop", "-autosync",
            "100",       "-ao",      "pulse,alsa,oss,null"};
}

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

int RunBare(const std::string &Clip, const std::string &Player) {
    QWidget Video;
    Video.setAttribute(Qt::WA_NativeWindow);
    Video.setFixedSize(640, 360);
    Video.setWindowTitle(QStringLiteral("bare mplayer"));
    QPalette Pal = Video.palette();
    Pal.setColor(QPalette::Window, QColor(0x10, 0x10, 0x10));
    Video.setPalette(Pal);
    Video.setAutoFillBackground(true);
    Video.show();
    if (!WaitExposed(Video)) {
        std::fprintf(stderr, "bare: the window never became exposed\n");
        return 1;
    }
    std::vector<std::string> Args = {Player};
    for (auto &A : PlayerOptions(static_cast<unsigned long long>(Video.winId())))
        Args.push_back(A);
    Args.push_back(Clip);
    std::vector<char *> Argv;
    for (auto &A : Args)
        Argv.push_back(A.data());
    Argv.push_back(nullptr);

    int In[2];
    if (::pipe2(In, O_CLOEXEC) != 0)
        return 1;
    const std::int64_t Start = bench::NowNs();
    const pid_t Child = ::fork();
    if (Child == 0) {
        // stdin stays an open pipe, as with the component; the output is
        // not read.
        ::dup2(In[0], 0);
        const int Null = ::open("/dev/null", O_WRONLY);
        ::dup2(Null, 1);
        ::dup2(Null, 2);
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    ::close(In[0]);
    rusage Usage{};
    int Status = 0;
    std::thread Waiter([&] {
        ::wait4(Child, &Status, 0, &Usage);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    QApplication::exec();
    Waiter.join();
    ::close(In[1]);
    const double Wall = bench::Seconds(bench::NowNs() - Start);
    std::printf("bare child_cpu=%.4f child_user=%.4f child_sys=%.4f wall=%.3f exit=%d\n",
                Cpu(Usage),
                static_cast<double>(Usage.ru_utime.tv_sec) + Usage.ru_utime.tv_usec / 1e6,
                static_cast<double>(Usage.ru_stime.tv_sec) + Usage.ru_stime.tv_usec / 1e6, Wall,
                WIFEXITED(Status) ? WEXITSTATUS(Status) : -1);
    return 0;
}

// A main window as the program has it: menu bar, the player filling a
// panel, a slider that follows the progress.
class TDriverWindow : public QMainWindow {
public:
    QWidget *Panel = nullptr;
    QSlider *Slider = nullptr;
    std::unique_ptr<TMPlayer> Player;

    explicit TDriverWindow(bool FollowProgress = true) {
        for (const char *Title : {"&File", "&Play", "&View", "&Settings", "&Help"}) {
            QMenu *M = menuBar()->addMenu(QString::fromLatin1(Title));
            for (int I = 0; I < 6; ++I)
                M->addAction(QStringLiteral("Item %1").arg(I));
        }
        auto *Central = new QWidget(this);
        auto *Layout = new QVBoxLayout(Central);
        Layout->setContentsMargins(0, 0, 0, 0);
        Layout->setSpacing(0);
        Panel = new QWidget(Central);
        Panel->setFixedSize(640, 360);
        Slider = new QSlider(Qt::Horizontal, Central);
        Slider->setRange(0, 99);
        Layout->addWidget(Panel);
        Layout->addWidget(Slider);
        setCentralWidget(Central);
        Player = std::make_unique<TMPlayer>();
        Player->setParent(Panel);
        Player->show();
        if (FollowProgress)
            Player->SetOnProgress([this](TMPlayer *P) { Slider->setValue(P->PercentPos()); });
    }
    ~TDriverWindow() override {
        if (Player && Player->Active())
            Player->KillPlayer();
    }
};

int RunComponent(const std::string &Clip, const std::string &PlayerDir, bool FollowProgress) {
    TDriverWindow W(FollowProgress);
    W.show();
    if (!WaitExposed(W)) {
        std::fprintf(stderr, "component: the window never became exposed\n");
        return 1;
    }
    W.Player->SetMPlayerPath(
        QFileInfo(QString::fromStdString(PlayerDir)).absoluteFilePath().toStdString());
    W.Player->SetMediaAddr(QuoteIfSpace(Clip));
    double SelfEnd = 0, ChildEnd = 0;
    std::int64_t End = 0;
    W.Player->SetOnPlayEnd([&](TMPlayer *) {
        SelfEnd = bench::ProcessCpu();
        ChildEnd = bench::ChildrenCpu();
        End = bench::NowNs();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
    const double SelfStartup = bench::ProcessCpu();
    const std::int64_t Start = bench::NowNs();
    try {
        W.Player->SetActive(true);
    } catch (const std::exception &E) {
        std::fprintf(stderr, "component: %s\n", E.what());
        return 1;
    }
    QApplication::exec();
    if (End == 0) {
        std::fprintf(stderr, "component: the run never ended\n");
        return 1;
    }
    std::printf("component self_cpu=%.4f child_cpu=%.4f startup_cpu=%.4f wall=%.3f "
                "panel=%dx%d run_mono=%.6f,%.6f\n",
                SelfEnd - SelfStartup, ChildEnd, SelfStartup, bench::Seconds(End - Start),
                W.Player->width(), W.Player->height(), bench::Seconds(Start), bench::Seconds(End));
    return 0;
}

int RunFloor(int Seconds) {
    TDriverWindow W(false);
    W.show();
    if (!WaitExposed(W)) {
        std::fprintf(stderr, "floor: the window never became exposed\n");
        return 1;
    }
    // No run: the player's own poll stays out of the figure.
    W.Player->PollTimer()->stop();
    W.Player->SetDispatchOnArrival(false);
    const double Start = bench::ProcessCpu();
    int Ticks = 0;
    QTimer Tick;
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        ++Ticks;
        W.Slider->setValue(Ticks * 100 / Seconds);
        if (Ticks >= Seconds)
            QCoreApplication::quit();
    });
    Tick.start(1000);
    QApplication::exec();
    std::printf("floor self_cpu=%.4f ticks=%d\n", bench::ProcessCpu() - Start, Ticks);
    return 0;
}

int RunIdle() {
    TDriverWindow W;
    W.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv) {
    const std::string Mode = argc > 1 ? argv[1] : "";
    bench::DefaultPlatform("xcb");
    QApplication App(argc, argv);
    if (Mode == "bare" && argc >= 3)
        return RunBare(argv[2], argc > 3 ? argv[3] : "/usr/bin/mplayer");
    if (Mode == "component" && argc >= 4)
        return RunComponent(argv[2], argv[3],
                            !(argc > 4 && std::strcmp(argv[4], "--no-slider") == 0));
    if (Mode == "floor" && argc >= 3)
        return RunFloor(std::max(1, std::atoi(argv[2])));
    if (Mode == "idle")
        return RunIdle();
    std::fprintf(stderr,
                 "usage: %s bare CLIP [MPLAYER] | component CLIP PLAYER_DIR [--no-slider] | "
                 "floor SECONDS | idle\n",
                 argv[0]);
    return 2;
}
