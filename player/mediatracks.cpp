// SPDX-License-Identifier: GPL-2.0-or-later
#include "player/mediatracks.h"

#include "player/numbers.h"

#include <algorithm>
#include <cstdio>

namespace {

// Builds the lists of audio tracks, subtitles and chapters, and the currently selected ids, from
// the player's output lines. ParseLine tries each line as an answer first, then follows the clip
// info block, and passes the remaining ID_ lines to ParseIdentify as name and value. An id must be
// announced before its language, name or times, since details for an unknown id are dropped. The
// parsers return true only when a line changed what is stored. The lookups and labels at the end
// read that state.
bool StartsWith(const std::string &S, const char *Prefix, std::size_t &Rest) {
    const std::string P(Prefix);
    if (S.compare(0, P.size(), P) != 0)
        return false;
    Rest = P.size();
    return true;
}

// A whole decimal number of at most six digits, with an optional minus.
bool SmallWhole(const std::string &S, int &Value) {
    std::size_t I = 0;
    const bool Negative = !S.empty() && S[0] == '-';
    if (Negative)
        I = 1;
    // Six digits keep V at 999999 or less, so the sum below cannot overflow an int. A lone minus
    // fails here too, and Value is left untouched on every failure.
    if (I >= S.size() || S.size() - I > 6)
        return false;
    int V = 0;
    for (; I < S.size(); ++I) {
        if (S[I] < '0' || S[I] > '9')
            return false;
        V = V * 10 + (S[I] - '0');
    }
    Value = Negative ? -V : V;
    return true;
}

// "n_REST" at the start of S: n and REST.
bool NumberedName(const std::string &S, int &Id, std::string &Rest) {
    // Splits at the first underscore: "2_LANG" gives 2 and "LANG", while REST may hold further
    // underscores.
    const std::size_t Bar = S.find('_');
    if (Bar == std::string::npos || Bar == 0)
        return false;
    if (!SmallWhole(S.substr(0, Bar), Id) || Id < 0)
        return false;
    Rest = S.substr(Bar + 1);
    return true;
}

std::string Bounded(const std::string &S) {
    if (S.size() <= TMediaTracks::MaxTextBytes)
        return S;
    std::string R = S.substr(0, TMediaTracks::MaxTextBytes);
    // A cut in the middle of a UTF-8 sequence leaves no broken tail: the
    // last sequence stays only when it is whole.
    std::size_t Lead = R.size();
    // Steps back over continuation bytes, so that Lead ends one past the last lead byte. If the
    // cut left only E2 82 of a three-byte sequence, Want is 3 but 2 bytes are there, and both go.
    while (Lead > 0 && (static_cast<unsigned char>(R[Lead - 1]) & 0xC0) == 0x80)
        --Lead;
    if (Lead > 0) {
        const unsigned char B = static_cast<unsigned char>(R[Lead - 1]);
        const std::size_t Want = B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC0 ? 2 : 1;
        if (R.size() - (Lead - 1) < Want)
            R.resize(Lead - 1);
    }
    return R;
}

std::string Printable(const std::string &S) {
    std::string R = S;
    // The cast matters: where char is signed, bytes of UTF-8 sequences are negative and would
    // count as below 32.
    for (char &C : R)
        if (static_cast<unsigned char>(C) < 32 || C == 127)
            C = ' ';
    return R;
}

} // namespace

void TMediaTracks::Clear() {
    *this = TMediaTracks();
}

// Id alone is not enough, as a subtitle of the medium and a loaded file may share a number. The
// pointer leads into the vector, so it must not be kept across an AddTrack.
TMediaTrack *TMediaTracks::FindTrack(std::vector<TMediaTrack> &List, int Id,
                                     TSubtitleSource Source) {
    for (TMediaTrack &T : List)
        if (T.Id == Id && T.Source == Source)
            return &T;
    return nullptr;
}

TMediaChapter *TMediaTracks::FindChapter(int Id) {
    for (TMediaChapter &C : FChapters)
        if (C.Id == Id)
            return &C;
    return nullptr;
}

bool TMediaTracks::AddTrack(std::vector<TMediaTrack> &List, int Id, TSubtitleSource Source) {
    if (FindTrack(List, Id, Source) != nullptr || List.size() >= MaxTracks)
        return false;
    TMediaTrack T;
    T.Id = Id;
    T.Source = Source;
    // The medium's own subtitles come before the loaded files.
    auto At = List.end();
    // Goes in before the first loaded file, so each group keeps its order of arrival; the list
    // index of every loaded file then moves up by one. An audio list holds no ssFile entry, so
    // there this appends.
    if (Source == TSubtitleSource::ssDemux)
        At = std::find_if(List.begin(), List.end(),
                          [](const TMediaTrack &E) { return E.Source == TSubtitleSource::ssFile; });
    List.insert(At, T);
    return true;
}

