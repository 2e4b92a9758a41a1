// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the number texts of the conversation with the player.
//
// Input layout: byte 0 chooses the separator ("," for a comma, any other
// byte for "."); the rest is the text given to ArgToFloat.
//
// Checked besides the sanitizers, against a reference written here:
// - ArgToFloat accepts exactly the texts that are, once trimmed, an optional
//   sign, digits with at most one separator, and an optional exponent, with a
//   finite value (texts that over- or underflow may go either way);
// - a refused text leaves the value untouched;
// - an accepted value is finite and is the text's value rounded to two
//   decimals;
// - FloatToArg writes sign, digits, separator and two digits; its text reads
//   back, and below 1e13 (where a double still holds every hundredth) to the
//   same value, which is written again the same.
#include "player/numbers.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool Ok, const char *What, const std::string &Text) {
    if (!Ok) {
        std::fprintf(stderr, "fuzz_numbers: check failed: %s: [%s]\n", What, Text.c_str());
        std::abort();
    }
}

bool Digit(char C) {
    return C >= '0' && C <= '9';
}

// The accepted grammar, on the trimmed text; Plain gets the text with "." as
// separator for strtod.
bool Grammar(const std::string &T, char Sep, std::string &Plain) {
    std::size_t I = 0;
    Plain.clear();
    if (I < T.size() && (T[I] == '+' || T[I] == '-'))
        Plain += T[I++];
    std::size_t Digits = 0;
    bool SepSeen = false;
    for (; I < T.size(); ++I) {
        if (Digit(T[I])) {
            ++Digits;
            Plain += T[I];
        } else if (T[I] == Sep && !SepSeen) {
            SepSeen = true;
            Plain += '.';
        } else
            break;
    }
    if (Digits == 0)
        return false;
    if (I < T.size() && (T[I] == 'e' || T[I] == 'E')) {
        Plain += T[I++];
        if (I < T.size() && (T[I] == '+' || T[I] == '-'))
            Plain += T[I++];
        std::size_t ExpDigits = 0;
        for (; I < T.size() && Digit(T[I]); ++I, ++ExpDigits)
            Plain += T[I];
        if (ExpDigits == 0)
            return false;
    }
    return I == T.size();
}

bool Same(double A, double B) {
    return std::memcmp(&A, &B, sizeof A) == 0;
}

void CheckArgText(const std::string &Text, char Sep) {
    std::size_t I = 0;
    Check(Text.size() >= 5 && (Text[0] == '+' || Text[0] == '-'), "FloatToArg writes a sign", Text);
    for (I = 1; I + 3 < Text.size(); ++I)
        Check(Digit(Text[I]), "FloatToArg writes digits", Text);
    Check(Text[Text.size() - 3] == Sep && Digit(Text[Text.size() - 2]) && Digit(Text.back()),
          "FloatToArg ends in the separator and two digits", Text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::setlocale(LC_ALL, "C"); // the reference's strtod reads "." only
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    if (Size == 0)
        return 0;
    const char Sep = Data[0] == ',' ? ',' : '.';
    const std::string Text(reinterpret_cast<const char *>(Data + 1), Size - 1);

    const double Untouched = -123456.789;
    double Value = Untouched;
    const bool Ok = ArgToFloat(Text, Sep, Value);

    std::string Plain;
    const bool Valid = Grammar(TrimText(Text), Sep, Plain);
    if (!Valid) {
        Check(!Ok, "a text outside the grammar is refused", Text);
    } else {
        errno = 0;
        const double Ref = std::strtod(Plain.c_str(), nullptr);
        const bool Range = errno == ERANGE || !std::isfinite(Ref);
        if (!Range)
            Check(Ok, "a finite number in the grammar is accepted", Text);
        if (Ok && !Range) {
            const long double Scaled = static_cast<long double>(Ref) * 100.0L;
            if (std::fabs(Scaled) <= 9.0e18L) {
                const long double Diff = std::fabs(static_cast<long double>(Value) - Ref);
                Check(Diff <= 0.005L + 1e-12L * std::fabs(Ref), "rounded to two decimals", Text);
                const long double Hundredths = static_cast<long double>(Value) * 100.0L;
                Check(std::fabs(Hundredths - std::nearbyint(Hundredths)) <=
                          1e-6L * std::max(1.0L, std::fabs(Hundredths)),
                      "a multiple of 0.01", Text);
            } else {
                Check(Same(Value, Ref), "too large to round: the value as it is", Text);
            }
        }
    }
    if (!Ok) {
        Check(Same(Value, Untouched), "a refused text leaves the value", Text);
        return 0;
    }
    Check(std::isfinite(Value), "an accepted value is finite", Text);

    const std::string Arg = FloatToArg(Sep, Value);
    CheckArgText(Arg, Sep);
    double Back = Untouched;
    Check(ArgToFloat(Arg, Sep, Back), "FloatToArg's text reads back", Arg);
    // Beyond 1e13 a double no longer holds every hundredth.
    if (std::fabs(Value) < 1e13) {
        Check(Back == Value, "and reads back to the same value", Arg);
        Check(FloatToArg(Sep, Back) == Arg, "and is written again the same", Arg);
    }
    return 0;
}
