// SPDX-License-Identifier: GPL-2.0-or-later
// Number texts and trimming.
#include "player/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

std::int64_t RoundHalfEven(long double Value) {
    // Values from the player can be anything a number text allows: a NaN
    // counts as 0 and anything beyond the 64-bit range ends at its bounds.
    constexpr long double Bound = 9223372036854775808.0L; // 2^63
    if (std::isnan(Value))
        return 0;
    if (Value >= Bound)
        return std::numeric_limits<std::int64_t>::max();
    if (Value < -Bound)
        return std::numeric_limits<std::int64_t>::min();
    // nearbyint follows the current rounding mode, which is to-nearest-even
    // unless someone changed it; do not depend on that.
    const long double Floor = std::floor(Value);
    const long double Diff = Value - Floor;
    long double R;
    if (Diff < 0.5L)
        R = Floor;
    else if (Diff > 0.5L)
        R = Floor + 1;
    else
        R = std::fmod(Floor, 2.0L) == 0 ? Floor : Floor + 1;
    return static_cast<std::int64_t>(R);
}

std::string_view TrimView(const std::string &S) {
    std::size_t B = 0, E = S.size();
    while (B < E && static_cast<unsigned char>(S[B]) <= 32)
        ++B;
    while (E > B && static_cast<unsigned char>(S[E - 1]) <= 32)
        --E;
    return std::string_view(S).substr(B, E - B);
}

std::string TrimText(const std::string &S) {
    return std::string(TrimView(S));
}

bool ArgToFloat(const std::string &Text, char Separator, double &Value) {
    const std::string V = TrimText(Text);
    if (V.empty())
        return false;
    // Check the grammar ourselves: sign, digits with at most one separator,
    // optional exponent. Then let from_chars (locale independent) convert.
    std::string Plain;
    Plain.reserve(V.size());
    std::size_t I = 0;
    if (V[I] == '+' || V[I] == '-') {
        if (V[I] == '-')
            Plain += '-';
        ++I;
    }
    bool Digits = false, SepSeen = false;
    for (; I < V.size(); ++I) {
        const char C = V[I];
        if (C >= '0' && C <= '9') {
            Digits = true;
            Plain += C;
        } else if (C == Separator && !SepSeen) {
            SepSeen = true;
            Plain += '.';
        } else
            break;
    }
    if (!Digits)
        return false;
    if (I < V.size() && (V[I] == 'e' || V[I] == 'E')) {
        Plain += 'e';
        ++I;
        if (I < V.size() && (V[I] == '+' || V[I] == '-'))
            Plain += V[I++];
        bool ExpDigits = false;
        for (; I < V.size() && V[I] >= '0' && V[I] <= '9'; ++I) {
            ExpDigits = true;
            Plain += V[I];
        }
        if (!ExpDigits)
            return false;
    }
    if (I != V.size())
        return false;
    double D = 0;
    const auto Res = std::from_chars(Plain.data(), Plain.data() + Plain.size(), D);
    if (Res.ec != std::errc() || Res.ptr != Plain.data() + Plain.size() || !std::isfinite(D))
        return false;
    // The product of a double and 100 is exact in extended precision.
    const long double Scaled = static_cast<long double>(D) * 100.0L;
    if (std::fabs(Scaled) > 9.0e18L)
        Value = D;
    else
        Value = static_cast<double>(static_cast<long double>(RoundHalfEven(Scaled)) / 100.0L);
    return true;
}

std::string FloatToArg(char Separator, double Value) {
    const char Sign = Value >= 0 ? '+' : '-';
    long double Scaled = std::fabs(static_cast<long double>(Value)) * 100.0L;
    if (!std::isfinite(Scaled) || Scaled > 9.0e18L)
        Scaled = 9.0e18L; // out of reach of any command value
    std::string D = std::to_string(RoundHalfEven(Scaled));
    while (D.size() < 3)
        D.insert(D.begin(), '0');
    std::string R(1, Sign);
    R.append(D, 0, D.size() - 2);
    R += Separator;
    R.append(D, D.size() - 2, 2);
    return R;
}
