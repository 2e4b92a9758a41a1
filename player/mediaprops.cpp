// SPDX-License-Identifier: GPL-2.0-or-later
// The media property list: identify values and the native video size.
#include "player/mediaprops.h"

#include "player/numbers.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

TMediaPropList::~TMediaPropList() {
    Clear();
}

void TMediaPropList::DoChange(int Index) {
    if (FOnChange)
        FOnChange(this, Index);
}

void TMediaPropList::SetValue(const std::string &Name, const std::string &Value) {
    const int I = IndexOf(Name);
    if (I < 0) {
        auto P = std::make_unique<TMediaProp>();
        P->Name = Name;
        P->Value = Value;
        FList.push_back(std::move(P));
        try {
            FIndex.emplace(FList.back()->Name, Count() - 1); // keeps an earlier entry
        } catch (...) {
            FList.pop_back();
            throw;
        }
        DoChange(Count() - 1);
    } else if (FList[static_cast<std::size_t>(I)]->Value != Value) {
        FList[static_cast<std::size_t>(I)]->Value = Value;
        DoChange(I);
    }
}

void TMediaPropList::Clear() {
    if (FList.empty())
        return;
    FIndex.clear();
    while (!FList.empty())
        FList.pop_back();
    DoChange(-1);
}

int TMediaPropList::IndexOf(const std::string &Name) const {
    const std::string_view N = TrimView(Name);
    if (N.empty())
        return -1;
    const auto It = FIndex.find(N);
    return It == FIndex.end() ? -1 : It->second;
}

std::string TMediaPropList::ValueOf(const std::string &Name) const {
    const int I = IndexOf(Name);
    return I < 0 ? std::string() : FList[static_cast<std::size_t>(I)]->Value;
}

const std::string &TMediaPropList::Names(int Index) const {
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("list index out of bounds (" + std::to_string(Index) + ")");
    return FList[static_cast<std::size_t>(Index)]->Name;
}

const std::string &TMediaPropList::Values(int Index) const {
    if (Index < 0 || Index >= Count())
        throw std::out_of_range("list index out of bounds (" + std::to_string(Index) + ")");
    return FList[static_cast<std::size_t>(Index)]->Value;
}

bool TMediaPropList::ParseLine(const std::string &Line) {
    if (ParseVideoOut(Line))
        return true;
    const std::string T = TrimText(Line);
    if (T.size() < 6 || T.compare(0, 3, "ID_") != 0)
        return false;
    const std::size_t P = T.find('='); // 0-based; the 1-based position is P + 1
    if (P == std::string::npos || P + 1 < 5 || P + 1 == T.size())
        return false;
    // The name is trimmed after its prefix is taken off too: a name stored
    // with a blank in front, or an empty one, could never be found again,
    // and every repetition of its line would add one more entry.
    const std::string Name = TrimText(TrimText(T.substr(0, P)).substr(3));
    const std::string Value = TrimText(T.substr(P + 1));
    if (Name.empty() || Value.empty())
        return false;
    SetValue(Name, Value);
    return true;
}

namespace {
// A whole decimal integer, as the text stands (an optional sign, digits).
bool WholeNumber(const std::string &S, int &Value) {
    if (S.empty())
        return false;
    const char *B = S.data();
    const char *E = S.data() + S.size();
    if (*B == '+')
        ++B;
    if (B == E)
        return false;
    const auto R = std::from_chars(B, E, Value);
    return R.ec == std::errc() && R.ptr == E;
}
} // namespace

void TMediaPropList::SetNativeSize(int W, int H) {
    // Every new size is told through its height, the width stored first: a
    // size whose width alone changes tells the height again.
    const std::string Width = std::to_string(W), Height = std::to_string(H);
    const bool NewWidth = ValueOf(PropVideoNativeWidth) != Width;
    SetValue(PropVideoNativeWidth, Width);
    const int I = IndexOf(PropVideoNativeHeight);
    if (NewWidth && I >= 0 && Values(I) == Height)
        DoChange(I);
    else
        SetValue(PropVideoNativeHeight, Height);
}

namespace {
// The sides a video-output line is taken with.
bool PlausibleSide(int Side) {
    return Side >= 16 && Side <= 4095;
}
} // namespace

bool TMediaPropList::ExpectedNativeSize(double ForcedAspect, int &W, int &H) const {
    int SW = 0, SH = 0;
    if (!WholeNumber(TrimText(ValueOf("VIDEO_WIDTH")), SW) || !PlausibleSide(SW) ||
        !WholeNumber(TrimText(ValueOf("VIDEO_HEIGHT")), SH) || !PlausibleSide(SH))
        return false;
    double Aspect = ForcedAspect;
    if (!(Aspect > 0.0)) {
        const std::string Text = TrimText(ValueOf("VIDEO_ASPECT"));
        if (Text.empty())
            return false; // the line that ends the video's identify lines
        const auto R = std::from_chars(Text.data(), Text.data() + Text.size(), Aspect);
        if (R.ec != std::errc() || R.ptr != Text.data() + Text.size() || !std::isfinite(Aspect))
            return false;
    }
    // The player keeps the height and widens the picture to the aspect, or,
    // where that would narrow it, keeps the width and makes it taller; each
    // side it works out is rounded up to an even number. It works in single
    // precision: so does this. (A side far out of range gives no size.)
    if (Aspect > 0.01) {
        const float A = static_cast<float>(Aspect);
        const float Wide = static_cast<float>(SH) * A;
        if (!(Wide < 8192.0f))
            return false;
        const int WideSide = static_cast<int>(Wide) + static_cast<int>(Wide) % 2;
        if (WideSide < SW) {
            const double Tall = static_cast<float>(SW) * (1.0 / A);
            if (!(Tall < 8192.0))
                return false;
            SH = static_cast<int>(Tall) + static_cast<int>(Tall) % 2;
        } else {
            SW = WideSide;
        }
    }
    if (!PlausibleSide(SW) || !PlausibleSide(SH))
        return false;
    W = SW;
    H = SH;
    return true;
}

bool TMediaPropList::ParseVideoOut(const std::string &Line) {
    if (Line.compare(0, 5, "VO: [") != 0)
        return false;
    const std::size_t Arrow = Line.find(" => ");
    if (Arrow == std::string::npos)
        return false;
    std::string S = Line.substr(Arrow + 4);
    const std::size_t Blank = S.find(' ');
    if (Blank == std::string::npos)
        return false;
    S.resize(Blank);
    const std::size_t X = S.find('x');
    if (X == std::string::npos)
        return false;
    int W = 0, H = 0;
    if (!WholeNumber(S.substr(0, X), W) || W < 16 || W > 4095)
        return false;
    if (!WholeNumber(S.substr(X + 1, 5), H) || H < 16 || H > 4095)
        return false;
    SetNativeSize(W, H);
    return true;
}
