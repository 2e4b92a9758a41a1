// SPDX-License-Identifier: GPL-2.0-or-later
// The tracks and chapters of the open medium, as the player's identify lines
// announce them (ID_AUDIO_ID, ID_AID_n_LANG, ID_SUBTITLE_ID, ID_FILE_SUB_ID,
// ID_CHAPTER_n_START, ...), and which of them is current, from the player's
// answers (ANS_switch_audio, ANS_sub_demux, ANS_sub_file, ANS_chapter).
// Plain C++.
//
// Every line is outside input: a tag's text reaches the player's output raw,
// line feeds included. So the lines between "Clip info:" and the block's end
// count for nothing here, a name or language is taken only for a track that
// was announced and only the first time, and the counts and texts are bounded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Where a subtitle comes from: the medium itself, or a file the player loaded.
enum class TSubtitleSource { ssDemux, ssFile };

struct TMediaTrack {
    int Id = 0; // the player's number for it
    std::string Lang;
    std::string Name;
    TSubtitleSource Source = TSubtitleSource::ssDemux; // subtitles only
    bool operator==(const TMediaTrack &O) const {
        return Id == O.Id && Lang == O.Lang && Name == O.Name && Source == O.Source;
    }
};

struct TMediaChapter {
    int Id = 0;
    double Start = -1.0; // seconds; negative: not reported
    double End = -1.0;
    std::string Name;
    bool operator==(const TMediaChapter &O) const {
        return Id == O.Id && Start == O.Start && End == O.End && Name == O.Name;
    }
};

class TMediaTracks {
public:
    // Bounds on what one medium can announce; beyond them lines are dropped.
    static constexpr std::size_t MaxTracks = 100; // of each kind
    static constexpr std::size_t MaxChapters = 999;
    static constexpr std::size_t MaxTextBytes = 200; // a name or language, cut beyond
    // The player's numbers: audio ids up to 8190, subtitle ids below 32 (in
    // the medium; loaded files count on), chapters from 0.
    static constexpr int MaxAudioId = 8190;
    static constexpr int MaxSubtitleId = 8190;

    // Takes one line of the player (ID_ lines, the clip info block and the
    // answers above); true when what the menus show changed.
    bool ParseLine(const std::string &Line);
    // Forgets everything: a new run.
    void Clear();

    const std::vector<TMediaTrack> &Audio() const { return FAudio; }
    // Files loaded while playing come after the medium's own, as they came.
    const std::vector<TMediaTrack> &Subtitles() const { return FSubtitles; }
    const std::vector<TMediaChapter> &Chapters() const { return FChapters; }

    // The audio track the player plays (its id); -1 while not known.
    int CurrentAudio() const { return FCurrentAudio; }
    // The subtitle shown: its index into Subtitles(); -1 when none is shown
    // (or not known yet).
    int CurrentSubtitle() const;
    // The chapter played (its id), as the player last answered; -1 while
    // not known.
    int CurrentChapter() const { return FCurrentChapter; }
    // The chapter that holds the position Seconds: the last one that starts
    // at or before it (its index into Chapters()); -1 when none does.
    int ChapterAt(double Seconds) const;

    // The menu text of a track: "n: language, name", with the parts the
    // player did not report left out ("1: deu", "2"). Control characters
    // show as blanks.
    static std::string Label(const TMediaTrack &Track);
    // The menu text of a chapter: "n: name" (n counts from 1, as people
    // count), or "n: h:mm:ss" from its start when it has no name.
    static std::string Label(const TMediaChapter &Chapter);

private:
    TMediaTrack *FindTrack(std::vector<TMediaTrack> &List, int Id, TSubtitleSource Source);
    TMediaChapter *FindChapter(int Id);
    bool AddTrack(std::vector<TMediaTrack> &List, int Id, TSubtitleSource Source);
    bool ParseIdentify(const std::string &Name, const std::string &Value);
    bool ParseAnswer(const std::string &Line);

    std::vector<TMediaTrack> FAudio, FSubtitles;
    std::vector<TMediaChapter> FChapters;
    int FCurrentAudio = -1;
    int FCurrentDemuxSub = -1; // the answers for the medium's own subtitles
    int FCurrentFileSub = -1;  // and for loaded files
    int FCurrentChapter = -1;
    bool FInClipInfo = false; // between "Clip info:" and its end
    int FClipInfoCount = 0;   // pairs of the block seen so far
};