bool TMediaTracks::ParseLine(const std::string &Raw) {
    const std::string Line = TrimText(Raw);
    // Answers are taken before the clip info check, so they count even while a block is open.
    if (ParseAnswer(Line))
        return true;
    // Closes a block whose count line never matched; otherwise all later ID_ lines would be
    // ignored.
    if (Line == "Starting playback...") {
        FInClipInfo = false;
        return false;
    }
    if (Line == "Clip info:") {
        FInClipInfo = true;
        FClipInfoCount = 0;
        return false;
    }
    std::size_t Rest = 0;
    if (!StartsWith(Line, "ID_", Rest))
        return false;
    const std::size_t Eq = Line.find('=');
    if (Eq == std::string::npos)
        return false;
    // Only the first '=' separates, so a value may contain more of them. The prefix has none, so
    // Eq is never less than Rest.
    const std::string Name = Line.substr(Rest, Eq - Rest);
    const std::string Value = TrimText(Line.substr(Eq + 1));
    if (FInClipInfo) {
        // Inside the block every line is the clip's own text, but its
        // count of the pairs printed, which ends it (the player prints no
        // block without a pair).
        int N = 0;
        // The length check asks for something after the prefix, as in CLIP_INFO_NAME0. After two
        // such lines CLIP_INFO_N=2 ends the block, while CLIP_INFO_N=5 is passed over as text.
        if (Name.size() > 14 && Name.compare(0, 14, "CLIP_INFO_NAME") == 0)
            ++FClipInfoCount;
        else if (Name == "CLIP_INFO_N" && SmallWhole(Value, N) && N > 0 && N == FClipInfoCount)
            FInClipInfo = false;
        // A clip text that looks like ID_AUDIO_ID=3 therefore adds no track.
        return false;
    }
    return ParseIdentify(Name, Value);
}

bool TMediaTracks::ParseIdentify(const std::string &Name, const std::string &Value) {
    int Id = 0;
    if (Name == "AUDIO_ID")
        return SmallWhole(Value, Id) && Id >= 0 && Id <= MaxAudioId &&
               AddTrack(FAudio, Id, TSubtitleSource::ssDemux);
    if (Name == "SUBTITLE_ID")
        return SmallWhole(Value, Id) && Id >= 0 && Id <= MaxSubtitleId &&
               AddTrack(FSubtitles, Id, TSubtitleSource::ssDemux);
    if (Name == "FILE_SUB_ID")
        return SmallWhole(Value, Id) && Id >= 0 && Id <= MaxSubtitleId &&
               AddTrack(FSubtitles, Id, TSubtitleSource::ssFile);
    if (Name == "CHAPTER_ID") {
        if (!SmallWhole(Value, Id) || Id < 0 || FindChapter(Id) != nullptr ||
            FChapters.size() >= MaxChapters)
            return false;
        TMediaChapter C;
        C.Id = Id;
        FChapters.push_back(C);
        return true;
    }
    if (Name == "FILE_SUB_FILENAME") {
        // Names the file of the latest loaded subtitle that has no name yet.
        for (auto It = FSubtitles.rbegin(); It != FSubtitles.rend(); ++It)
            if (It->Source == TSubtitleSource::ssFile) {
                // Only the last loaded file is looked at: if it has its name already, the line is
                // ignored and no earlier entry is tried.
                if (!It->Name.empty())
                    return false;
                const std::size_t Slash = Value.find_last_of('/');
                It->Name = Bounded(Slash == std::string::npos ? Value : Value.substr(Slash + 1));
                return !It->Name.empty();
            }
        return false;
    }
    std::string Field;
    // Take treats an empty field as not yet reported, so an empty value must not reach it and pass
    // for a change.
    if (Value.empty())
        return false;
    // The first report of a field counts: a later line with the same name
    // can only come from a text that mimics one.
    const auto Take = [&](std::string &Into) {
        if (!Into.empty())
            return false;
        Into = Bounded(Value);
        return true;
    };
    if (Name.compare(0, 4, "AID_") == 0 && NumberedName(Name.substr(4), Id, Field)) {
        TMediaTrack *T = FindTrack(FAudio, Id, TSubtitleSource::ssDemux);
        if (T == nullptr)
            return false;
        return Field == "LANG" ? Take(T->Lang) : Field == "NAME" ? Take(T->Name) : false;
    }
    if (Name.compare(0, 4, "SID_") == 0 && NumberedName(Name.substr(4), Id, Field)) {
        TMediaTrack *T = FindTrack(FSubtitles, Id, TSubtitleSource::ssDemux);
        if (T == nullptr)
            return false;
        return Field == "LANG" ? Take(T->Lang) : Field == "NAME" ? Take(T->Name) : false;
    }
    if (Name.compare(0, 8, "CHAPTER_") == 0 && NumberedName(Name.substr(8), Id, Field)) {
        TMediaChapter *C = FindChapter(Id);
        if (C == nullptr)
            return false;
        if (Field == "NAME")
            return Take(C->Name);
        double Ms = 0;
        // A negative time marks one that is not set, so a negative value from the player is
        // refused.
        if ((Field != "START" && Field != "END") || !ArgToFloat(Value, '.', Ms) || Ms < 0)
            return false;
        double &Into = Field == "START" ? C->Start : C->End;
        if (Into >= 0)
            return false;
        // Milliseconds become seconds: 90500 is stored as 90.5.
        Into = Ms / 1000.0;
        return true;
    }
    return false;
}

