// SPDX-License-Identifier: GPL-2.0-or-later
#include "player/playqueue.h"

#include <utility>

// FFailed is sized from FMedia after the move, so one index serves both vectors; Find relies on
// this when it reads FFailed unchecked.
void TPlayQueue::Replace(std::vector<std::string> Media) {
    FMedia = std::move(Media);
    FFailed.assign(FMedia.size(), false);
    FCurrent = 0;
}

const std::string &TPlayQueue::CurrentMedium() const {
    // Static, because the returned reference must outlive the call.
    static const std::string None;
    return FCurrent < FMedia.size() ? FMedia[FCurrent] : None;
}

std::size_t TPlayQueue::Find(int Step) const {
    const std::size_t N = FMedia.size();
    if (FCurrent >= N)
        return N;
    std::size_t I = FCurrent;
    // Testing I > 0 before the decrement keeps the unsigned index from wrapping. With three media,
    // the first current and the second failed, Find(+1) gives 2 and Find(-1) gives 3, meaning
    // none.
    while (Step > 0 ? I + 1 < N : I > 0) {
        I = Step > 0 ? I + 1 : I - 1;
        if (!FFailed[I])
            return I;
    }
    return N;
}

bool TPlayQueue::HasNext() const {
    return Find(+1) < FMedia.size();
}

bool TPlayQueue::HasPrevious() const {
    return Find(-1) < FMedia.size();
}

bool TPlayQueue::Next() {
    const std::size_t I = Find(+1);
    if (I >= FMedia.size())
        return false;
    FCurrent = I;
    return true;
}

bool TPlayQueue::Previous() {
    const std::size_t I = Find(-1);
    if (I >= FMedia.size())
        return false;
    FCurrent = I;
    return true;
}

bool TPlayQueue::Ended(bool Failed) {
    if (FCurrent >= FMedia.size())
        return false;
    // The mark stays even when Next finds nothing and the failed medium remains current.
    if (Failed)
        FFailed[FCurrent] = true;
    return Next();
}
