// SPDX-License-Identifier: GPL-2.0-or-later
// Status answers of the player and the change events they fire.
#include "component/mplayer.h"

#include "player/numbers.h"
#include "player/playerargs.h"

#include "platform/tickcount.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {
int ClampToInt(std::int64_t V) {
    return static_cast<int>(std::clamp<std::int64_t>(V, INT32_MIN, INT32_MAX));
}

} // namespace

bool TMPlayer::AnswerValue(const std::string &Line, const char *Prefix, std::string &Value) const {
    const std::size_t N = std::strlen(Prefix);
    if (Line.size() < N)
        return false;
    for (std::size_t I = 0; I < N; ++I) {
        char C = Line[I];
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
        if (C != Prefix[I])
            return false;
    }
    const std::size_t Eq = Line.find('=', N);
    if (Eq == std::string::npos)
        return false;
    Value = TrimText(Line.substr(Eq + 1));
    return !Value.empty();
}

bool TMPlayer::ParseNumberAnswer(const std::string &Line, const char *Prefix, double &Value) const {
    std::string Text;
    return AnswerValue(Line, Prefix, Text) && ArgToFloat(Text, '.', Value);
}

bool TMPlayer::ParseTimePosition(const std::string &Line) {
    double V;
    if (!ParseNumberAnswer(Line, "ANS_TIME_POSITION", V))
        return false;
    if (FRun)
        FRun->NoteTimeAnswered();
    if (V > 0.0 && FRun)
        FRun->NotePositionMoved();
    // The player was there when its answer arrived, which may have been a
    // while before this dispatch: the position runs on from that moment.
    FTimePosTick =
        FLineArrived != 0 ? FLineArrived : std::max<std::uint32_t>(platform::GetTickCount(), 1);
    DoChangeTimePos(V);
    NoteTimeAnswer(V);
    return true;
}

bool TMPlayer::ParsePercentPosition(const std::string &Line) {
    double V;
    if (!ParseNumberAnswer(Line, "ANS_PERCENT_POSITION", V))
        return false;
    DoChangePercent(V);
    return true;
}

bool TMPlayer::ParseMute(const std::string &Line) {
    std::string V;
    if (!AnswerValue(Line, "ANS_MUTE", V))
        return false;
    std::transform(V.begin(), V.end(), V.begin(),
                   [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; });
    DoChangeMute(V != "NO");
    return true;
}

bool TMPlayer::ParseSpeed(const std::string &Line) {
    double V;
    if (!ParseNumberAnswer(Line, "ANS_SPEED", V))
        return false;
    DoChangeSpeed(V);
    return true;
}

bool TMPlayer::ParseFrameDropping(const std::string &Line) {
    std::string V;
    if (!AnswerValue(Line, "ANS_FRAMEDROPPING", V) || V.size() != 1)
        return false;
    // The stored code: 0 = dropping (the start-up mode), 1 = hard, 2 = none.
    switch (V[0]) {
    case '0':
        DoChangeFrameDrop(2);
        return true;
    case '1':
        DoChangeFrameDrop(0);
        return true;
    case '2':
        DoChangeFrameDrop(1);
        return true;
    default:
        return false;
    }
}

bool TMPlayer::ParseVolume(const std::string &Line) {
    double V;
    if (!ParseNumberAnswer(Line, "ANS_VOLUME", V))
        return false;
    if (!FBook.TakeVolumeAsked()) {
        DoChangeVolume(V);
        return true;
    }
    // The answer to the start's own question: nobody changed the volume, so
    // nothing shows on the picture.
    const int Level = std::exchange(FOsdLevel, 0);
    struct TRestore {
        int &Field;
        int Value;
        ~TRestore() { Field = Value; }
    } Restore{FOsdLevel, Level};
    DoChangeVolume(V);
    return true;
}

bool TMPlayer::ParseStartingPlayback(const std::string &Line) {
    static const char Prefix[] = "STARTING PLAYBACK";
    if (Line.size() < 17)
        return false;
    for (std::size_t I = 0; I < 17; ++I) {
        char C = Line[I];
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 32);
        if (C != Prefix[I])
            return false;
    }
    if (FRun)
        FRun->NoteStartedPlay();
    // From here on the run's volume is the player's own, not the start
    // value: the track bar and the desktop show what is heard. A paused
    // player stays paused; without sound there is no volume to ask for.
    if (HaveAudio() && FAudioOut != maoNoSound && CanWrite() && !RunEnding()) {
        SendCommand(FPaused ? "pausing_keep_force get_property volume" : "get_property volume");
        FBook.NoteVolumeAsked();
    }
    if (CanWrite() && !RunEnding())
        QueryTracks();
    ApplyFileTags();
    // The spare for the next open starts once this run plays.
    if (FSparePlayer && !FSpare)
        FSpareTimer->start(SpareStartMs);
    DoStartPlay();
    return true;
}

