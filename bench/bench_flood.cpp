// SPDX-License-Identifier: GPL-2.0-or-later
// A flood of output through the component, end to end: the fake player
// prints a realistic mix of lines as fast as it can; the component reads,
// dispatches, logs and offers every line to the property list.
//
// Two ways of driving the dispatch:
//   drain  the poll timer and the dispatch on arrival are stopped and
//          DispatchLines() runs in a loop from the start, so the time
//          from the first byte to the last dispatched line is the whole
//          pipeline's throughput: the child printing, the reader, the
//          dispatch, all at once.
//   poll   the real event loop with the component's own poll timer (PollMs),
//          started once the child's whole output is in the reader's buffer,
//          so that the time from the first dispatched line (the first tick)
//          to the last one is the dispatch alone, with the event-loop turns
//          between its slices, and not the poll period or the child's pace.
// Each run checks that the log window holds exactly the expected text.
//
// Usage: bench_flood [--lines N,N...] [--runs R] [--mode drain|poll] [--visible-log]
#include "component/mplayer.h"

#include "bench/benchutil.h"
#include "player/readerthread.h"
#include "windows/logfrm.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifndef FAKEPLAYER_PATH
#error FAKEPLAYER_PATH must name the fake player binary
#endif

namespace {

using bench::NowNs;

// The four kinds of line, 1000 of a kind at a time, in turn. Three of them
// are logged; the answers are not.
const char *const Noise[] = {"[lavf] stream 0: video (h264), -vid 0", "Shared memory not supported",
                             "[swscaler @ 0x55d0c8f1c2c0] No accelerated colorspace conversion",
                             "do_connect: could not connect to socket"};
const char *const Identify[] = {"ID_VIDEO_ID=0", "ID_AUDIO_ID=0", "ID_LENGTH=20.00",
                                "ID_VIDEO_FORMAT=H264"};
const char *const VideoOut = "VO: [x11] 640x360 => 640x360 Planar YV12 ";
const char *const Answers[] = {"ANS_TIME_POSITION=1.4", "ANS_TIME_POSITION=5.0",
                               "ANS_TIME_POSITION=10.2", "ANS_TIME_POSITION=19.9"};
constexpr long Block = 1000;

struct TFlood {
    std::string Script;
    std::vector<const char *> Logged; // one entry per block of logged lines
    long LoggedLines = 0;
    long AnswerLines = 0;
    std::size_t Bytes = 0; // the whole output
};

TFlood MakeFlood(long Lines) {
    TFlood F;
    const long Cycles = Lines / (4 * Block);
    for (long C = 0; C < Cycles; ++C) {
        const char *Kinds[] = {Noise[C % 4], Identify[C % 4], VideoOut};
        for (const char *K : Kinds) {
            F.Script += "flood " + std::to_string(Block) + " " + K + "\n";
            F.Logged.push_back(K);
            F.Bytes += (std::strlen(K) + 1) * Block;
        }
        F.Script += "flood " + std::to_string(Block) + " " + Answers[C % 4] + "\n";
        F.Bytes += (std::strlen(Answers[C % 4]) + 1) * Block;
    }
    F.LoggedLines = Cycles * 3 * Block;
    F.AnswerLines = Cycles * Block;
    return F;
}

class TFloodPlayer : public TMPlayer {
public:
    long Lines = 0;
    long Answers = 0;
    long Logged = 0;
    long WantLogged = 0;
    long WantAnswers = 0;
    std::int64_t FirstLineNs = 0;
    std::int64_t DoneNs = 0;
    double DoneCpu = 0;
    QEventLoop *Loop = nullptr;

