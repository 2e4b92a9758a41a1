// SPDX-License-Identifier: GPL-2.0-or-later
// Micro-benchmarks of the engine: the reader's buffer, the line dispatch, the
// media property list and the number texts.
#include "bench/benchutil.h"
#include "component/mplayer.h"

#include "player/numbers.h"
#include "player/readerthread.h"
#include "windows/logfrm.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Output of a playing child as it comes: answers, identify lines, a
// video-output line, start-up noise.
const std::vector<std::string> &MixedLines() {
    static const std::vector<std::string> Lines = {
        "ANS_TIME_POSITION=1.4",
        "[lavf] stream 0: video (h264), -vid 0",
        "ID_VIDEO_ID=0",
        "ANS_volume=50.000000",
        "[lavf] stream 1: audio (aac), -aid 0",
        "ID_AUDIO_ID=0",
        "ANS_TIME_POSITION=2.4",
        "VO: [x11] 640x360 => 640x360 Planar YV12 ",
        "ID_LENGTH=20.00",
        "ANS_mute=no",
        "Shared memory not supported",
        "ID_VIDEO_FORMAT=H264",
        "ANS_speed=1.000000",
        "Creating config file: /root/.mplayer/config",
        "ID_VIDEO_WIDTH=640",
        "ANS_TIME_POSITION=3.4",
        "do_connect: could not connect to socket",
        "ID_VIDEO_HEIGHT=360",
        "ANS_audio_delay=0.000000",
        "Failed to open LIRC support. You will not be able to use your remote control.",
    };
    return Lines;
}

std::string MixedText() {
    std::string Text;
    for (const auto &L : MixedLines())
        Text += L + '\n';
    return Text;
}

// The reader's buffer: the read loop's appends (at most 1024 bytes each),
// then the poll's ReadLine until nothing is left.
void BM_ReaderBuffer(benchmark::State &State) {
    std::string Block;
    while (Block.size() < 1u << 20)
        Block += MixedText();
    const auto Chunk = static_cast<std::size_t>(State.range(0));
    TProcessor Reader(-1);
    std::string Line;
    std::size_t Lines = 0;
    for (auto _ : State) {
        for (std::size_t I = 0; I < Block.size(); I += Chunk)
            Reader.Append(Block.data() + I, std::min(Chunk, Block.size() - I));
        while (Reader.ReadLine(Line))
            ++Lines;
        benchmark::DoNotOptimize(Line);
    }
    State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Block.size()));
    State.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(Lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReaderBuffer)->Arg(1024)->Arg(100)->Unit(benchmark::kMillisecond);

// One append and one taken line at a time, as a slowly printing child gives.
void BM_ReaderLineByLine(benchmark::State &State) {
    const auto &Lines = MixedLines();
    TProcessor Reader(-1);
    std::string Line;
    std::size_t I = 0, Bytes = 0;
    for (auto _ : State) {
        const std::string &L = Lines[I++ % Lines.size()];
        Reader.Append(L.data(), L.size());
        Reader.Append("\n", 1);
        Reader.ReadLine(Line);
        Bytes += L.size() + 1;
    }
    State.SetBytesProcessed(static_cast<int64_t>(Bytes));
}
BENCHMARK(BM_ReaderLineByLine);

class TBenchPlayer : public TMPlayer {
public:
    using TMPlayer::DoLine;
    TBenchPlayer() {
        PollTimer()->stop();
        SetDispatchOnArrival(false);
        // A medium is set, so the start-up line "Failed to open LIRC
        // support." is not taken for a medium that failed to open.
        SetMediaAddr("/tmp/clip.mp4");
    }
};

