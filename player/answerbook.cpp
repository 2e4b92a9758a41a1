// SPDX-License-Identifier: GPL-2.0-or-later
// What the player owes and where its output stands.
#include "player/answerbook.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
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

void TAnswerBook::NoteQueries(const std::string &Text) {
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

bool TAnswerBook::Trusted(const std::string &Line, bool StartedPlay) {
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
        return !StartedPlay && Line == "Starting playback...";
    return true;
}

bool TAnswerBook::IsMediumData(const std::string &Line) {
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

bool TAnswerBook::NoteTimeAnswer() {
    if (FTimeAnswers < FTimeQueries)
        ++FTimeAnswers;
    if (FSeekQuery == 0 || FTimeAnswers < FSeekQuery)
        return false;
    FSeekQuery = 0;
    return true;
}
