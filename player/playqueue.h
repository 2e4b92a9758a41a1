// SPDX-License-Identifier: GPL-2.0-or-later
// The play queue: the media of one opening (several names on the command
// line, a drop of several files, a multiple choice in File open), played in
// order. It holds the players' media addresses and which one is current; it
// starts nothing itself. Plain C++; it is not kept after the program ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TPlayQueue {
public:
    // The queue becomes Media, in order; the first is current (none when
    // Media is empty). What was known about failed media goes.
    void Replace(std::vector<std::string> Media);
    void Clear() { Replace({}); }

    std::size_t Count() const { return FMedia.size(); }
    bool Empty() const { return FMedia.empty(); }
    // The index of the current medium; Count() when the queue is empty.
    std::size_t Current() const { return FCurrent; }
    // The current medium's address; empty when the queue is empty.
    const std::string &CurrentMedium() const;
    const std::string &Medium(std::size_t Index) const { return FMedia.at(Index); }

    // Whether Next() and Previous() would move: a medium after (before) the
    // current one that has not failed.
    bool HasNext() const;
    bool HasPrevious() const;
    // Moves to the next (previous) medium that has not failed; false, and
    // nothing changes, when there is none.
    bool Next();
    bool Previous();

    // The current medium ended by itself: played to its end, or failed
    // (Failed true; the person has been told, and it is skipped from now
    // on). Moves to the next medium that has not failed; false at the end
    // of the queue, where the current one stays.
    bool Ended(bool Failed);
    bool Failed(std::size_t Index) const { return FFailed.at(Index); }

private:
    // The nearest index from the current one in Step's direction whose
    // medium has not failed; Count() when there is none.
    std::size_t Find(int Step) const;

    std::vector<std::string> FMedia;
    std::vector<bool> FFailed;
    std::size_t FCurrent = 0;
};
