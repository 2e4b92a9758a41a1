// SPDX-License-Identifier: GPL-2.0-or-later
#include "player/logstore.h"

#include <algorithm>
#include <limits>

namespace {
// Stores log lines back to back in large text chunks and hands them out by index, as one text or
// in pieces. AddLine fills the last chunk; past the byte limit, DropOld takes whole chunks off the
// front and rewrites the header line that goes before the kept ones. Chunks are numbered by lines
// since the last clear, so a drop leaves the numbers of the kept chunks valid. Changed then calls
// the subscribers that are armed.
constexpr std::size_t ChunkSize = std::size_t(1) << 20;
// Line offsets within a chunk are 32-bit.
constexpr std::size_t MaxStart = std::numeric_limits<std::uint32_t>::max();

std::string SizeText(std::uint64_t Bytes) {
    // The shift rounds down: 1572864 bytes read "1 MB".
    return Bytes >= (1u << 20) ? std::to_string(Bytes >> 20) + " MB"
                               : std::to_string(Bytes) + " bytes";
}
} // namespace

void TLogStore::AddLine(std::string_view Text) {
    const std::size_t Need = Text.size() + 1;
    // A line that does not fit the reserved bytes opens a new chunk, so an append never
    // reallocates a chunk's text. A line longer than ChunkSize gets a chunk reserved to its own
    // length.
    if (FChunks.empty() || FChunks.back().Bytes.size() + Need > FChunks.back().Bytes.capacity() ||
        FChunks.back().Bytes.size() > MaxStart) {
        TChunk &Chunk = FChunks.emplace_back();
        Chunk.Bytes.reserve(std::max(ChunkSize, Need));
        Chunk.FirstLine = FDroppedLines + FLineCount;
    }
    TChunk &Chunk = FChunks.back();
    Chunk.Starts.push_back(static_cast<std::uint32_t>(Chunk.Bytes.size()));
    Chunk.Bytes.append(Text);
    Chunk.Bytes += '\n';
    ++FLineCount;
    FBytes += Need;
    if (FBytes > FMaxBytes)
        DropOld();
    Changed();
}

void TLogStore::SetMaxBytes(std::size_t Value) {
    FMaxBytes = Value;
    if (FBytes > FMaxBytes) {
        DropOld();
        Changed();
    }
}

void TLogStore::DropOld() {
    std::size_t Chunks = 0;
    std::size_t Bytes = FBytes;
    // Stops short of the last chunk, even if that one alone exceeds the limit, so FBytes can stay
    // above FMaxBytes.
    while (Chunks + 1 < FChunks.size() && Bytes > FMaxBytes)
        Bytes -= FChunks[Chunks++].Bytes.size();
    if (Chunks == 0)
        return;
    for (std::size_t I = 0; I < Chunks; ++I) {
        // FDroppedLines has to equal the FirstLine of the first kept chunk; Line relies on it to
        // find a chunk at or before every valid index.
        FDroppedLines += FChunks[I].Starts.size();
        FDroppedBytes += FChunks[I].Bytes.size();
        FLineCount -= FChunks[I].Starts.size();
    }
    FBytes = Bytes;
    FChunks.erase(FChunks.begin(), FChunks.begin() + static_cast<std::ptrdiff_t>(Chunks));
    FHeader = "[" + std::to_string(FDroppedLines) + " older lines (" + SizeText(FDroppedBytes) +
              ") were dropped; the log keeps the newest " + SizeText(FMaxBytes) + "]";
}

void TLogStore::Clear() {
    FChunks.clear();
    FChunks.shrink_to_fit();
    FLineCount = 0;
    FBytes = 0;
    FDroppedLines = FDroppedBytes = 0;
    FHeader.clear();
    ++FClears;
    Changed();
}

std::string_view TLogStore::Line(std::size_t Index) const {
    if (!FHeader.empty()) {
        if (Index == 0)
            return FHeader;
        --Index;
    }
    if (Index >= FLineCount)
        return {};
    // With 100 lines dropped, Index 6 became 5 when the header was taken off and is now 105; in a
    // chunk whose FirstLine is 103, K is 2.
    Index += FDroppedLines;
    // The chunk holding the line: the last one whose first line is not
    // after it.
    auto It = std::upper_bound(FChunks.begin(), FChunks.end(), Index,
                               [](std::size_t I, const TChunk &C) { return I < C.FirstLine; });
    const TChunk &Chunk = *(It - 1);
    const std::size_t K = Index - Chunk.FirstLine;
    const std::size_t Start = Chunk.Starts[K];
    const std::size_t End =
        K + 1 < Chunk.Starts.size() ? Chunk.Starts[K + 1] - 1 : Chunk.Bytes.size() - 1;
    return std::string_view(Chunk.Bytes).substr(Start, End - Start);
}

void TLogStore::ForEachPiece(const std::function<void(std::string_view)> &Piece) const {
    if (!FHeader.empty())
        Piece(FHeader + "\n"); // lines follow it: the last chunk stays
    for (std::size_t I = 0; I < FChunks.size(); ++I) {
        std::string_view Bytes = FChunks[I].Bytes;
        // The LF after the very last line is not part of the text.
        if (I + 1 == FChunks.size())
            Bytes.remove_suffix(1);
        Piece(Bytes);
    }
}

std::string TLogStore::Text() const {
    std::string Result;
    Result.reserve(TextSize());
    ForEachPiece([&Result](std::string_view Piece) { Result.append(Piece); });
    return Result;
}

int TLogStore::Subscribe(TChangeEvent Event) {
    const int Id = FNextId++;
    FSubscribers.push_back({Id, true, std::move(Event)});
    ++FArmed;
    return Id;
}

void TLogStore::Rearm(int Id) {
    for (TSubscriber &S : FSubscribers)
        if (S.Id == Id && !S.Armed) {
            S.Armed = true;
            ++FArmed;
        }
}

void TLogStore::Unsubscribe(int Id) {
    // FArmed must match the number of armed entries, because Changed returns at once when it is 0.
    for (const TSubscriber &S : FSubscribers)
        if (S.Id == Id && S.Armed)
            --FArmed;
    FSubscribers.erase(std::remove_if(FSubscribers.begin(), FSubscribers.end(),
                                      [Id](const TSubscriber &S) { return S.Id == Id; }),
                       FSubscribers.end());
}

void TLogStore::Changed() {
    if (FArmed == 0)
        return;
    // Copies: a subscriber may subscribe, unsubscribe or rearm from its event.
    std::vector<TChangeEvent> Fire;
    for (TSubscriber &S : FSubscribers)
        if (S.Armed) {
            // Disarmed before any event runs, so that a Rearm made inside an event holds for the
            // next change. An event that an earlier one in Fire unsubscribes is still called.
            S.Armed = false;
            Fire.push_back(S.Event);
        }
    FArmed = 0;
    for (const TChangeEvent &Event : Fire)
        if (Event)
            Event();
}
