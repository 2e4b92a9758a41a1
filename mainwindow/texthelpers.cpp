// SPDX-License-Identifier: GPL-2.0-or-later
#include "mainwindow/texthelpers.h"

#include <charconv>
#include <system_error>

// Cuts text to a prefix and parses whole numbers strictly, reporting bad input through the return
// value.
std::string LeftStr(const std::string &S, std::uint16_t Count) {
    return S.substr(0, Count);
}

bool TryParseWhole(const std::string &Text, int &Value) {
    std::size_t Start = 0;
    while (Start < Text.size() && Text[Start] == ' ')
        ++Start;
    // from_chars accepts a minus but no plus; without the inner check "+-5" would pass as -5.
    if (Start < Text.size() && Text[Start] == '+') {
        ++Start;
        if (Start < Text.size() && Text[Start] == '-')
            return false;
    }
    const char *First = Text.data() + Start;
    const char *Last = Text.data() + Text.size();
    int Parsed = 0;
    const auto Result = std::from_chars(First, Last, Parsed);
    // Leftover characters fail too, as in "12 "; Value then keeps its old content.
    if (Result.ec != std::errc() || Result.ptr != Last)
        return false;
    Value = Parsed;
    return true;
}
