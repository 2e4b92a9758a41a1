// SPDX-License-Identifier: GPL-2.0-or-later
// Number texts of the conversation with the player (independent of the
// locale) and trimming. Plain C++. (Quoting and splitting the player's command
// line: playerargs.h.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Converts Text (trimmed) to a number rounded to two decimals; false leaves
// Value untouched.
bool ArgToFloat(const std::string &Text, char Separator, double &Value);
// Sign always present, two decimals: 1.5 -> "+1.50", -10 -> "-10.00".
std::string FloatToArg(char Separator, double Value);
// Rounds to the nearest integer, ties to even. NaN gives 0; values beyond
// the 64-bit range give its bounds.
std::int64_t RoundHalfEven(long double Value);
// Removes every character with a code of 32 or less from both ends.
std::string TrimText(const std::string &S);
// The same without a copy: a view into S.
std::string_view TrimView(const std::string &S);