    TFloodPlayer() {
        SetOnLogAdd([this](TMPlayer *) { ++Logged; });
    }
    bool Done() const { return Logged >= WantLogged && Answers >= WantAnswers; }

protected:
    void DoLine(const std::string &Line) override {
        if (Lines++ == 0)
            FirstLineNs = NowNs();
        TMPlayer::DoLine(Line);
        if (DoneNs == 0 && Done()) {
            DoneNs = NowNs();
            DoneCpu = bench::ThreadCpu();
            if (Loop)
                Loop->quit();
        }
    }
    void DoChangeTimePos(double Value) override {
        ++Answers;
        TMPlayer::DoChangeTimePos(Value);
    }
};

struct TResult {
    bool Ok = false;
    double Total = 0;    // from the start of the run (SetActive) to the last line
    double FromByte = 0; // from the first byte in the reader's buffer (drain only)
    double Dispatch = 0; // from the first dispatched line to the last
    double MainCpu = 0;  // main thread CPU to the last line (poll: from the first tick)
    double OtherCpu = 0; // the other threads of this process (the reader) in the run
    double ChildCpu = 0; // the fake player, printing
    double Memo = 0;     // visible log: from the first byte (drain) or tick (poll) to the
                         // memo showing every line
    std::string Problem;
};

void StopPlayer(TFloodPlayer &P) {
    if (!P.Active())
        return;
    P.SetActive(false);
    const std::int64_t Deadline = NowNs() + 5'000'000'000;
    while (P.Active() && NowNs() < Deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (P.Active())
        P.KillPlayer();
}

TResult RunOnce(const bench::TFakeDir &Dir, const TFlood &F, bool Drain, bool VisibleLog) {
    TResult R;
    TFloodPlayer P;
    P.WantLogged = F.LoggedLines;
    P.WantAnswers = F.AnswerLines;
    P.SetMPlayerPath(Dir.Path());
    P.SetMediaAddr("/tmp/clip.mp4");
    // Both ways start the poll themselves (drain: never).
    P.PollTimer()->stop();
    P.SetDispatchOnArrival(false);
    if (VisibleLog)
        P.SetLogVisible(true);
    Dir.ClearRecords();

    // The log must end up as the three lines of the command line, then
    // every logged line of the flood, in order, exactly once.
    std::string Expected = "command line:\n" + P.ComposeCommandLine() + "\n";
    Expected.reserve(Expected.size() + F.Bytes);
    for (const char *K : F.Logged)
        for (long I = 0; I < Block; ++I) {
            Expected += '\n';
            Expected += K;
        }

    const double Cpu0 = bench::ThreadCpu();
    double MainStart = Cpu0; // main-thread CPU counted from here
    const double Proc0 = bench::ProcessCpu();
    const double Child0 = bench::ChildrenCpu();
    const std::int64_t Start = NowNs();
    P.SetActive(true);
    const std::int64_t Deadline = Start + 120'000'000'000;
    std::int64_t FirstByte = 0;
    if (Drain) {
        while (!P.Done() && NowNs() < Deadline) {
            if (FirstByte == 0 && P.Reader() && P.Reader()->BufferedBytes() > 0)
                FirstByte = NowNs();
            const long Before = P.Lines;
            P.DispatchLines();
            QCoreApplication::processEvents();
            if (P.Lines == Before)
                QThread::usleep(100); // wait for output as the event loop would
        }
    } else {
        // The reader stops taking output while 4 MB of lines wait, so the
        // whole flood is never buffered at once: start the timer once the
        // buffer holds everything or has stopped growing.
        std::size_t Last = 0;
        std::int64_t Steady = NowNs();
        while (NowNs() < Deadline) {
            const std::size_t Now = P.Reader() ? P.Reader()->BufferedBytes() : 0;
            if (Now >= F.Bytes)
                break;
            if (Now != Last || Now == 0) {
                Last = Now;
                Steady = NowNs();
            } else if (NowNs() - Steady > 100'000'000) {
                break;
            }
            QThread::msleep(2);
            QCoreApplication::processEvents();
        }
        MainStart = bench::ThreadCpu();
        P.PollTimer()->start();
        P.SetDispatchOnArrival(true);
        QEventLoop Loop;
        P.Loop = &Loop;
        QTimer Guard;
        Guard.setSingleShot(true);
        QObject::connect(&Guard, &QTimer::timeout, &Loop, &QEventLoop::quit);
        Guard.start(120'000);
        Loop.exec();
        P.Loop = nullptr;
    }
    const double Main1 = bench::ThreadCpu();
    const double Proc1 = bench::ProcessCpu();
    if (!P.Done()) {
        R.Problem = "timed out: " + std::to_string(P.Logged) + " of " +
                    std::to_string(F.LoggedLines) + " logged, " + std::to_string(P.Answers) +
                    " of " + std::to_string(F.AnswerLines) + " answers";
        StopPlayer(P);
        return R;
    }
    R.Total = bench::Seconds(P.DoneNs - Start);
    R.FromByte = FirstByte ? bench::Seconds(P.DoneNs - FirstByte) : 0;
    R.Dispatch = bench::Seconds(P.DoneNs - P.FirstLineNs);
    R.MainCpu = P.DoneCpu - MainStart;
    R.OtherCpu = (Proc1 - Proc0) - (Main1 - Cpu0);

    // Nothing has been dispatched since the last line of the flood.
    TfrmLog *Log = P.LogForm();
    const QString Text = Log->Text();
    if (Log->LineCount() != 3 + F.LoggedLines)
        R.Problem = "the log has " + std::to_string(Log->LineCount()) + " lines, not " +
                    std::to_string(3 + F.LoggedLines);
    else if (Text != QString::fromStdString(Expected))
        R.Problem = "the log text differs from the expected text";
    if (VisibleLog) {
        // The memo is a view that catches up once per event-loop turn.
        TLogView *Memo = Log->mm;
        while (Memo->LineCount() < std::size_t(Log->LineCount()) && NowNs() < Deadline)
            QCoreApplication::processEvents();
        Memo->repaint();
        R.Memo = bench::Seconds(NowNs() - (Drain ? FirstByte : P.FirstLineNs));
        if (R.Problem.empty() && Memo->toPlainText() != Text)
            R.Problem = "the visible memo differs from the log";
    }
    StopPlayer(P);
    R.ChildCpu = bench::ChildrenCpu() - Child0;
    R.Ok = R.Problem.empty();
    return R;
}

std::vector<long> ParseList(const char *S) {
    std::vector<long> V;
    for (const char *P = S; *P;) {
        char *End = nullptr;
        V.push_back(std::strtol(P, &End, 10));
        P = *End == ',' ? End + 1 : End;
        if (End == P && *P)
            break;
    }
    return V;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<long> Sizes = {1'000'000, 2'000'000};
    int Runs = 3;
    bool VisibleLog = false;
    std::vector<bool> Modes = {true, false}; // drain, poll
    for (int I = 1; I < argc; ++I) {
        if (!std::strcmp(argv[I], "--lines") && I + 1 < argc)
            Sizes = ParseList(argv[++I]);
        else if (!std::strcmp(argv[I], "--runs") && I + 1 < argc)
            Runs = std::max(1, std::atoi(argv[++I]));
        else if (!std::strcmp(argv[I], "--mode") && I + 1 < argc) {
            const std::string Mode = argv[++I];
            Modes = Mode == "drain"  ? std::vector<bool>{true}
                    : Mode == "poll" ? std::vector<bool>{false}
                                     : std::vector<bool>{true, false};
        } else if (!std::strcmp(argv[I], "--visible-log"))
            VisibleLog = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--lines N,N...] [--runs R] [--mode drain|poll] "
                         "[--visible-log]\n",
                         argv[0]);
            return 2;
        }
    }
    bench::DefaultPlatform("offscreen");
    int QtArgc = 1;
    QApplication App(QtArgc, argv);
    bench::TFakeDir Dir(QStringLiteral(FAKEPLAYER_PATH));
    if (!Dir.Valid()) {
        std::fprintf(stderr, "cannot set up the fake player from %s\n", FAKEPLAYER_PATH);
        return 1;
    }

