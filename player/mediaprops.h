// SPDX-License-Identifier: GPL-2.0-or-later
// The media property list: ID_ values and the native video size, in order of
// first appearance. Needs nothing of the player around it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The names of the entries that the program reads. An ID_ line of the
// player's identify output gives its entry without the "ID_" prefix (ID_LENGTH
// becomes LENGTH); the native video size comes from its video-output line.
inline constexpr char PropVideoNativeWidth[] = "VIDEONATIVE_WIDTH";
inline constexpr char PropVideoNativeHeight[] = "VIDEONATIVE_HEIGHT"; // set after the width
inline constexpr char PropLength[] = "LENGTH";                        // seconds, with a point
inline constexpr char PropAudioId[] = "AUDIO_ID";  // present: the medium has sound
inline constexpr char PropVideoId[] = "VIDEO_ID";  // present: the medium has a picture
inline constexpr char PropSeekable[] = "SEEKABLE"; // "0": the medium cannot seek
// The clip's information as numbered pairs: PropClipInfoName + "0" names the
// field whose text PropClipInfoValue + "0" holds, and so on.
inline constexpr char PropClipInfoName[] = "CLIP_INFO_NAME";
inline constexpr char PropClipInfoValue[] = "CLIP_INFO_VALUE";

// Sender is the object that reports the change: the list itself, or the
// player when the player passes the notification on.
using TMediaPropIndexEvent = std::function<void(void *Sender, int Index)>;

class TMediaProp {
public:
    std::string Name;
    std::string Value;
};

class TMediaPropList {
public:
    TMediaPropList() = default;
    virtual ~TMediaPropList();
    TMediaPropList(const TMediaPropList &) = delete;
    TMediaPropList &operator=(const TMediaPropList &) = delete;

    // Adds an entry named Name (stored as given) or updates the value of the
    // one IndexOf finds; notifies the entry's index when something changed.
    void SetValue(const std::string &Name, const std::string &Value);
    // Removes every entry; notifies -1 once when there were any.
    void Clear();
    // Index of the entry whose stored name is exactly Name trimmed; -1 when
    // there is none or Name is blank. A hashed lookup.
    int IndexOf(const std::string &Name) const;
    // Value of the entry IndexOf finds, or an empty text.
    std::string ValueOf(const std::string &Name) const;
    int Count() const { return static_cast<int>(FList.size()); }
    // Throw std::out_of_range for an index outside 0 .. Count-1.
    const std::string &Names(int Index) const;
    const std::string &Values(int Index) const;
    // Takes one output line of the player; true when it was a video-output
    // line with a size, or an ID_ line with a name and a value.
    bool ParseLine(const std::string &Line);
    // Takes the native video size of a video-output line ("VO: [...] ... =>
    // WxH ..."); true when a size was stored.
    bool ParseVideoOut(const std::string &Line);
    // The size the video-output line will give, worked out from the identify
    // lines that come before it (ID_VIDEO_WIDTH, ID_VIDEO_HEIGHT and
    // ID_VIDEO_ASPECT): the video's size after its aspect, ForcedAspect
    // (width over height) when it is above 0, otherwise the medium's own,
    // rounded as the player rounds it. False while the lines give no size,
    // or one that a video-output line could not give.
    bool ExpectedNativeSize(double ForcedAspect, int &W, int &H) const;

    // The change callback; Sender is the list.
    void SetOnChange(TMediaPropIndexEvent Event) { FOnChange = std::move(Event); }

protected:
    virtual void DoChange(int Index);

private:
    void SetNativeSize(int W, int H);

    std::vector<std::unique_ptr<TMediaProp>> FList;
    // Index of each stored name, the first entry of that name; the keys view
    // the entries' names, which never change while an entry lives. (Only a
    // blank or untrimmed name can be stored twice; IndexOf never finds one.)
    std::unordered_map<std::string_view, int> FIndex;
    TMediaPropIndexEvent FOnChange;
};
