// SPDX-License-Identifier: GPL-2.0-or-later
// The log of a run: every command line the player was started with and every
// output line that is not a status answer, in order. It keeps the newest
// MaxBytes of them; once older lines were dropped, its first line says how
// many. Plain C++, so that the engine keeps it whether or not a window shows
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TLogStore {
public:
    // Told of a change; see Subscribe.
    using TChangeEvent = std::function<void()>;

    static constexpr std::size_t DefaultMaxBytes = std::size_t(64) << 20;

    TLogStore() = default;
    TLogStore(const TLogStore &) = delete;
    TLogStore &operator=(const TLogStore &) = delete;

    // Appends Text as the new last line; an empty text is an empty line.
    void AddLine(std::string_view Text);
    // Deletes every line.
    void Clear();

    // Lines, the note about dropped lines included.
    std::size_t LineCount() const { return FLineCount + (FHeader.empty() ? 0 : 1); }
    // Bytes of Text(): the lines with an LF between each two.
    std::size_t TextSize() const {
        return (FHeader.empty() ? 0 : FHeader.size() + 1) + (FLineCount ? FBytes - 1 : 0);
    }
    // How much of the log is kept: about this many bytes of the newest
    // lines (whole chunks of about a megabyte are dropped; at least one
    // stays). Lowering it drops at once.
    void SetMaxBytes(std::size_t Value);
    std::size_t MaxBytes() const { return FMaxBytes; }
    // Lines and bytes dropped from the front since the last clear.
    std::uint64_t DroppedLines() const { return FDroppedLines; }
    std::uint64_t DroppedBytes() const { return FDroppedBytes; }
    // By how many places the kept lines have moved towards the front since
    // the last clear (the note counts as a line): a view that showed line N
    // now finds it at N - (Shifted() - what it was then).
    std::uint64_t Shifted() const { return FDroppedLines - (FHeader.empty() ? 0 : 1); }
    // Line Index (0 .. LineCount-1), without its LF. Valid until the next
    // change of the store.
    std::string_view Line(std::size_t Index) const;
    // The whole log with an LF between each two lines.
    std::string Text() const;
    // Hands Text() over in pieces, in order, without copying it; each piece
    // ends at the end of a line.
    void ForEachPiece(const std::function<void(std::string_view)> &Piece) const;
    // Grows by one at every clear, so a view can tell "cleared and grown
    // again" from "grown".
    std::uint64_t Clears() const { return FClears; }

    // Change notification for views, coalesced: a subscriber is told of the
    // first change after it subscribed or last called Rearm, and of nothing
    // more until it calls Rearm again (typically once it has caught up, on
    // the next turn of its event loop). Returns an id for Rearm and
    // Unsubscribe.
    int Subscribe(TChangeEvent Event);
    void Rearm(int Id);
    void Unsubscribe(int Id);

private:
    // The lines, each followed by an LF, in chunks of about a megabyte; a
    // line is never split between two chunks, so a flood is never copied
    // again as the log grows and a line is one contiguous piece.
    struct TChunk {
        std::string Bytes;
        std::vector<std::uint32_t> Starts; // offset of each line in Bytes
        std::size_t FirstLine = 0;         // number of the chunk's first line
    };
    void Changed();
    void DropOld();

    std::vector<TChunk> FChunks;
    std::size_t FLineCount = 0;
    std::size_t FBytes = 0; // including the LF after the last line
    std::size_t FMaxBytes = DefaultMaxBytes;
    std::uint64_t FDroppedLines = 0;
    std::uint64_t FDroppedBytes = 0;
    std::string FHeader; // the note about the dropped lines, once there are
    std::uint64_t FClears = 0;

    struct TSubscriber {
        int Id;
        bool Armed;
        TChangeEvent Event;
    };
    std::vector<TSubscriber> FSubscribers;
    std::size_t FArmed = 0; // subscribers to tell of the next change
    int FNextId = 1;
};
