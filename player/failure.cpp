// SPDX-License-Identifier: GPL-2.0-or-later
// Why a run failed: the player's own lines that tell of it, and the message
// that the user reads.
#include "player/failure.h"

#include "player/outsidename.h"

#include "player/numbers.h"
#include "player/playerargs.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace {

// Output lines of the player are sorted by phrase matching into reasons, crash reports and decoder
// errors, and a failed run is turned into text for the user. DescribeRunFailure expects the kind
// and the reason lines already gathered in TRunFailure; it names the medium through
// MediaDisplayName and picks its advice from the kind, the address and the reasons. Media
// addresses are split as command lines, and the last argument is taken as the medium. Nothing here
// keeps state between calls.
std::string Lower(const std::string &S) {
    std::string R = S;
    for (char &C : R)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return R;
}

bool Contains(std::string_view Text, const char *Part) {
    return Text.find(Part) != std::string_view::npos;
}

bool ContainsAny(std::string_view Text, std::initializer_list<const char *> Parts) {
    return std::any_of(Parts.begin(), Parts.end(),
                       [&](const char *Part) { return Contains(Text, Part); });
}

// An address with a scheme of any kind but "file": the player reaches it
// itself, so it is named whole and its advice is about the network.
bool IsUrlAddress(const std::string &Medium) {
    const std::size_t Colon = Medium.find("://");
    if (Colon == std::string::npos || Colon == 0)
        return false;
    const std::string Scheme = Lower(Medium.substr(0, Colon));
    return Scheme != "file" && std::all_of(Scheme.begin(), Scheme.end(), [](char C) {
               return std::isalnum(static_cast<unsigned char>(C)) || C == '+' || C == '-' ||
                      C == '.';
           });
}

std::string Reasons(const std::vector<std::string> &Lines) {
    std::string R;
    for (const std::string &L : Lines)
        R += "\n" + L;
    return R;
}

// Every line the player prints is looked at: only its start, which is where
// the player's messages say what went wrong. A flood or a line of megabytes
// costs no more than a short line.
constexpr std::size_t ReasonScanChars = 512;

// The two loops below read only the caller's line, a buffer on the stack
// and a table that is never written after it is made: nothing another
// thread touches. The thread sanitizer's check of every character read
// would make each line of a flood cost many times what it costs otherwise.
#if defined(__SANITIZE_THREAD__)
#define VELMORA_UNSHARED_ONLY __attribute__((no_sanitize("thread")))
#else
#define VELMORA_UNSHARED_ONLY
#endif

// Words looked for in a line's start (lower-case ASCII), each with its
// kind, in one pass over the text: at each character only the words that
// begin with it are compared. Every line of a flood goes through this, so
// the loop is kept to plain arrays (it stays cheap in a build without
// optimisation, and under the sanitizers, too).
class TWordSet {
public:
    struct TWord {
        const char *Text;
        unsigned Kind;
    };
    TWordSet(std::initializer_list<TWord> Words) {
        for (const TWord &W : Words) {
            if (FCount == MaxWords)
                throw std::logic_error("too many words in a word set");
            const auto First = static_cast<unsigned char>(W.Text[0]);
            FWord[FCount] = W.Text;
            FLength[FCount] = std::strlen(W.Text);
            FKind[FCount] = W.Kind;
            FNext[FCount] = FFirst[First];
            FFirst[First] = ++FCount;
        }
    }
    // The kinds of all the words found in Text.
    VELMORA_UNSHARED_ONLY unsigned KindsIn(std::string_view Text) const {
        const char *const P = Text.data();
        const std::size_t Size = Text.size();
        unsigned Kinds = 0;
        for (std::size_t I = 0; I < Size; ++I)
            for (int K = FFirst[static_cast<unsigned char>(P[I])]; K != 0; K = FNext[K - 1]) {
                const std::size_t Length = FLength[K - 1];
                if (Size - I < Length)
                    continue;
                // Most candidates differ at once; an inline loop leaves them
                // there.
                const char *const W = FWord[K - 1];
                std::size_t J = 1;
                while (J < Length && P[I + J] == W[J])
                    ++J;
                if (J == Length)
                    Kinds |= FKind[K - 1];
            }
        return Kinds;
    }

private:
    static constexpr int MaxWords = 64;
    int FCount = 0;
    int FFirst[256] = {}; // 1 + the last word that begins with the character; 0: none
    int FNext[MaxWords] = {};
    const char *FWord[MaxWords] = {};
    std::size_t FLength[MaxWords] = {};
    unsigned FKind[MaxWords] = {};
};

