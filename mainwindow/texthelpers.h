// SPDX-License-Identifier: GPL-2.0-or-later
// Small text helpers of the main window.
#pragma once

#include <cstdint>
#include <string>

// The first Count characters of S, or S whole when it is shorter.
std::string LeftStr(const std::string &S, std::uint16_t Count);
// A whole decimal number (leading blanks and a sign allowed); false when
// Text is anything else or does not fit.
bool TryParseWhole(const std::string &Text, int &Value);
