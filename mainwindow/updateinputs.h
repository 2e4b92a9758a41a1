// SPDX-License-Identifier: GPL-2.0-or-later
// What the main window's action update reads, and the rules built on it:
// every command's enabled and checked state, and every track-bar item's, is
// a function of one such snapshot.
#pragma once

#include <QSize>

#include <string>
#include <tuple>

// Everything the action update reads, taken once per pass. Every
// command's enabled and checked rule, and every track-bar item's, is a
// function of these alone: while they stay the same and no action has
// changed, a pass would set every action to what it already shows.
struct TUpdateInputs {
    bool Active = false, Paused = false, HaveAudio = false, HaveVideo = false;
    bool SpeedChanged = false, Mute = false, DefaultColors = false, FullScreen = false;
    bool ReIndex = false, LogVisible = false, PropVisible = false, PlayerExists = false;
    bool NativeSize = false, WasActive = false, TrackBarEnabled = false;
    bool HasNext = false, HasPrevious = false; // the play queue goes on after, before
    // The medium's tracks and chapters, and whether a subtitle is shown.
    int AudioTracks = 0, SubtitleTracks = 0, Chapters = 0;
    bool SubtitleShown = false;
    bool PictureShown = false; // the player's window is on the panel
    int Aspect = 0, AudioOut = 0, TrackMode = 0, TrackBarValue = 0;
    int NativeWidth = -1, NativeHeight = -1;   // -1 while idle
    int MediaWait = 0;                         // TMediaWait of the run
    QSize Panel, Picture, Frame, Label, Image; // Picture: the player's window
    std::string MediaAddr;
    std::string Title; // what plays, named in the bottom bar when it has no picture
    // True when every input is the same.
    bool operator==(const TUpdateInputs &Other) const;

private:
    auto Tie() const {
        return std::tie(Active, Paused, HaveAudio, HaveVideo, SpeedChanged, Mute, DefaultColors,
                        FullScreen, ReIndex, LogVisible, PropVisible, PlayerExists, NativeSize,
                        WasActive, TrackBarEnabled, PictureShown, HasNext, HasPrevious, AudioTracks,
                        SubtitleTracks, Chapters, SubtitleShown, Aspect, AudioOut, TrackMode,
                        TrackBarValue, NativeWidth, NativeHeight, MediaWait, Panel, Picture, Frame,
                        Label, Image, MediaAddr, Title);
    }
};

inline bool TUpdateInputs::operator==(const TUpdateInputs &Other) const {
    return Tie() == Other.Tie();
}

// A state of a command or a track-bar item (enabled, checked) from what the
// action update reads.
using TRule = bool (*)(const TUpdateInputs &In);

// A medium is there to play: the player program exists and a medium is
// chosen. The Play command's rule and the bus's CanPlay build on it.
inline bool MediumReady(const TUpdateInputs &In) {
    return In.PlayerExists && !In.MediaAddr.empty();
}

inline constexpr TRule Always = [](const TUpdateInputs &) { return true; };
inline constexpr TRule WhilePlaying = [](const TUpdateInputs &In) { return In.Active; };
inline constexpr TRule WhileIdle = [](const TUpdateInputs &In) { return !In.Active; };
inline constexpr TRule WithAudio = [](const TUpdateInputs &In) { return In.HaveAudio; };
inline constexpr TRule WithVideo = [](const TUpdateInputs &In) { return In.HaveVideo; };
inline constexpr TRule PlayingAudio = [](const TUpdateInputs &In) {
    return In.Active && In.HaveAudio;
};
inline constexpr TRule PlayingVideo = [](const TUpdateInputs &In) {
    return In.Active && In.HaveVideo;
};
