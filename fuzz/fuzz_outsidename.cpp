// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: what an outside name means (command line, drop, File open,
// bus).
//
// Byte 0 chooses the way in (its value modulo 4: command line, drop, File
// open, bus); the rest is the name. Relative command-line names are taken
// from "/". Checked besides the sanitizers:
// - a refusal is a sentence (it begins with a capital letter);
// - a local file is a full path that exists and holds no NUL or double quote;
// - a network address has a listed scheme, no control character, and never
//   comes from File open or from a file: URI;
// - the player's command-line piece comes from the command line only;
// - every accepted file or address reaches the player as exactly one
//   argument after its options.
#include "player/outsidename.h"
#include "player/playerargs.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

void Check(bool Ok, const char *What, const std::string &Text) {
    if (!Ok) {
        std::fprintf(stderr, "fuzz_outsidename: check failed: %s: [%s]\n", What, Text.c_str());
        std::abort();
    }
}

bool StartsWithFileScheme(const std::string &Text) {
    if (Text.size() < 5)
        return false;
    std::string Head = Text.substr(0, 5);
    for (char &C : Head)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return Head == "file:";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
    if (Size == 0)
        return 0;
    const TNameSource Sources[] = {TNameSource::nsCommandLine, TNameSource::nsDrop,
                                   TNameSource::nsFileOpen, TNameSource::nsBus};
    const TNameSource Source = Sources[Data[0] % 4];
    const std::string Text(reinterpret_cast<const char *>(Data) + 1, Size - 1);
    const TOutsideName N = ReadOutsideName(Text, Source, "/");
    if (!N.Ok()) {
        Check(std::isupper(static_cast<unsigned char>(N.Problem[0])), "a refusal is a sentence",
              Text);
        return 0;
    }
    switch (N.Kind) {
    case TNameKind::nkLocalFile:
        Check(!N.Medium.empty() && N.Medium[0] == '/', "a local file has its full path", Text);
        Check(N.Medium.find('\0') == std::string::npos && N.Medium.find('"') == std::string::npos,
              "no NUL and no double quote", Text);
        Check(::access(N.Medium.c_str(), F_OK) == 0, "the file exists", Text);
        break;
    case TNameKind::nkNetwork:
        Check(IsNetworkAddress(N.Medium), "a listed network scheme", Text);
        Check(Source != TNameSource::nsFileOpen, "File open gives paths only", Text);
        Check(!StartsWithFileScheme(Text), "a file: URI is never a network address", Text);
        for (const char C : N.Medium)
            Check(static_cast<unsigned char>(C) >= 32 && C != 127 && C != '"',
                  "no control character in an address", Text);
        break;
    case TNameKind::nkPlayerArgs:
        Check(Source == TNameSource::nsCommandLine, "player options from the command line only",
              Text);
        return 0;
    }
    const auto Args =
        SplitCommandLine("/opt/velmora/VideoPlayer.DLL -slave " + QuoteArgument(N.Medium));
    Check(Args.size() == 3 && Args[2] == N.Medium, "the medium is one argument", Text);
    return 0;
}
