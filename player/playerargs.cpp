// SPDX-License-Identifier: GPL-2.0-or-later
// The player's command line: quoting and splitting.
#include "playerargs.h"

std::string QuoteIfSpace(const std::string &S) {
    if (S.find(' ') == std::string::npos)
        return S;
    return '"' + S + '"';
}

std::vector<std::string> SplitCommandLine(const std::string &CommandLine) {
    std::vector<std::string> Args;
    std::string Cur;
    bool InArg = false, Quoted = false;
    for (const char C : CommandLine) {
        if (C == '"') {
            Quoted = !Quoted;
            InArg = true;
        } else if (C == ' ' && !Quoted) {
            if (InArg)
                Args.push_back(std::move(Cur));
            Cur.clear();
            InArg = false;
        } else {
            Cur += C;
            InArg = true;
        }
    }
    if (InArg)
        Args.push_back(std::move(Cur));
    return Args;
}
