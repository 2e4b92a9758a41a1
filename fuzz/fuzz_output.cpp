// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the player's output on its way into the component.
//
// The input is a byte stream cut into reads. The reads go through the
// reader's framing (TProcessor::Append and ReadLine); every line goes through
// the component's dispatch (DoLine: the answer parsers, the log, the media
// property list, the failure-to-open rule) and, on its own, into a second
// media property list.
//
// Input layout: byte 0 gives K = byte % 16, the number of cut bytes that
// follow it; cut byte c means a read of c + 1 bytes, the cut bytes are used
// in turn. Everything after them is the stream. With K = 0 the whole stream
// arrives in one read.
//
// Checked besides the sanitizers: the lines taken out, each with its LF, are
// exactly the stream without its NUL bytes up to its last LF, and the rest
// stays buffered; the property lists hold trimmed, non-empty values, every
// trimmed name once, and a native video size within 16..4095 (unless an
// identify line set one itself).
#include "component/mplayer.h"

#include "platform/sysdirs.h"
#include "player/numbers.h"
#include "player/readerthread.h"
#include "ui/errorreport.h"
#include "windows/logfrm.h"

#include <QApplication>
#include <QTimer>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// DoLine is the component's own entry for one line.
class TFuzzPlayer : public TMPlayer {
public:
    using TMPlayer::DoLine;
};

// The failing file of the seed output, so that its failure line is the
// medium's own.
const char *const MediaAddr = "/nonexistent/clip.avi";

// Both live until the process ends and are never destroyed at exit: by then
// Qt's own globals, set up after this file's, are gone already.
QApplication *App = nullptr;
TFuzzPlayer *Player = nullptr;

void Check(bool Ok, const char *What) {
    if (!Ok) {
        std::fprintf(stderr, "fuzz_output: check failed: %s\n", What);
        std::abort();
    }
}

void NewPlayer() {
    delete Player;
    Player = new TFuzzPlayer;
    Player->PollTimer()->stop();
    Player->SetDispatchOnArrival(false);
    Player->SetMediaAddr(MediaAddr);
}

void CheckSize(const TMediaPropList &List, const char *Name) {
    const int I = List.IndexOf(Name);
    if (I < 0)
        return;
    const std::string &V = List.Values(I);
    int N = 0;
    const auto R = std::from_chars(V.data(), V.data() + V.size(), N);
    Check(R.ec == std::errc() && R.ptr == V.data() + V.size(), "a video size is a number");
    Check(N >= 16 && N <= 4095, "a video size lies within 16..4095");
}

// SizesFromVideoOut: no identify line named a VIDEONATIVE_ property itself
// (an "ID_VIDEONATIVE_WIDTH=..." line stores whatever text it carries).
void CheckList(const TMediaPropList &List, bool SizesFromVideoOut) {
    for (int I = 0; I < List.Count(); ++I) {
        const std::string &Name = List.Names(I);
        const std::string &Value = List.Values(I);
        Check(!Value.empty() && Value == TrimText(Value), "values are trimmed and not empty");
        // A name that is not trimmed (from "ID_ X=1") is never found again by
        // IndexOf, which trims what it looks for; such lines add an entry
        // each time, as the list's rules have it.
        if (!Name.empty() && Name == TrimText(Name))
            Check(List.IndexOf(Name) == I, "every trimmed name is stored once");
    }
    if (!SizesFromVideoOut)
        return;
    CheckSize(List, "VIDEONATIVE_WIDTH");
    CheckSize(List, "VIDEONATIVE_HEIGHT");
}

} // namespace

// fontconfig, reached only through Qt's font database, keeps its caches until
// the process ends; so does libdbus, which Qt's platform integration opens.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    App = new QApplication(*argc, *argv);
    platform::SetWindowsDirectory("/nonexistent");
    // Nothing in the dispatch of an idle component may raise.
    ui::SetExceptionHandler([](const std::string &Message) {
        std::fprintf(stderr, "fuzz_output: error report: %s\n", Message.c_str());
        std::abort();
    });
    NewPlayer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    if (Size == 0)
        return 0;
    const std::size_t Cuts = Data[0] % 16;
    if (Size < 1 + Cuts)
        return 0;
    const char *Stream = reinterpret_cast<const char *>(Data + 1 + Cuts);
    const std::size_t StreamSize = Size - 1 - Cuts;

    std::string Expected; // the stream as the reader keeps it: NUL bytes dropped
    for (std::size_t I = 0; I < StreamSize; ++I)
        if (Stream[I] != '\0')
            Expected += Stream[I];

    TProcessor Reader(-1);
    TMediaPropList List;
    std::string Taken;
    std::string Line;
    bool SizesFromVideoOut = true;
    const auto TakeLines = [&] {
        while (Reader.ReadLine(Line)) {
            Taken += Line;
            Taken += '\n';
            if (TrimText(Line).compare(0, 15, "ID_VIDEONATIVE_") == 0)
                SizesFromVideoOut = false;
            Player->DoLine(Line);
            List.ParseLine(Line);
        }
    };
    std::size_t Pos = 0;
    for (std::size_t Next = 0; Pos < StreamSize; ++Next) {
        std::size_t Len = Cuts ? std::size_t(Data[1 + Next % Cuts]) + 1 : StreamSize;
        if (Len > StreamSize - Pos)
            Len = StreamSize - Pos;
        Reader.Append(Stream + Pos, Len);
        Pos += Len;
        TakeLines();
    }

    const std::size_t LastLf = Expected.rfind('\n');
    const std::size_t Framed = LastLf == std::string::npos ? 0 : LastLf + 1;
    Check(Taken.size() == Framed && Expected.compare(0, Framed, Taken) == 0,
          "the lines are the stream up to its last LF");
    Check(Reader.BufferedBytes() == Expected.size() - Framed, "the tail after the last LF stays");
    Check(!Reader.ReadLine(Line), "no line without its LF");
    CheckList(List, SizesFromVideoOut);
    CheckList(*Player->MediaProps(), SizesFromVideoOut);

    // The next input starts from a component as fresh as the end of a run
    // leaves it; only a failure to open needs a new one (a new run clears it).
    if (Player->FailedOpen())
        NewPlayer();
    Player->MediaProps()->Clear();
    // The log affects nothing else; emptied now and then, not every time, as
    // each clear gives up its megabyte of room.
    if (Player->LogForm()->LineCount() > 100000)
        Player->LogForm()->DoClearClick();
    return 0;
}
