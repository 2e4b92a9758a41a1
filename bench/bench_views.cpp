// SPDX-License-Identifier: GPL-2.0-or-later
// The player's tool windows while output pours in (Google Benchmark): lines
// go through the component's DoLine in slices of at most 100 ms, as the
// poll dispatches them, with the event loop turning between slices; the
// window catches up and is painted at the end. Each figure is the whole
// time until the shown window is up to date; the "stall_ms" counter is the
// longest time the event loop did not turn (a slice, or the handling of
// events between two slices, painting included); "turn_ms" is the longest
// handling of events alone, what the windows cost on top of the dispatch
// (a slice ends after 100 ms, checked every 32 lines).
//
//   log_flood/N       N lines (identify, video-output and noise lines in
//                     blocks of 1000), the log window shown
//   log_long_line_mb/N  a line of N MB without a break opportunity, the log
//                     window shown
//   chapters/open     3,000 chapters: 12,000 identify lines, the properties
//                     window shown (open:1) or hidden (open:0)
#include "bench/benchutil.h"
#include "component/mplayer.h"

#include "windows/logfrm.h"
#include "windows/propfrm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

class TViewPlayer : public TMPlayer {
public:
    using TMPlayer::DoLine;
};

struct TRun {
    double Seconds = 0;
    double StallMs = 0;
    double TurnMs = 0;
};

// Lines from Next (false: no more) through DoLine, sliced as the poll slices
// its dispatch; then the events until the windows are up to date, and one
// synchronous paint of each shown window.
TRun Dispatch(TViewPlayer &P, const std::function<bool(std::string &)> &Next) {
    TRun R;
    QElapsedTimer Whole;
    Whole.start();
    qint64 Stall = 0, Turns = 0;
    std::string Line;
    bool More = true;
    while (More) {
        QElapsedTimer Slice;
        Slice.start();
        unsigned Count = 0;
        while ((More = Next(Line))) {
            P.DoLine(Line);
            if ((++Count & 31u) == 0 && Slice.elapsed() >= 100)
                break;
        }
        Stall = std::max(Stall, Slice.nsecsElapsed());
        QElapsedTimer Turn;
        Turn.start();
        QCoreApplication::processEvents();
        Turns = std::max(Turns, Turn.nsecsElapsed());
    }
    for (int I = 0; I < 3; ++I) {
        QElapsedTimer Turn;
        Turn.start();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (P.LogVisible())
            P.LogForm()->repaint();
        if (P.PropVisible())
            P.PropForm()->repaint();
        Turns = std::max(Turns, Turn.nsecsElapsed());
    }
    R.Seconds = Whole.nsecsElapsed() / 1e9;
    R.StallMs = std::max(Stall, Turns) / 1e6;
    R.TurnMs = Turns / 1e6;
    return R;
}

void ShowWindow(QWidget *W) {
    W->show();
    (void)QTest::qWaitForWindowExposed(W);
    QCoreApplication::processEvents();
}

void Report(benchmark::State &State, const std::vector<TRun> &Runs) {
    double Stall = 0, Turn = 0;
    for (const TRun &R : Runs) {
        Stall = std::max(Stall, R.StallMs);
        Turn = std::max(Turn, R.TurnMs);
    }
    State.counters["stall_ms"] = Stall;
    State.counters["turn_ms"] = Turn;
}

void BM_LogFlood(benchmark::State &State) {
    const long Lines = State.range(0);
    const char *const Kinds[] = {"[lavf] stream 0: video (h264), -vid 0",
                                 "ID_VIDEO_ID=0",
                                 "VO: [x11] 640x360 => 640x360 Planar YV12 ",
                                 "Shared memory not supported",
                                 "ID_LENGTH=20.00",
                                 "do_connect: could not connect to socket"};
    std::vector<TRun> Runs;
    for (auto _ : State) {
        TViewPlayer P;
        P.PollTimer()->stop();
        P.SetDispatchOnArrival(false);
        P.SetLogVisible(true);
        ShowWindow(P.LogForm());
        long I = 0;
        const TRun R = Dispatch(P, [&](std::string &Line) {
            if (I >= Lines)
                return false;
            Line = Kinds[(I++ / 1000) % 6];
            return true;
        });
        State.SetIterationTime(R.Seconds);
        Runs.push_back(R);
        if (P.LogForm()->LineCount() != Lines) {
            State.SkipWithError("the log lost lines");
            break;
        }
    }
    Report(State, Runs);
    State.SetItemsProcessed(State.iterations() * Lines);
}
BENCHMARK(BM_LogFlood)
    ->Name("log_flood")
    ->Arg(1'000'000)
    ->Arg(2'000'000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_LogLongLine(benchmark::State &State) {
    const std::size_t Bytes = std::size_t(State.range(0)) << 20;
    const std::string Long(Bytes, 'x');
    std::vector<TRun> Runs;
    for (auto _ : State) {
        TViewPlayer P;
        P.PollTimer()->stop();
        P.SetDispatchOnArrival(false);
        P.SetLogVisible(true);
        ShowWindow(P.LogForm());
        int I = 0;
        const TRun R = Dispatch(P, [&](std::string &Line) {
            if (I >= 3)
                return false;
            Line = I++ == 1 ? Long : "ID_VIDEO_ID=0";
            return true;
        });
        State.SetIterationTime(R.Seconds);
        Runs.push_back(R);
        if (P.LogForm()->Text().size() != qsizetype(Bytes + 28)) {
            State.SkipWithError("the log lost text");
            break;
        }
    }
    Report(State, Runs);
}
BENCHMARK(BM_LogLongLine)
    ->Name("log_long_line_mb")
    ->Arg(1)
    ->Arg(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Chapters(benchmark::State &State) {
    const bool Open = State.range(0) != 0;
    const int Chapters = 3000;
    std::vector<std::string> Lines;
    Lines.push_back("ID_VIDEO_ID=0");
    Lines.push_back("ID_AUDIO_ID=0");
    Lines.push_back("ID_CHAPTERS=" + std::to_string(Chapters));
    for (int C = 0; C < Chapters; ++C) {
        const std::string N = std::to_string(C);
        Lines.push_back("ID_CHAPTER_ID=" + N);
        Lines.push_back("ID_CHAPTER_" + N + "_START=" + std::to_string(C * 60000));
        Lines.push_back("ID_CHAPTER_" + N + "_END=" + std::to_string(C * 60000 + 59999));
        Lines.push_back("ID_CHAPTER_" + N + "_NAME=Chapter " + N);
    }
    Lines.push_back("VO: [x11] 640x360 => 640x360 Planar YV12 ");
    std::vector<TRun> Runs;
    for (auto _ : State) {
        TViewPlayer P;
        P.PollTimer()->stop();
        P.SetDispatchOnArrival(false);
        if (Open) {
            P.SetPropVisible(true);
            ShowWindow(P.PropForm());
        }
        std::size_t I = 0;
        const TRun R = Dispatch(P, [&](std::string &Line) {
            if (I >= Lines.size())
                return false;
            Line = Lines[I++];
            return true;
        });
        State.SetIterationTime(R.Seconds);
        Runs.push_back(R);
        if (P.MediaProps()->Count() != 6 + 3 * Chapters ||
            (Open && P.PropForm()->RowCount() != P.MediaProps()->Count())) {
            State.SkipWithError("the window does not mirror the list");
            break;
        }
    }
    Report(State, Runs);
    State.SetItemsProcessed(State.iterations() * std::int64_t(Lines.size()));
}
BENCHMARK(BM_Chapters)
    ->Name("chapters")
    ->ArgName("open")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return bench::RunWidgetBenchmarks(argc, argv);
}
