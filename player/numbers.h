// SPDX-License-Identifier: GPL-2.0-or-later
// Number texts of the conversation with the player (independent of the
// locale), trimming, quoting and the splitting of the player's command line.
// Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// Wraps S in double quotes when it holds a blank (character 32).
std::string QuoteIfSpace(const std::string &S);
// Splits a command line the way the player's command line is composed:
// blanks separate, double quotes group blanks into one argument and are
// removed.
std::vector<std::string> SplitCommandLine(const std::string &CommandLine);