// The trimmed start of Line with its ASCII letters in lower case (the words
// looked for are ASCII), in Buffer.
VELMORA_UNSHARED_ONLY std::string_view LowerStart(const std::string &Line,
                                                  char (&Buffer)[ReasonScanChars]) {
    const std::string_view Start = TrimView(Line).substr(0, ReasonScanChars);
    const char *const From = Start.data();
    const std::size_t Size = Start.size();
    for (std::size_t I = 0; I < Size; ++I) {
        const char C = From[I];
        Buffer[I] = C >= 'A' && C <= 'Z' ? static_cast<char>(C + ('a' - 'A')) : C;
    }
    return std::string_view(Buffer, Size);
}

} // namespace

TLineKinds ClassifyLine(const std::string &Line) {
    enum : unsigned { Noise = 1, Reason = 2, Decoder = 4 };
    static const TWordSet Words{
        // What the player prints about the devices and services it probes
        // at every start, whether the medium plays or not; and a seek it
        // cannot make (its first seek to the start, in an AVI without an
        // index), after which it plays on.
        {"lirc", Noise},
        {"do_connect", Noise},
        {"connect: no such file", Noise},
        {"property", Noise},
        {"ans_error", Noise},
        {"vdpau", Noise},
        {"/dev/rtc", Noise},
        {"rtc init", Noise},
        {"config file", Noise},
        {"[ao", Noise},
        {"ao:", Noise},
        {"audio driver", Noise},
        {"audio output", Noise},
        {"joystick", Noise},
        {"appleir", Noise},
        {"cannot seek", Noise},
        // What tells of an error.
        {"not found", Reason},
        {"failed", Reason},
        {"cannot", Reason},
        {"can't", Reason},
        {"couldn't", Reason},
        {"could not", Reason},
        {"error", Reason},
        {"invalid", Reason},
        {"no such", Reason},
        {"denied", Reason},
        {"refused", Reason},
        {"unable", Reason},
        {"missing", Reason},
        {"corrupt", Reason},
        {"unsupported", Reason},
        {"not supported", Reason},
        {"timed out", Reason},
        {"timeout", Reason},
        {"interrupted by signal", Reason},
        {"crashed", Reason},
        {"not installed", Reason},
        // The medium's data cannot be decoded.
        {"error while decoding", Decoder},
        {"decoding error", Decoder},
        {"decode error", Decoder},
        {"moov atom not found", Decoder},
        {"could not find codec parameters", Decoder},
        {"invalid data found", Decoder},
    };
    char Buffer[ReasonScanChars];
    const unsigned Kinds = Words.KindsIn(LowerStart(Line, Buffer));
    TLineKinds R;
    R.Reason = (Kinds & Reason) != 0 && (Kinds & Noise) == 0;
    R.DecoderError = (Kinds & Decoder) != 0;
    return R;
}

bool IsReasonLine(const std::string &Line) {
    return ClassifyLine(Line).Reason;
}

bool IsPlayerFaultLine(const std::string &Line) {
    const std::string_view T = TrimView(Line);
    if (T.empty() || (T[0] != 'M' && T[0] != '-'))
        return false;
    return T.compare(0, 29, "MPlayer interrupted by signal") == 0 ||
           T.compare(0, 15, "MPlayer crashed") == 0 || T.compare(0, 17, "- MPlayer crashed") == 0;
}

bool IsDecoderErrorLine(const std::string &Line) {
    return ClassifyLine(Line).DecoderError;
}

std::string MediaDisplayName(const std::string &MediaAddr) {
    const std::vector<std::string> Args = SplitCommandLine(MediaAddr);
    // Options may stand before the medium, so the last argument is the one to name. An address
    // that splits into nothing is used as it is.
    const std::string Medium = Args.empty() ? MediaAddr : Args.back();
    if (IsUrlAddress(Medium))
        return Medium;
    const std::size_t Slash = Medium.find_last_of('/');
    // "/films/a.avi" gives "a.avi". A path that ends in a slash stays whole, since cutting it
    // would leave an empty name.
    return Slash == std::string::npos || Slash + 1 == Medium.size() ? Medium
                                                                    : Medium.substr(Slash + 1);
}