// The dispatch of a realistic mix: about half are answers, the rest go to
// the log window and the property list.
void BM_DoLine(benchmark::State &State) {
    TBenchPlayer Player;
    const auto &Lines = MixedLines();
    std::size_t I = 0, Since = 0;
    for (auto _ : State) {
        Player.DoLine(Lines[I]);
        benchmark::ClobberMemory();
        if (++I == Lines.size())
            I = 0;
        // Keep the log from growing without end over millions of runs.
        if (++Since == (1u << 20)) {
            State.PauseTiming();
            Player.LogForm()->DoClearClick();
            Since = 0;
            State.ResumeTiming();
        }
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
    if (Player.FailedOpen())
        State.SkipWithError("a line was taken for a failure to open");
}
BENCHMARK(BM_DoLine);

// The same, one kind of line at a time, to see where the cost is.
void BM_DoLineKind(benchmark::State &State) {
    static const char *const Kinds[] = {
        "ANS_TIME_POSITION=1.4", "ANS_volume=50.000000", "ID_VIDEO_ID=0",
        "VO: [x11] 640x360 => 640x360 Planar YV12 ", "[lavf] stream 0: video (h264), -vid 0"};
    const std::string Line = Kinds[State.range(0)];
    State.SetLabel(Line);
    TBenchPlayer Player;
    std::size_t Since = 0;
    for (auto _ : State) {
        Player.DoLine(Line);
        if (++Since == (1u << 20)) {
            State.PauseTiming();
            Player.LogForm()->DoClearClick();
            Since = 0;
            State.ResumeTiming();
        }
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_DoLineKind)->DenseRange(0, 4);

// A property list as one medium fills it: a few dozen identify values.
std::vector<std::pair<std::string, std::string>> Identify() {
    std::vector<std::pair<std::string, std::string>> P = {
        {"VIDEO_ID", "0"},
        {"AUDIO_ID", "0"},
        {"FILENAME", "/tmp/clip.mp4"},
        {"DEMUXER", "lavfpref"},
        {"VIDEO_FORMAT", "H264"},
        {"VIDEO_BITRATE", "0"},
        {"VIDEO_WIDTH", "640"},
        {"VIDEO_HEIGHT", "360"},
        {"VIDEO_FPS", "25.000"},
        {"VIDEO_ASPECT", "0.0000"},
        {"AUDIO_FORMAT", "MP4A"},
        {"AUDIO_BITRATE", "0"},
        {"AUDIO_RATE", "44100"},
        {"AUDIO_NCH", "1"},
        {"START_TIME", "0.00"},
        {"LENGTH", "20.00"},
        {"SEEKABLE", "1"},
        {"CHAPTERS", "0"},
        {"VIDEO_CODEC", "ffh264"},
        {"AUDIO_CODEC", "ffaac"},
        {"EXIT", "EOF"},
        {"CLIP_INFO_N", "1"},
        {"CLIP_INFO_NAME0", "encoder"},
        {"CLIP_INFO_VALUE0", "Lavf59.27.100"},
        {"AID_0_LANG", "und"},
        {"VID_0_NAME", "VideoHandler"},
        {"AID_0_NAME", "SoundHandler"},
        {"SID_0_LANG", "eng"},
        {"DVD_TITLES", "0"},
        {"VIDEO_DISCARD", "0"},
        {"AUDIO_DISCARD", "0"},
        {"VIDEONATIVE_WIDTH", "640"},
        {"VIDEONATIVE_HEIGHT", "360"},
    };
    return P;
}

void FillList(TMediaPropList &L) {
    for (const auto &[Name, Value] : Identify())
        L.SetValue(Name, Value);
}

void BM_PropSetValueUnchanged(benchmark::State &State) {
    TMediaPropList L;
    FillList(L);
    const auto P = Identify();
    std::size_t I = 0;
    for (auto _ : State) {
        L.SetValue(P[I].first, P[I].second);
        if (++I == P.size())
            I = 0;
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
    State.SetLabel(std::to_string(L.Count()) + " entries");
}
BENCHMARK(BM_PropSetValueUnchanged);

void BM_PropSetValueChanged(benchmark::State &State) {
    TMediaPropList L;
    int Notified = 0;
    L.SetOnChange([&Notified](void *, int) { ++Notified; });
    FillList(L);
    const std::string Values[] = {"19.96", "20.00"};
    std::size_t I = 0;
    for (auto _ : State)
        L.SetValue("LENGTH", Values[++I & 1]);
    benchmark::DoNotOptimize(Notified);
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_PropSetValueChanged);

void BM_PropIndexOf(benchmark::State &State) {
    TMediaPropList L;
    FillList(L);
    // First, middle and last entry, and a miss (the whole list is scanned).
    static const char *const Names[] = {"VIDEO_ID", "LENGTH", "VIDEONATIVE_HEIGHT", "NO_SUCH"};
    const std::string Name = Names[State.range(0)];
    State.SetLabel(Name);
    for (auto _ : State)
        benchmark::DoNotOptimize(L.IndexOf(Name));
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_PropIndexOf)->DenseRange(0, 3);

void BM_PropParseLine(benchmark::State &State) {
    TMediaPropList L;
    FillList(L);
    static const char *const Lines[] = {"ID_LENGTH=20.00",
                                        "VO: [x11] 640x360 => 640x360 Planar YV12 ",
                                        "[lavf] stream 0: video (h264), -vid 0"};
    const std::string Line = Lines[State.range(0)];
    State.SetLabel(Line);
    for (auto _ : State)
        benchmark::DoNotOptimize(L.ParseLine(Line));
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_PropParseLine)->DenseRange(0, 2);

void BM_PropFillAndClear(benchmark::State &State) {
    const auto P = Identify();
    for (auto _ : State) {
        TMediaPropList L;
        for (const auto &[Name, Value] : P)
            L.SetValue(Name, Value);
        benchmark::DoNotOptimize(L.Count());
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * P.size()));
}
BENCHMARK(BM_PropFillAndClear);

void BM_ArgToFloat(benchmark::State &State) {
    static const char *const Texts[] = {"1.4", "50.000000", " -0.375 ", "1e3", "abc", "1,5"};
    const std::string Text = Texts[State.range(0)];
    State.SetLabel(Text);
    double V = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(ArgToFloat(Text, '.', V));
        benchmark::DoNotOptimize(V);
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_ArgToFloat)->DenseRange(0, 5);

void BM_FloatToArg(benchmark::State &State) {
    static const double Values[] = {1.5, -10.0, 0.125, 123.456, 0.0};
    std::size_t I = 0;
    for (auto _ : State) {
        benchmark::DoNotOptimize(FloatToArg('.', Values[I]));
        if (++I == 5)
            I = 0;
    }
    State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}
BENCHMARK(BM_FloatToArg);

} // namespace

// The dispatch needs the component, hence a widget application; no
// display is wanted.
int main(int argc, char **argv) {
    return bench::RunWidgetBenchmarks(argc, argv);
}
