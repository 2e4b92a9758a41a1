// SPDX-License-Identifier: GPL-2.0-or-later
// Playback commands and adjustments, and the position estimate.
#include "component/mplayer.h"

#include "player/numbers.h"

#include "platform/tickcount.h"

#include <algorithm>
#include <cmath>

void TMPlayer::GetProperty(const std::string &Name) {
    if (!CanWrite())
        throw EMPlayerExeption("mplayer not active, can't get property\r\n" + Name);
    SendCommand("get_property " + Name);
}

void TMPlayer::SetProperty(const std::string &Name, const std::string &Value) {
    if (!CanWrite())
        throw EMPlayerExeption("mplayer not active, can't set property\r\n" + Name);
    SendCommand("set_property " + Name + " " + Value);
}

void TMPlayer::FrameStep() {
    if (!FPaused)
        FTimePos = TimePos();
    QueryTimePos();
    SendCommand("frame_step");
    FTimePosTick = 0;
    FPaused = true;
}

void TMPlayer::FrameDropToggle() {
    SendCommand("frame_drop");
    GetProperty("framedropping");
    FPaused = false;
}

void TMPlayer::MuteToggle() {
    SendCommand("mute");
    GetProperty("mute");
    FPaused = false;
}

void TMPlayer::OsdToggle() {
    SendCommand("osd");
    FOsdLevel = FOsdLevel + 1 > 3 ? 0 : FOsdLevel + 1;
    FPaused = false;
}

void TMPlayer::Seek(bool Absolute, double Value) {
    SeekCommand("seek " + FloatToArg('.', Value) + (Absolute ? " 1" : ""));
}

void TMPlayer::SeekCommand(const std::string &Command) {
    const bool Was = FPaused;
    SendCommand(Command);
    // The seek has ended a pause; the player plays until it is paused again.
    FPaused = false;
    NoteSeekQuery();
    QueryTimePos();
    if (Was)
        SendCommand("pause");
    FPaused = Was;
}

void TMPlayer::SpeedMult(double Factor) {
    SendCommand("speed_mult " + FloatToArg('.', Factor));
    GetProperty("speed");
    FPaused = false;
    FSpeedChanged = true;
}

void TMPlayer::SpeedSet(double Factor) {
    SendCommand("speed_set " + FloatToArg('.', Factor));
    GetProperty("speed");
    FPaused = false;
    FSpeedChanged = RoundHalfEven(static_cast<long double>(Factor) * 100.0L) != 100;
}

void TMPlayer::StepVolume(bool Up) {
    SendCommand(Up ? "volume +1" : "volume -1");
    GetProperty("volume");
    FPaused = false;
}

bool TMPlayer::IsDefaultColors() const {
    return FBrightness == -85 && FContrast == 0 && FSaturation == 0;
}

void TMPlayer::ResetColors() {
    if (FBrightness != -85)
        SetBrightness(-85);
    if (FContrast != 0)
        SetContrast(0);
    if (FSaturation != 0)
        SetSaturation(0);
}

void TMPlayer::SetColor(int &Field, int Value, const char *Name) {
    const int V = std::clamp(Value, -100, 100);
    if (V == Field)
        return;
    const std::string Text = std::to_string(V);
    SetProperty(Name, Text);
    if (FOsdLevel > 0)
        SendCommand(std::string("osd_show_property_text ") + Name + ":" + Text);
    Field = V;
    FPaused = false;
}

void TMPlayer::SetBrightness(int Value) {
    SetColor(FBrightness, Value, "brightness");
}
void TMPlayer::SetContrast(int Value) {
    SetColor(FContrast, Value, "contrast");
}
void TMPlayer::SetSaturation(int Value) {
    SetColor(FSaturation, Value, "saturation");
}

void TMPlayer::SetAudioDelay(double Value) {
    const double V = std::clamp(Value, -10.0, 10.0);
    if (V == FAudioDelay)
        return;
    SetProperty("audio_delay", FloatToArg('.', V));
    GetProperty("audio_delay");
    FPaused = false;
}

void TMPlayer::SetVolume(double Value) {
    if (Value == FVolume)
        return;
    SetProperty("volume", FloatToArg('.', Value));
    GetProperty("volume");
    FPaused = false;
}

void TMPlayer::SetSpeed(double Value) {
    if (Value == FSpeed)
        return;
    SetProperty("speed", FloatToArg('.', Value));
    GetProperty("speed");
    FPaused = false;
}

void TMPlayer::SetMute(bool Value) {
    if (Value == FMute)
        return;
    MuteToggle();
}

double TMPlayer::TimePos() const {
    if (!Active())
        return 0.0;
    // The latest answer, and while playing the time since it arrived at the
    // speed; never beyond the end.
    const double Length = MediaLength();
    const auto Capped = [Length](double V) { return Length > 0.0 && V > Length ? Length : V; };
    const double E = FTimePos;
    if (FTimePosTick == 0 || FPaused)
        return Capped(E);
    const std::uint32_t Delta = platform::GetTickCount() - FTimePosTick;
    const long double Product =
        static_cast<long double>(Delta) * static_cast<long double>(ClockSpeed());
    const auto M = static_cast<std::uint32_t>(RoundHalfEven(Product));
    return Capped(E + static_cast<double>(M) / 1000.0);
}

