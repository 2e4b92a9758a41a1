// SPDX-License-Identifier: GPL-2.0-or-later
// Status answers of the player and the change events they fire.
#include "mplayer.h"

#include "numbers.h"
#include "playerargs.h"

#include "tickcount.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {
int ClampToInt(std::int64_t V) {
    return static_cast<int>(std::clamp<std::int64_t>(V, INT32_MIN, INT32_MAX));
}

// How many answers the player can owe at once; older ones are forgotten
// (a player that leaves queries unanswered must not grow the list).
constexpr std::size_t MaxOwedAnswers = 256;

bool StartsWith(const std::string &Text, const char *Prefix) {
    return Text.compare(0, std::strlen(Prefix), Prefix) == 0;
}

bool AllDigits(const std::string &Text, std::size_t From, std::size_t To) {
    if (From >= To || To > Text.size())
        return false;
    for (std::size_t I = From; I < To; ++I)
        if (Text[I] < '0' || Text[I] > '9')
            return false;
    return true;
}

// A number as C's "%.<Decimals>f" prints it.
bool FixedForm(const std::string &Text, std::size_t Decimals) {
    const std::size_t From = !Text.empty() && Text[0] == '-' ? 1 : 0;
    const std::size_t Dot = Text.find('.', From);
    return Dot != std::string::npos && Text.size() - Dot - 1 == Decimals &&
           AllDigits(Text, From, Dot) && AllDigits(Text, Dot + 1, Text.size());
}

// Whether Value is in the form the player prints for the answer Tag: the
// time position with one decimal, a percent as a whole number, the
// properties' floats as "%f", flags as yes/no, the frame-drop mode as 0..2.
// Another property's answer is read by nobody; any value will do.
bool AnswerForm(const std::string &Tag, const std::string &Value) {
    if (Tag == "ANS_TIME_POSITION")
        return FixedForm(Value, 1);
    if (Tag == "ANS_PERCENT_POSITION")
        return AllDigits(Value, 0, Value.size());
    if (Tag == "ANS_volume" || Tag == "ANS_speed" || Tag == "ANS_audio_delay")
        return FixedForm(Value, 6);
    if (Tag == "ANS_mute")
        return Value == "yes" || Value == "no";
    if (Tag == "ANS_framedropping")
        return Value.size() == 1 && Value[0] >= '0' && Value[0] <= '2';
    return true;
}

// The tag of the answer to one command line, or an empty text when the
// command asks nothing. A pausing prefix changes nothing of the answer.
std::string AnswerTagOf(std::string Command) {
    for (const char *Prefix :
         {"pausing_keep_force ", "pausing_keep ", "pausing_toggle ", "pausing "})
        if (StartsWith(Command, Prefix)) {
            Command.erase(0, std::strlen(Prefix));
            break;
        }
    if (Command == "get_time_pos")
        return "ANS_TIME_POSITION";
    if (Command == "get_percent_pos")
        return "ANS_PERCENT_POSITION";
    if (StartsWith(Command, "get_property ")) {
        const std::string Name = Command.substr(13);
        if (!Name.empty() && Name.find(' ') == std::string::npos)
            return "ANS_" + Name;
    }
    return std::string();
}
} // namespace

void TMPlayer::NoteQueries(const std::string &Text) {
    std::size_t From = 0;
    while (From < Text.size()) {
        std::size_t End = Text.find('\n', From);
        if (End == std::string::npos)
            End = Text.size();
        std::string Tag = AnswerTagOf(Text.substr(From, End - From));
        if (!Tag.empty()) {
            if (FOwedAnswers.size() >= MaxOwedAnswers)
                FOwedAnswers.erase(FOwedAnswers.begin());
            FOwedAnswers.push_back(std::move(Tag));
        }
        From = End + 1;
    }
}

bool TMPlayer::TrustedStatusLine(const std::string &Line) {
    if (Line.size() >= 4 && (Line[0] == 'A' || Line[0] == 'a') &&
        (Line[1] == 'N' || Line[1] == 'n') && (Line[2] == 'S' || Line[2] == 's') &&
        Line[3] == '_') {
        // "ANS_<tag>=<value>", the tag exactly as asked.
        const std::size_t Eq = Line.find('=');
        if (Eq == std::string::npos)
            return false;
        const std::string Tag = Line.substr(0, Eq);
        const auto Owed = std::find(FOwedAnswers.begin(), FOwedAnswers.end(), Tag);
        if (Owed == FOwedAnswers.end() || !AnswerForm(Tag, Line.substr(Eq + 1)))
            return false;
        FOwedAnswers.erase(Owed);
        return true;
    }
    static const char Unavailable[] = "Failed to get value of property '";
    if (StartsWith(Line, Unavailable) && Line.size() > sizeof Unavailable + 1 &&
        Line.compare(Line.size() - 2, 2, "'.") == 0) {
        // Its answer is an error: the query is no longer owed.
        const std::string Tag =
            "ANS_" + Line.substr(sizeof Unavailable - 1, Line.size() - sizeof Unavailable - 1);
        const auto Owed = std::find(FOwedAnswers.begin(), FOwedAnswers.end(), Tag);
        if (Owed != FOwedAnswers.end())
            FOwedAnswers.erase(Owed);
        return false;
    }
    // The start comes once, in the player's own words.
    if (Line.size() >= 17 && (Line[0] == 'S' || Line[0] == 's'))
        return !StartedPlay() && Line == "Starting playback...";
    return true;
}

bool TMPlayer::IsMediumData(const std::string &Line) {
    if (FInClipInfo) {
        // The block ends with the count of its entries.
        if (StartsWith(Line, "ID_CLIP_INFO_N=") && AllDigits(Line, 15, Line.size()))
            FInClipInfo = false;
        return true;
    }
    // The player prints the tags once, after the streams it found: a name
    // (printed before them, as it is) cannot open a block that then never
    // ends.
    if (Line == "Clip info:" && FStreamsSeen && !FClipInfoSeen) {
        FInClipInfo = FTagsSeen = FClipInfoSeen = true;
        return true;
    }
    if (StartsWith(Line, "ID_VIDEO_ID=") || StartsWith(Line, "ID_AUDIO_ID="))
        FStreamsSeen = true;
    // A chapter's or a track's name ("ID_CHAPTER_0_NAME=", "ID_AID_1_NAME=").
    const std::size_t Eq = Line.find('=');
    if (StartsWith(Line, "ID_") && Eq != std::string::npos && Eq >= 8 &&
        Line.compare(Eq - 5, 5, "_NAME") == 0)
        FTagsSeen = true;
    return false;
}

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
    if (!std::exchange(FVolumeAsked, false)) {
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
        FVolumeAsked = true;
    }
    if (CanWrite() && !RunEnding())
        QueryTracks();
    ApplyFileTags();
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
    if (StartedPlay() || FTagsSeen)
        return false;
    const auto Args = SplitCommandLine(FMediaAddr);
    if (Args.empty() || Args.back().empty() || Line != "Failed to open " + Args.back() + ".")
        return false;
    DoFailedOpen();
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
    FFailedOpen = true;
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
