// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the splitting of the player's command line into arguments.
//
// The input is a list of tokens separated by NUL bytes. Checked besides the
// sanitizers:
// - the input as one command line splits into arguments, and joining those
//   again (each non-empty one through QuoteArgument) splits into the same
//   non-empty arguments;
// - the tokens, empty ones left out, joined with blanks after QuoteArgument,
//   split back into exactly the tokens (double quotes and backslashes
//   included);
// - a token that MediaNameProblem lets through, put as the medium after the
//   player's options, comes back as exactly one argument equal to it and
//   adds no option.
#include "player/outsidename.h"
#include "player/playerargs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool Ok, const char *What, const std::string &Text) {
    if (!Ok) {
        std::fprintf(stderr, "fuzz_playerargs: check failed: %s: [%s]\n", What, Text.c_str());
        std::abort();
    }
}

std::string Join(const std::vector<std::string> &Args) {
    std::string Line;
    for (const auto &A : Args) {
        if (!Line.empty())
            Line += ' ';
        Line += QuoteArgument(A);
    }
    return Line;
}

std::vector<std::string> NonEmpty(std::vector<std::string> Args) {
    std::vector<std::string> R;
    for (auto &A : Args)
        if (!A.empty())
            R.push_back(std::move(A));
    return R;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    const std::string Input(reinterpret_cast<const char *>(Data), Size);

    // The input as it stands.
    const auto Split = SplitCommandLine(Input);
    const auto Args = NonEmpty(Split);
    Check(NonEmpty(SplitCommandLine(Join(Args))) == Args, "split, joined and split again", Input);

    // The tokens.
    std::vector<std::string> Tokens;
    std::string Cur;
    for (std::size_t I = 0; I <= Size; ++I) {
        if (I == Size || Input[I] == '\0') {
            if (!Cur.empty())
                Tokens.push_back(Cur);
            Cur.clear();
        } else {
            Cur += Input[I];
        }
    }
    const std::string Line = Join(Tokens);
    Check(SplitCommandLine(Line) == Tokens, "joined tokens split back", Line);

    // Each token as the medium of a command line.
    for (std::size_t I = 0; I <= Size;) {
        std::size_t End = Input.find('\0', I);
        if (End == std::string::npos)
            End = Size;
        const std::string Name = Input.substr(I, End - I);
        I = End + 1;
        if (!MediaNameProblem(Name).empty())
            continue;
        const std::string Command =
            "/opt/velmora/VideoPlayer.DLL -quiet -slave " + QuoteArgument(Name);
        const auto Parts = SplitCommandLine(Command);
        Check(Parts.size() == 4 && Parts[3] == Name, "the medium is one argument", Name);
    }
    return 0;
}
