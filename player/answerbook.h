// SPDX-License-Identifier: GPL-2.0-or-later
// What the player owes and where its output stands, for reading its lines:
// the answers it owes (a line counts as an answer only to a query asked, in
// the form the player prints), the block of the medium's tags (whose lines
// are data, whatever they say), and the position queries a seek waits for.
// Plain C++. The component keeps one for each run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TAnswerBook {
public:
    // The queries in Text, a piece of the player's input, are owed answers.
    void NoteQueries(const std::string &Text);
    // Whether an answer or the start of playback can be the player's own at
    // this point: an answer only to a query it owes, in the form it prints;
    // the start only once (StartedPlay: it came already). A taken answer is
    // no longer owed.
    bool Trusted(const std::string &Line, bool StartedPlay);
    // Follows where the medium's tags begin and end; true for a line that
    // is part of them (data, whatever it says).
    bool IsMediumData(const std::string &Line);
    // The player has printed tags or names of the medium.
    bool TagsSeen() const { return FTagsSeen; }
    // The player said it failed to open the medium: the rest of its output
    // is not read.
    void NoteFailedOpen() { FFailedOpen = true; }
    bool FailedOpen() const { return FFailedOpen; }

    // A position query goes out.
    void NoteTimeQuery() { ++FTimeQueries; }
    // How many went out; whether the one of that number has had its answer.
    std::uint32_t TimeQueries() const { return FTimeQueries; }
    bool TimeAnswered(std::uint32_t Query) const { return FTimeAnswers >= Query; }
    // The next position query belongs to a seek (noted before it goes out:
    // its answer may come at once).
    void NoteSeekQuery() { FSeekQuery = FTimeQueries + 1; }
    // A position answer came; true when it is the one the seek waits for.
    // The player answers its queries in order; a line that only looks like
    // an answer counts for no query asked.
    bool NoteTimeAnswer();
    // A seek waits for its position.
    bool SeekPending() const { return FSeekQuery != 0; }

    // The run's start asked the player for its volume; its answer is taken
    // once (TakeVolumeAsked).
    void NoteVolumeAsked() { FVolumeAsked = true; }
    bool TakeVolumeAsked() {
        const bool Was = FVolumeAsked;
        FVolumeAsked = false;
        return Was;
    }

private:
    // The answers owed, by their tag as the player prints them
    // ("ANS_TIME_POSITION", "ANS_volume"), in the order they were asked.
    std::vector<std::string> FOwedAnswers;
    std::uint32_t FTimeQueries = 0, FTimeAnswers = 0, FSeekQuery = 0;
    bool FVolumeAsked = false;
    bool FFailedOpen = false;
    bool FInClipInfo = false;   // the lines are the medium's tags ("Clip info:" .. ID_CLIP_INFO_N)
    bool FTagsSeen = false;     // the player has printed tags or names of the medium
    bool FStreamsSeen = false;  // the player has told the medium's streams
    bool FClipInfoSeen = false; // the block of tags has begun
};