    bool AllOk = true;
    std::map<std::pair<long, bool>, double> Figure; // (lines, drain) -> seconds
    std::printf("flood: %d run(s) each, median, after a warm-up run; log window %s\n", Runs,
                VisibleLog ? "visible" : "hidden (as at start)");
    // One unmeasured run of the largest flood first: the heap has grown and
    // the code is loaded, so the sizes compare on equal terms.
    if (!Sizes.empty()) {
        const TFlood F = MakeFlood(*std::max_element(Sizes.begin(), Sizes.end()));
        Dir.SetScript(F.Script);
        for (const bool Drain : Modes)
            RunOnce(Dir, F, Drain, VisibleLog);
    }
    for (const long N : Sizes) {
        const TFlood F = MakeFlood(N);
        Dir.SetScript(F.Script);
        for (const bool Drain : Modes) {
            std::vector<double> Total, FromByte, Dispatch, Cpu, Other, Child, Memo;
            for (int Run = 0; Run < Runs; ++Run) {
                const TResult R = RunOnce(Dir, F, Drain, VisibleLog);
                if (!R.Ok) {
                    std::printf("  %ld lines, %s: FAILED: %s\n", N, Drain ? "drain" : "poll",
                                R.Problem.c_str());
                    AllOk = false;
                    break;
                }
                Total.push_back(R.Total);
                FromByte.push_back(R.FromByte);
                Dispatch.push_back(R.Dispatch);
                Cpu.push_back(R.MainCpu);
                Other.push_back(R.OtherCpu);
                Child.push_back(R.ChildCpu);
                Memo.push_back(R.Memo);
            }
            if (Total.empty())
                continue;
            const double Key = Drain ? bench::Median(FromByte) : bench::Median(Dispatch);
            if (Drain) {
                std::printf("  %7ld lines  drain: first byte -> last line %.3f s  (%.2f M lines/s;"
                            " runs %s), start -> last %.3f s, main-thread CPU %.3f s\n",
                            N, Key, static_cast<double>(N) / Key / 1e6,
                            bench::Join(FromByte, 3).c_str(), bench::Median(Total),
                            bench::Median(Cpu));
            } else {
                std::printf("  %7ld lines  poll:  first tick -> last line %.3f s  (%.2f M lines/s; "
                            "runs %s), all output buffered first; main-thread CPU %.3f s\n",
                            N, Key, static_cast<double>(N) / Key / 1e6,
                            bench::Join(Dispatch, 3).c_str(), bench::Median(Cpu));
            }
            std::printf("  %7ld lines  %s:  CPU of the reader thread %.3f s, of the fake player "
                        "%.3f s\n",
                        N, Drain ? "drain" : "poll ", bench::Median(Other), bench::Median(Child));
            if (VisibleLog)
                std::printf("  %7ld lines  %s:  %s -> the visible memo shows every line %.3f s\n",
                            N, Drain ? "drain" : "poll ", Drain ? "first byte" : "first tick",
                            bench::Median(Memo));
            Figure[{N, Drain}] = Key;
        }
        std::printf("  %7ld lines  log window text: %s (%ld logged lines, %ld answers)\n", N,
                    AllOk ? "identical to the expected text" : "NOT CHECKED / WRONG", F.LoggedLines,
                    F.AnswerLines);
    }
    const auto Verdict = [](bool Met) { return Met ? "met" : "MISSED"; };
    for (const bool Drain : Modes) {
        const double One = Figure[{1'000'000, Drain}], Two = Figure[{2'000'000, Drain}];
        if (One <= 0 || Two <= 0)
            continue;
        std::printf("goal %s: 1M lines %.3f s (<= 1 s: %s); 2M lines %.2f x 1M (<= 2.2: %s)\n",
                    Drain ? "drain, first byte -> last line" : "poll, first tick -> last line", One,
                    Verdict(One <= 1.0), Two / One, Verdict(Two <= 2.2 * One));
    }
    return AllOk ? 0 : 1;
}
