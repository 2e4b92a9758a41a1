// SPDX-License-Identifier: GPL-2.0-or-later
// The tags of a local file, read with TagLib, for a medium whose tags the
// player does not print (MPlayer's own audio demuxer prints none of an MP3's
// ID3v2 tags). They join the property list as the player's own clip info
// would, field by field where the player printed none. Plain C++.
#pragma once

#include "player/mediaprops.h"

#include <string>
#include <utility>
#include <vector>

struct TFileTags {
    std::string Title, Artist, Album; // UTF-8, at most MaxTagBytes each
    unsigned Track = 0;               // 0: none
    bool Empty() const { return Title.empty() && Artist.empty() && Album.empty() && Track == 0; }
};

inline constexpr std::size_t MaxTagBytes = 1000;

// Reads the tags of the file at Path (bytes); false when it is no file
// TagLib knows or has none.
bool ReadFileTags(const std::string &Path, TFileTags &Tags);

// The clip info entries to add to Props for Tags: the fields ("title",
// "artist", "album", "track") the player's own clip info lacks, as pairs of
// names (CLIP_INFO_NAMEn, CLIP_INFO_VALUEn numbered after the player's) and
// values, in order.
std::vector<std::pair<std::string, std::string>> ClipInfoFromTags(const TMediaPropList &Props,
                                                                  const TFileTags &Tags);
