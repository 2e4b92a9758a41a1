// SPDX-License-Identifier: GPL-2.0-or-later
#include "player/filetags.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tstring.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace {

// At most MaxTagBytes, cut between UTF-8 sequences, with line breaks and
// other control characters as blanks: the value stays one line.
std::string Clean(const TagLib::String &S) {
    std::string R = S.to8Bit(true);
    for (char &C : R)
        if (static_cast<unsigned char>(C) < 32 || C == 127)
            C = ' ';
    if (R.size() > MaxTagBytes) {
        std::size_t Cut = MaxTagBytes;
        while (Cut > 0 && (static_cast<unsigned char>(R[Cut]) & 0xC0) == 0x80)
            --Cut;
        R.resize(Cut);
    }
    const auto Blank = [](unsigned char C) { return C == ' '; };
    while (!R.empty() && Blank(static_cast<unsigned char>(R.back())))
        R.pop_back();
    R.erase(R.begin(), std::find_if(R.begin(), R.end(),
                                    [&](char C) { return !Blank(static_cast<unsigned char>(C)); }));
    return R;
}

std::string Lower(std::string S) {
    for (char &C : S)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return S;
}

} // namespace

bool ReadFileTags(const std::string &Path, TFileTags &Tags) {
    Tags = TFileTags();
    // Only a regular file: a FIFO's or a device's bytes read here would be
    // taken from the player, and a FIFO nobody writes to would block.
    struct stat Info;
    if (::stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
        return false;
    // Only the tags: reading the audio properties would scan the file.
    TagLib::FileRef File(Path.c_str(), false);
    if (File.isNull() || File.tag() == nullptr)
        return false;
    const TagLib::Tag *Tag = File.tag();
    Tags.Title = Clean(Tag->title());
    Tags.Artist = Clean(Tag->artist());
    Tags.Album = Clean(Tag->album());
    Tags.Track = Tag->track();
    return !Tags.Empty();
}

std::vector<std::pair<std::string, std::string>> ClipInfoFromTags(const TMediaPropList &Props,
                                                                  const TFileTags &Tags) {
    // The player's own fields, by name in any case, and the next number.
    std::vector<std::string> Have;
    int Next = 0;
    while (Next < 1000) {
        const int I = Props.IndexOf(PropClipInfoName + std::to_string(Next));
        if (I < 0)
            break;
        Have.push_back(Lower(Props.Values(I)));
        ++Next;
    }
    const auto Has = [&](const char *Name) {
        return std::find(Have.begin(), Have.end(), Name) != Have.end() ||
               (std::string(Name) == "artist" &&
                std::find(Have.begin(), Have.end(), "author") != Have.end());
    };
    std::vector<std::pair<std::string, std::string>> Add;
    const auto Field = [&](const char *Name, const std::string &Value) {
        if (Value.empty() || Has(Name))
            return;
        Add.emplace_back(PropClipInfoName + std::to_string(Next), Name);
        Add.emplace_back(PropClipInfoValue + std::to_string(Next), Value);
        ++Next;
    };
    Field("title", Tags.Title);
    Field("artist", Tags.Artist);
    Field("album", Tags.Album);
    Field("track", Tags.Track > 0 ? std::to_string(Tags.Track) : std::string());
    return Add;
}