double TMPlayer::ClockSpeed() const {
    double S = FSpeed;
    if (FFrameDrop == 0)
        S = std::min(S, 6.0);
    else if (FFrameDrop == 2)
        S = std::min(S, 4.0);
    return S;
}

int TMPlayer::NextTickInterval() const {
    const double S = ClockSpeed();
    if (!StartedPlay() || FPaused || FTimePosTick == 0 || !(S > 0.01))
        return PollMs;
    const double Position = TimePos();
    const double Length = MediaLength();
    if (Length > 0.0 && Position >= Length)
        return PollMs; // the position stands at the end
    // The whole seconds come every Step ms from the first; the tick takes
    // the latest within the period and its slack. Where they come at least
    // that often, the tick is on them from here on, after one shorter
    // period at most; where they come less often, only one in the second
    // half of the period is taken (a short period would only add a tick).
    const double Step = 1000.0 / S;
    const double First = (std::floor(Position) + 1.0 - Position) * Step;
    const double Last = PollMs + PollSlackMs - TickAfterSecondMs;
    if (First > Last)
        return PollMs;
    const double At = First + std::floor((Last - First) / Step) * Step;
    if (Step > Last && At < PollMs / 2.0)
        return PollMs;
    // (The position is whole milliseconds: no rounding error makes one more.)
    return static_cast<int>(std::ceil(At - 1e-6)) + TickAfterSecondMs;
}

void TMPlayer::SetTimePos(double Value) {
    if (!Active())
        return;
    // A time is a place in the medium: the player goes there itself, not by
    // a step from a position that is already a moment old.
    SeekCommand("seek " + FloatToArg('.', std::max(Value, 0.0)) + " 2");
}

void TMPlayer::SetPercentPos(int Value) {
    if (!Active())
        return;
    const int P = std::clamp(Value, 0, 99);
    if (P == PercentPos())
        return;
    // Without a length (a stream, a broken index) a percent leads nowhere;
    // going by it would jump back to the start.
    if (MediaLength() <= 0)
        return;
    SetTimePos(MediaLength() * P / 100);
}

// ---------------------------------------------------------------------------
// Tracks and chapters

void TMPlayer::QueryTracks() {
    // Only what the medium has is asked for; a paused player stays paused.
    const std::string Ask = FPaused ? "pausing_keep_force get_property " : "get_property ";
    if (FTracks.Audio().size() > 1)
        SendCommand(Ask + "switch_audio");
    if (!FTracks.Subtitles().empty()) {
        SendCommand(Ask + "sub_demux");
        SendCommand(Ask + "sub_file");
    }
}

void TMPlayer::SelectAudio(int Id) {
    SendCommand("switch_audio " + std::to_string(Id));
    GetProperty("switch_audio");
    FPaused = false;
}

void TMPlayer::SelectSubtitle(int Index) {
    const auto &Subs = FTracks.Subtitles();
    if (Index < 0 || static_cast<std::size_t>(Index) >= Subs.size())
        SendCommand("sub_select -1");
    else {
        const TMediaTrack &T = Subs[static_cast<std::size_t>(Index)];
        SetProperty(T.Source == TSubtitleSource::ssFile ? "sub_file" : "sub_demux",
                    std::to_string(T.Id));
    }
    GetProperty("sub_demux");
    GetProperty("sub_file");
    FPaused = false;
}

void TMPlayer::LoadSubtitles(const std::string &Path) {
    // The player reads the name between double quotes, to the line's end.
    if (Path.empty() || Path.front() != '/' || std::any_of(Path.begin(), Path.end(), [](char C) {
            return C == '"' || C == '\\' || static_cast<unsigned char>(C) < 32;
        }))
        throw EMPlayerExeption("The subtitle file \"" + Path +
                               "\" cannot be loaded: its name holds a double quote, a backslash "
                               "or a control character, which the player cannot be given.");
    // The file becomes the next loaded one; it is shown at once.
    int Files = 0;
    for (const TMediaTrack &T : FTracks.Subtitles())
        if (T.Source == TSubtitleSource::ssFile)
            ++Files;
    SendCommand("sub_load \"" + Path + "\"");
    SetProperty("sub_file", std::to_string(Files));
    GetProperty("sub_demux");
    GetProperty("sub_file");
    FPaused = false;
}

void TMPlayer::TakePicture() {
    SendCommand(FPaused ? "pausing_keep screenshot 0" : "screenshot 0");
}

void TMPlayer::SeekChapter(int Id) {
    SeekCommand("seek_chapter " + std::to_string(Id) + " 1");
}

void TMPlayer::StepChapter(int Delta) {
    SeekCommand("seek_chapter " + std::to_string(Delta) + " 0");
}