namespace {

// Well-formed UTF-8 without control characters.
bool CleanUtf8(const std::string &S) {
    std::size_t I = 0;
    while (I < S.size()) {
        const auto C = static_cast<unsigned char>(S[I]);
        if (C < 0x20 || C == 0x7f)
            return false;
        if (C < 0x80) {
            ++I;
            continue;
        }
        int More = 0;
        std::uint32_t Code = 0;
        // The high bits of the lead byte tell how many continuation bytes follow; its remaining
        // bits start the code point.
        if ((C & 0xe0) == 0xc0) {
            More = 1;
            Code = C & 0x1f;
        } else if ((C & 0xf0) == 0xe0) {
            More = 2;
            Code = C & 0x0f;
        } else if ((C & 0xf8) == 0xf0) {
            More = 3;
            Code = C & 0x07;
        } else {
            // A continuation byte without a lead, or a lead of 0xf8 and above, ends up here.
            return false;
        }
        // The last byte of the sequence must lie inside the string: a lone 0xC3 at the end needs
        // index 1 of a size of 1 and fails.
        if (I + static_cast<std::size_t>(More) >= S.size())
            return false;
        for (int K = 1; K <= More; ++K) {
            const auto N = static_cast<unsigned char>(S[I + static_cast<std::size_t>(K)]);
            if ((N & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: 0xC3 0xA9 starts with 3 and becomes 0xE9, "é".
            Code = (Code << 6) | (N & 0x3f);
        }
        // The smallest code point that needs each length, indexed by More. It rejects overlong
        // forms: 0xC0 0xAF decodes to 0x2F, below the 0x80 that two bytes require.
        static const std::uint32_t Least[] = {0, 0x80, 0x800, 0x10000};
        // Besides overlong forms, this refuses values past the end of Unicode, UTF-16 surrogates,
        // and the control characters 0x80 to 0x9f, which the single-byte test cannot see.
        if (Code < Least[More] || Code > 0x10ffff || (Code >= 0xd800 && Code <= 0xdfff) ||
            (Code >= 0x80 && Code <= 0x9f))
            return false;
        I += static_cast<std::size_t>(More) + 1;
    }
    return true;
}

} // namespace

bool NetworkMediaTitle(const std::string &MediaAddr, std::string &Title) {
    const std::vector<std::string> Args = SplitCommandLine(MediaAddr);
    std::string Medium = Args.empty() ? MediaAddr : Args.back();
    Medium.erase(std::remove(Medium.begin(), Medium.end(), '"'), Medium.end());
    if (!IsUrlAddress(Medium))
        return false;
    const std::size_t End = std::min(Medium.find_first_of("?#"), Medium.size());
    std::string Path = Medium.substr(0, End);
    while (!Path.empty() && Path.back() == '/')
        Path.pop_back();
    const std::size_t Slash = Path.find_last_of('/');
    const std::string Segment = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
    std::string Decoded;
    // Decoding follows the split, so an encoded slash stays part of the title: "a%2Fb" becomes
    // "a/b".
    const bool Whole = PercentDecode(Segment, Decoded);
    Title = Whole && CleanUtf8(Decoded) ? Decoded : Segment;
    return true;
}

std::string DescribeRunFailure(const TRunFailure &Failure) {
    // The medium whole (a folder, or a file of the same name in another
    // folder, would otherwise read the same), bounded for the box; the log
    // has it on the player's command line.
    const std::vector<std::string> Medium = SplitCommandLine(Failure.MediaAddr);
    const std::string Name =
        "\"" + DisplayedName(Medium.empty() ? Failure.MediaAddr : Medium.back()) + "\"";
    const std::string Said = Failure.Reasons.empty()
                                 ? std::string("\n\nThe player ended without saying why.")
                                 : "\n\nThe player said:" + Reasons(Failure.Reasons);
    const std::string All = Lower(Reasons(Failure.Reasons));
    switch (Failure.Kind) {
    case rfNone:
        return {};
    case rfPlayerMissing:
        return "Velmora could not play " + Name + ": the player program MPlayer is not installed." +
               Said +
               "\n\nInstall the package \"mplayer\" (for example with \"sudo apt install "
               "mplayer\") and try again.";
    case rfPlayerBroken:
        return "Velmora could not play " + Name + ": the player program MPlayer cannot be run." +
               Said + "\n\nReinstall the package \"mplayer\" and try again.";
    case rfCrashed: {
        std::string Text = "The player failed on " + Name;
        if (Failure.Signal > 0)
            Text += " (it was ended by signal " + std::to_string(Failure.Signal) + ")";
        return Text + "." + Said +
               "\n\nThe file may be damaged, or the player cannot handle it. Try another file.";
    }
    case rfHung:
        return "The player stopped responding while playing " + Name +
               ", so Velmora stopped it.\n\nTry again. If it happens again, the file may be "
               "damaged, or the player cannot handle it.";
    case rfNotStarted:
    case rfNothingShown:
        break;
    }
    std::string Advice;
    const std::vector<std::string> Args = SplitCommandLine(Failure.MediaAddr);
    if (ContainsAny(All, {"error parsing option", "unknown option"}))
        Advice = "The player did not accept an option. Check the extra parameters (Options > "
                 "Params) and try again.";
    else if (!Args.empty() && IsUrlAddress(Args.back()))
        Advice = "Check the address and the network connection, then try again.";
    else if (ContainsAny(All, {"file not found", "no such file"}))
        Advice = "Check that the file exists and that its name is spelled correctly.";
    else if (Contains(All, "permission denied"))
        Advice = "Check that you are allowed to read the file.";
    else
        Advice = "The file may not be an audio or video file, or it may be damaged or "
                 "incomplete. Try another file.";
    return "Velmora could not play " + Name + "." + Said + "\n\n" + Advice;
}