bool TMediaTracks::ParseAnswer(const std::string &Line) {
    std::size_t Rest = 0;
    int *Into = nullptr;
    if (StartsWith(Line, "ANS_switch_audio=", Rest))
        Into = &FCurrentAudio;
    else if (StartsWith(Line, "ANS_sub_demux=", Rest))
        Into = &FCurrentDemuxSub;
    else if (StartsWith(Line, "ANS_sub_file=", Rest))
        Into = &FCurrentFileSub;
    else if (StartsWith(Line, "ANS_chapter=", Rest))
        Into = &FCurrentChapter;
    else
        return false;
    int Value = 0;
    if (!SmallWhole(Line.substr(Rest), Value))
        return false;
    // All negative answers become -1, so a change from -1 to -2 is not reported as one.
    if (Value < -1)
        Value = -1;
    if (*Into == Value)
        return false;
    *Into = Value;
    return true;
}

int TMediaTracks::CurrentSubtitle() const {
    for (std::size_t I = 0; I < FSubtitles.size(); ++I) {
        const TMediaTrack &T = FSubtitles[I];
        // A current id of -1 matches nothing, since tracks are only added with ids from 0 up. If
        // both sources have a current subtitle, the medium's own wins because it stands first. The
        // result is a list index, not an id.
        if ((T.Source == TSubtitleSource::ssDemux && T.Id == FCurrentDemuxSub) ||
            (T.Source == TSubtitleSource::ssFile && T.Id == FCurrentFileSub))
            return static_cast<int>(I);
    }
    return -1;
}

int TMediaTracks::ChapterAt(double Seconds) const {
    int Found = -1;
    double Best = -1.0;
    // Looks through all chapters, as they stand in order of arrival and not of time. With starts
    // at 0, 60 and 120, 59.6 seconds gives the second chapter and 59.4 the first. Of equal starts
    // the later entry wins, and a chapter without a start is passed over.
    for (std::size_t I = 0; I < FChapters.size(); ++I) {
        const double Start = FChapters[I].Start;
        // Half a second early counts: the player lands on the key frame
        // before a chapter's start.
        if (Start >= 0 && Start <= Seconds + 0.5 && Start >= Best) {
            Best = Start;
            Found = static_cast<int>(I);
        }
    }
    return Found;
}

std::string TMediaTracks::Label(const TMediaTrack &Track) {
    // Gives "1: en, Stereo" with both texts, "1: Stereo" without a language, and a bare "1" with
    // neither.
    std::string R = std::to_string(Track.Id) + ":";
    std::string Parts = Printable(Track.Lang);
    if (!Track.Name.empty())
        Parts += (Parts.empty() ? "" : ", ") + Printable(Track.Name);
    return Parts.empty() ? std::to_string(Track.Id) : R + " " + Parts;
}

std::string TMediaTracks::Label(const TMediaChapter &Chapter) {
    // Chapter ids count from 0, the label from 1.
    std::string R = std::to_string(Chapter.Id + 1) + ": ";
    if (!Chapter.Name.empty())
        return R + Printable(Chapter.Name);
    // Cuts off fractions: 3725.9 seconds show as 1:02:05. A chapter whose start is not set shows
    // 0:00:00.
    const long long S = Chapter.Start < 0 ? 0 : static_cast<long long>(Chapter.Start);
    char Time[32];
    std::snprintf(Time, sizeof Time, "%lld:%02lld:%02lld", S / 3600, S / 60 % 60, S % 60);
    return R + Time;
}
