// SPDX-License-Identifier: GPL-2.0-or-later
// Latency against the fake player:
//   key -> command  from a key event reaching the main window (F3, go
//                   forward 1 second) to "seek +1.00" arriving on the
//                   fake's stdin (its stdin.log, written as each line is read);
//   drop -> child   from a file dropped on the main window to the child
//                   running (the fake's pid.txt, written at its start); the
//                   50 ms pause before a start is part of it.
// The same two through the component alone (Seek, SetActive), which is what
// is measured when the main window is not part of the build.
//
// Usage: bench_latency [--runs N]
#include "component/mplayer.h"

#include "bench/benchutil.h"
#include "platform/sysdirs.h"
#include "ui/errorreport.h"

#include "mainwindow/mainfrm.h"

#include <QApplication>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#ifndef FAKEPLAYER_PATH
#error FAKEPLAYER_PATH must name the fake player binary
#endif

namespace {

using bench::NowNs;

const char *const Script = "print ID_VIDEO_ID=0\n"
                           "print ID_AUDIO_ID=0\n"
                           "print ID_LENGTH=20.00\n"
                           "print VO: [x11] 640x360 => 640x360 Planar YV12 \n"
                           "print Starting playback...\n"
                           "time 1.4\n";

bool FileExists(const QString &File) {
    struct stat St {};
    return ::stat(File.toLocal8Bit().constData(), &St) == 0;
}

// Spins until the fake has started (its pid.txt exists); 0 on timeout.
std::int64_t WaitChild(const bench::TFakeDir &Dir) {
    const QString Pid = Dir.File(QStringLiteral("pid.txt"));
    const std::int64_t Deadline = NowNs() + 5'000'000'000;
    while (NowNs() < Deadline)
        if (FileExists(Pid))
            return NowNs();
    return 0;
}

// Spins until Line has arrived in the fake's stdin.log after byte From; 0 on
// timeout.
std::int64_t WaitCommand(const bench::TFakeDir &Dir, long long From, const std::string &Line) {
    const std::int64_t Deadline = NowNs() + 5'000'000'000;
    long long Seen = From;
    while (NowNs() < Deadline) {
        const long long Size = Dir.StdinLogSize();
        if (Size <= Seen)
            continue;
        const std::int64_t At = NowNs();
        Seen = Size;
        if (Dir.StdinLog().find(Line + "\n", static_cast<std::size_t>(From)) != std::string::npos)
            return At;
    }
    return 0;
}

void Pump(int Ms) {
    QEventLoop Loop;
    QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
    Loop.exec();
}

void StopAndWait(TMPlayer &P) {
    if (P.Active())
        P.SetActive(false);
    const std::int64_t Deadline = NowNs() + 5'000'000'000;
    while (P.Active() && NowNs() < Deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (P.Active())
        P.KillPlayer();
}

bool WaitPlaying(TMPlayer &P) {
    const std::int64_t Deadline = NowNs() + 5'000'000'000;
    while (!P.HaveVideo() && NowNs() < Deadline) {
        P.DispatchLines();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    P.DispatchLines();
    return P.HaveVideo();
}

void Report(const char *What, const std::vector<double> &Ms, double Goal) {
    if (Ms.empty()) {
        std::printf("latency %s: NO FIGURE\n", What);
        return;
    }
    const double M = bench::Median(Ms);
    std::printf("latency %s: median %.3f ms (runs %s) goal <= %.0f ms %s\n", What, M,
                bench::Join(Ms, 3).c_str(), Goal, M <= Goal ? "met" : "MISSED");
}

// Records when the first key event of a press reaches a widget of Window.
class TKeyStamp : public QObject {
public:
    QWidget *Window = nullptr;
    std::int64_t At = 0;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override {
        if (At == 0 &&
            (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress)) {
            auto *W = qobject_cast<QWidget *>(Watched);
            if (W && W->window() == Window)
                At = NowNs();
        }
        return false;
    }
};

void ComponentLatency(const bench::TFakeDir &Dir, const std::string &Clip, int Runs) {
    QWidget Panel;
    Panel.resize(640, 360);
    TMPlayer P(&Panel);
    P.PollTimer()->stop();
    P.SetDispatchOnArrival(false);
    Panel.show();
    if (!QTest::qWaitForWindowExposed(&Panel))
        std::printf("note: the component's window was not exposed\n");
    P.SetMPlayerPath(Dir.Path());
    P.SetMediaAddr(Clip);
    std::vector<double> Start, Call, Seek;
    for (int Run = -1; Run < Runs; ++Run) {
        StopAndWait(P);
        Dir.ClearRecords();
        const std::int64_t T0 = NowNs();
        P.SetActive(true);
        const std::int64_t Returned = NowNs();
        const std::int64_t T1 = WaitChild(Dir);
        if (T1 && Run >= 0) {
            Start.push_back(static_cast<double>(T1 - T0) / 1e6);
            Call.push_back(static_cast<double>(Returned - T0) / 1e6);
        }
    }
    if (WaitPlaying(P)) {
        for (int Run = -2; Run < Runs; ++Run) {
            Pump(20);
            const long long From = std::max(0LL, Dir.StdinLogSize());
            const std::int64_t T0 = NowNs();
            P.Seek(false, 1.0);
            const std::int64_t T1 = WaitCommand(Dir, From, "seek +1.00");
            if (T1 && Run >= 0)
                Seek.push_back(static_cast<double>(T1 - T0) / 1e6);
        }
    }
    StopAndWait(P);
    Report("component Seek() -> command at the child", Seek, 5);
    Report("component SetActive(true) -> child running", Start, 100);
    std::printf("  of which SetActive(true) itself (50 ms pause, spawn): median %.3f ms\n",
                bench::Median(Call));
}

void MainWindowLatency(const bench::TFakeDir &Dir, const std::string &Clip, int Runs) {
    platform::SetExecutableDir(Dir.Path());
    TfrmMain F;
    platform::SetExecutableDir(std::string());
    F.Player()->PollTimer()->stop();
    F.Player()->SetDispatchOnArrival(false);
    F.show();
    F.activateWindow();
    if (!QTest::qWaitForWindowActive(&F))
        std::printf("note: the main window did not become active; keys may not reach it\n");
    QMimeData Mime;
    Mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Clip))});
    const QPointF Centre(F.width() / 2.0, F.height() / 2.0);

    std::vector<double> Drop, Key;
    for (int Run = -1; Run < Runs; ++Run) {
        StopAndWait(*F.Player());
        Pump(20);
        Dir.ClearRecords();
        // The drag enters first; the drop is what the clock times.
        QDragEnterEvent Enter(Centre.toPoint(), Qt::CopyAction, &Mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&F, &Enter);
        QDropEvent Event(Centre, Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
        const std::int64_t T0 = NowNs();
        QApplication::sendEvent(&F, &Event);
        // The drop opens once its handler has returned.
        QCoreApplication::processEvents();
        const std::int64_t T1 = WaitChild(Dir);
        if (T1 && Run >= 0)
            Drop.push_back(static_cast<double>(T1 - T0) / 1e6);
    }
    if (WaitPlaying(*F.Player())) {
        TKeyStamp Stamp;
        Stamp.Window = &F;
        qApp->installEventFilter(&Stamp);
        for (int Run = -2; Run < Runs; ++Run) {
            Pump(20); // the idle update runs as it would between two presses
            const long long From = std::max(0LL, Dir.StdinLogSize());
            Stamp.At = 0;
            const std::int64_t Before = NowNs();
            QTest::keyClick(&F, Qt::Key_F3);
            const std::int64_t T1 = WaitCommand(Dir, From, "seek +1.00");
            const std::int64_t T0 = Stamp.At ? Stamp.At : Before;
            if (T1 && Run >= 0)
                Key.push_back(static_cast<double>(T1 - T0) / 1e6);
        }
        qApp->removeEventFilter(&Stamp);
    }
    StopAndWait(*F.Player());
    Report("main window key F3 -> \"seek +1.00\" at the child", Key, 5);
    Report("main window drop -> child running", Drop, 100);
}

} // namespace

int main(int argc, char **argv) {
    int Runs = 21;
    for (int I = 1; I < argc; ++I) {
        if (!std::strcmp(argv[I], "--runs") && I + 1 < argc)
            Runs = std::max(1, std::atoi(argv[++I]));
        else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }
    bench::DefaultPlatform("xcb");
    int QtArgc = 1;
    QApplication App(QtArgc, argv);
    ui::SetExceptionHandler(
        [](const std::string &M) { std::fprintf(stderr, "error report: %s\n", M.c_str()); });
    bench::TFakeDir Dir(QStringLiteral(FAKEPLAYER_PATH));
    if (!Dir.Valid()) {
        std::fprintf(stderr, "cannot set up the fake player from %s\n", FAKEPLAYER_PATH);
        return 1;
    }
    Dir.SetScript(Script);
    const std::string Clip = Dir.File(QStringLiteral("clip.mp4")).toStdString();
    QFile(QString::fromStdString(Clip)).open(QIODevice::WriteOnly);

    MainWindowLatency(Dir, Clip, Runs);
    ComponentLatency(Dir, Clip, Runs);
    return 0;
}