bool TMPlayer::ParseAudioDelay(const std::string &Line) {
    double V;
    if (!ParseNumberAnswer(Line, "ANS_AUDIO_DELAY", V))
        return false;
    DoChangeAudioDelay(V);
    return true;
}

bool TMPlayer::ParseFailedOpen(const std::string &Line) {
    // The player says the same words about its devices and libraries at
    // start-up ("Failed to open LIRC support.", "Failed to open VDPAU
    // backend ..."). Only its line about the medium itself ends the run's
    // output: "Failed to open <medium>.", naming the medium as it was
    // passed, and only before the player has printed any of its tags or
    // names (after that, the line is one of theirs).
    if (StartedPlay() || FBook.TagsSeen())
        return false;
    const auto Args = SplitCommandLine(FMediaAddr);
    if (Args.empty() || Args.back().empty() || Line != "Failed to open " + Args.back() + ".")
        return false;
    DoFailedOpen();
    // A player handed its medium does not end with it.
    CheckIdle();
    return true;
}

double TMPlayer::MediaLength() const {
    if (!Active())
        return 0.0;
    double V = 0.0;
    return ArgToFloat(FProps->ValueOf(PropLength), '.', V) ? V : 0.0;
}

// ---------------------------------------------------------------------------
// Slots

void TMPlayer::OsdEcho(const char *Command, double Value) {
    // A player that has just ended gets no echo; that is no error.
    if (FOsdLevel > 0 && CanWrite())
        SendCommand(Command + FloatToArg('.', Value));
}

void TMPlayer::DoChangeAudioDelay(double Value) {
    FAudioDelay = Value;
    OsdEcho("osd_show_property_text AudioDelay:", FAudioDelay);
    if (FOnChangeAudioDelay)
        FOnChangeAudioDelay(this);
}

void TMPlayer::DoFailedOpen() {
    FBook.NoteFailedOpen();
    if (FOnFailedOpen)
        FOnFailedOpen(this);
}

void TMPlayer::DoChangeFrameDrop(std::uint8_t Value) {
    FFrameDrop = Value;
    if (FOnChangeFrameDrop)
        FOnChangeFrameDrop(this);
}

void TMPlayer::DoChangeMute(bool Value) {
    FMute = Value;
}

void TMPlayer::DoChangePercent(double Value) {
    FPercentPos = ClampToInt(RoundHalfEven(Value));
    try {
        DoProgress();
    } catch (...) {
        // A faulty progress handler must not stop the dispatch.
    }
}

void TMPlayer::DoProgress() {
    if (FOnProgress)
        FOnProgress(this);
}

void TMPlayer::DoChangeSpeed(double Value) {
    // The way so far went at the old speed; from here on at the new one.
    if (FTimePosTick != 0 && !FPaused && Active()) {
        FTimePos = TimePos();
        FTimePosTick = std::max<std::uint32_t>(platform::GetTickCount(), 1);
    }
    FSpeed = Value;
    FSpeedChanged = Value != 1.0;
    if (FOnChangeSpeed)
        FOnChangeSpeed(this);
}

void TMPlayer::DoChangeTracks() {
    if (FOnChangeTracks)
        FOnChangeTracks(this);
}

void TMPlayer::DoStartPlay() {
    if (FOnStartPlay)
        FOnStartPlay(this);
}

void TMPlayer::DoChangeTimePos(double Value) {
    FTimePos = Value;
    const double L = MediaLength();
    const int P = L == 0.0 ? 0
                           : ClampToInt(RoundHalfEven(static_cast<long double>(Value) * 100.0L /
                                                      static_cast<long double>(L)));
    if (P == FPercentPos)
        return;
    FPercentPos = P;
    try {
        DoProgress();
    } catch (...) {
        // A faulty progress handler must not stop the dispatch.
    }
}

void TMPlayer::DoChangeVolume(double Value) {
    FVolume = Value;
    OsdEcho("osd_show_property_text volume:", FVolume);
    if (FOnChangeVolume)
        FOnChangeVolume(this);
}
