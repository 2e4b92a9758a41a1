// SPDX-License-Identifier: GPL-2.0-or-later
// The reading of outside names: kinds, checks and words.
#include "player/outsidename.h"

#include "player/playerargs.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {

// Turns a name that came from outside into something the player can be given, or into a message
// for the person. ReadOutsideName picks the way by source and scheme: ReadLocal for paths,
// ReadFileUri for file addresses, which it decodes and hands on to ReadLocal, and ReadNetwork for
// the rest. A refusal travels back as a TOutsideName with Problem filled. MediaAddrOf wraps this
// for a caller that needs the player's argument and adds the quoting that SplitCommandLine later
// undoes.
std::string Lower(std::string S) {
    for (char &C : S)
        C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return S;
}

// The network schemes: streams the player fetches from a server. Schemes
// that make it listen on a port of this computer (udp, rtp) or read a
// session description (sdp) are not among them.
const std::vector<std::string> &NetworkSchemes() {
    static const std::vector<std::string> Schemes = {"http", "https", "ftp",  "rtsp", "mms",
                                                     "mmsh", "mmst",  "rtmp", "smb",  "pnm"};
    return Schemes;
}

// The scheme of Text ("scheme:..."), in lower case; empty when Text does not
// begin with one. A scheme is a letter, then letters, digits, "+", "-", ".".
std::string SchemeOf(const std::string &Text) {
    const std::size_t Colon = Text.find(':');
    if (Colon == std::string::npos || Colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(Text[0])))
        return {};
    // Begins at 1, the first character having been tested as a letter. "/a:b" fails that test and
    // "my film:1" fails here at the blank; both count as having no scheme.
    for (std::size_t I = 1; I < Colon; ++I) {
        const unsigned char C = static_cast<unsigned char>(Text[I]);
        if (!std::isalnum(C) && C != '+' && C != '-' && C != '.')
            return {};
    }
    return Lower(Text.substr(0, Colon));
}

std::string Quoted(const std::string &S) {
    return "\"" + DisplayedName(S) + "\"";
}

// The longest part of Path between slashes, in bytes.
std::size_t LongestPart(const std::string &Path) {
    std::size_t Longest = 0, From = 0;
    while (From <= Path.size()) {
        std::size_t Slash = Path.find('/', From);
        if (Slash == std::string::npos)
            Slash = Path.size();
        Longest = std::max(Longest, Slash - From);
        From = Slash + 1;
    }
    return Longest;
}

// Problem must not be empty, since Ok() looks at nothing else; Kind keeps its default and means
// nothing in a refusal.
TOutsideName Refused(const std::string &Problem) {
    TOutsideName R;
    R.Problem = Problem;
    return R;
}

std::string SchemeList() {
    std::string R;
    const auto &Schemes = NetworkSchemes();
    for (std::size_t I = 0; I < Schemes.size(); ++I) {
        if (I > 0)
            R += I + 1 == Schemes.size() ? " or " : ", ";
        R += Schemes[I] + ":";
    }
    return R;
}

// A local file by its full path, or a relative one with WorkingDir: the
// characters, then the file itself.
TOutsideName ReadLocal(const std::string &Path, const std::string &Given,
                       const std::string &WorkingDir) {
    std::string Name = Path;
    if (!Name.empty() && Name[0] != '/') {
        if (WorkingDir.empty() || WorkingDir[0] != '/')
            return Refused("Velmora cannot open " + Quoted(Given) +
                           ": it does not give the file's full path (beginning with \"/\").");
        Name = (std::filesystem::path(WorkingDir) / Name).string();
    }
    if (Name.size() > MaxPathBytes())
        return Refused("Velmora cannot open " + Quoted(Given) +
                       ": the file's path is longer than the system allows (" +
                       std::to_string(Name.size()) + " bytes; at most " +
                       std::to_string(MaxPathBytes()) + ").");
    if (const std::size_t Part = LongestPart(Name); Part > MaxFileNameBytes())
        return Refused("Velmora cannot open " + Quoted(Given) +
                       ": a name in the file's path is longer than the system allows (" +
                       std::to_string(Part) + " bytes; at most " +
                       std::to_string(MaxFileNameBytes()) + ").");
    if (const std::string Problem = MediaNameProblem(Name); !Problem.empty())
        return Refused(Problem);
    std::error_code Error;
    if (!std::filesystem::exists(std::filesystem::path(Name), Error))
        return Refused("Velmora could not play " + Quoted(Name) +
                       ": there is no such file.\n\nCheck the name and the folder, then "
                       "choose the file again.");
    TOutsideName R;
    R.Kind = TNameKind::nkLocalFile;
    R.Medium = Name;
    return R;
}

// file:/path, file:///path, file://localhost/path; never a relative path
// and never another computer's file.
TOutsideName ReadFileUri(const std::string &Uri) {
    std::string Rest = Uri.substr(5);
    // For "//localhost/a%20b" the host is "localhost" and Rest ends as "/a%20b", later decoded to
    // "/a b". With "///a" the host is empty, and "/a" alone skips this block.
    if (Rest.compare(0, 2, "//") == 0) {
        Rest.erase(0, 2);
        const std::size_t Slash = Rest.find('/');
        const std::string Host = Lower(Rest.substr(0, Slash));
        if (!Host.empty() && Host != "localhost")
            return Refused("Velmora cannot open " + Quoted(Uri) +
                           ": it names a file on another computer. Only files on this "
                           "computer can be played.");
        Rest = Slash == std::string::npos ? std::string() : Rest.substr(Slash);
    }
    // A query or a fragment is no part of a file's path.
    Rest = Rest.substr(0, Rest.find_first_of("?#"));
    // Decoding comes after the cut at "?" and "#", so a file name may hold these characters as %3F
    // and %23.
    std::string Path;
    if (!PercentDecode(Rest, Path))
        return Refused("Velmora cannot open " + Quoted(Uri) +
                       ": it is not a valid file address (a \"%\" must be followed by two "
                       "hexadecimal digits).");
    if (Path.find('\0') != std::string::npos)
        return Refused("Velmora cannot open " + Quoted(Uri) +
                       ": its file name holds a NUL byte, which no file name can hold.");
    if (Path.empty() || Path[0] != '/')
        return Refused("Velmora cannot open " + Quoted(Uri) +
                       ": a file address must give the file's full path (beginning with "
                       "\"/\").");
    return ReadLocal(Path, Path, std::string());
}

TOutsideName ReadNetwork(const std::string &Text, const std::string &Scheme) {
    // Tested before IsNetworkAddress, which also fails on an unknown scheme, so that the message
    // can tell an unsupported scheme from an incomplete address.
    if (std::find(NetworkSchemes().begin(), NetworkSchemes().end(), Scheme) ==
        NetworkSchemes().end())
        return Refused("Velmora cannot open " + Quoted(Text) +
                       ": it does not play addresses that begin with \"" + Scheme +
                       ":\". It plays files, and network addresses that begin with " +
                       SchemeList() + ".");
    if (!IsNetworkAddress(Text))
        return Refused("Velmora cannot open " + Quoted(Text) +
                       ": the address is incomplete (it needs \"" + Scheme +
                       "://\" and a server).");
    // A blank is let through, as MediaAddrOf quotes it; a double quote would end that quoting. The
    // cast keeps bytes above 127 from comparing as negative and being refused.
    if (std::any_of(Text.begin(), Text.end(), [](char C) {
            const unsigned char U = static_cast<unsigned char>(C);
            return U < 32 || U == 127 || C == '"';
        }))
        return Refused("Velmora cannot open " + Quoted(Text) +
                       ": the address holds a control character or a double quote; such "
                       "characters must be percent-encoded.");
    TOutsideName R;
    R.Kind = TNameKind::nkNetwork;
    R.Medium = Text;
    return R;
}

} // namespace

namespace {

int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

} // namespace

// Percent-decodes S byte for byte; false on a "%" that two hex digits do not
// follow.
bool PercentDecode(const std::string &S, std::string &Out) {
    // S and Out must be different strings, as Out is emptied before S is read. On failure Out
    // holds what was decoded up to the bad "%".
    Out.clear();
    Out.reserve(S.size());
    for (std::size_t I = 0; I < S.size(); ++I) {
        if (S[I] != '%') {
            Out += S[I];
            continue;
        }
        // A position past the end counts as no digit, so "%4" at the end fails. "%41" gives 4 * 16
        // + 1 = 65, the letter A.
        const int High = I + 1 < S.size() ? HexDigit(S[I + 1]) : -1;
        const int Low = I + 2 < S.size() ? HexDigit(S[I + 2]) : -1;
        if (High < 0 || Low < 0)
            return false;
        Out += static_cast<char>(High * 16 + Low);
        // Skips the two digits; the loop steps over the "%" itself. Decoded text is not decoded
        // again, so "%2541" becomes "%41".
        I += 2;
    }
    return true;
}

const std::vector<std::string> &SupportedUriSchemes() {
    static const std::vector<std::string> Schemes = [] {
        std::vector<std::string> S{"file"};
        S.insert(S.end(), NetworkSchemes().begin(), NetworkSchemes().end());
        return S;
    }();
    return Schemes;
}

bool IsNetworkAddress(const std::string &Text) {
    const std::string Scheme = SchemeOf(Text);
    if (Scheme.empty() || std::find(NetworkSchemes().begin(), NetworkSchemes().end(), Scheme) ==
                              NetworkSchemes().end())
        return false;
    return Text.compare(Scheme.size(), 3, "://") == 0 && Text.size() > Scheme.size() + 3;
}

std::string MediaNameProblem(const std::string &Name) {
    if (Name.empty())
        return "The file name is empty.";
    if (Name.find('\0') != std::string::npos)
        return "The file name holds a NUL byte, which cannot be passed to the player.";
    if (Name[0] == '-')
        return "The file name " + Quoted(Name) +
               " begins with a dash and would be taken as a player option. Give the file's "
               "full path, or put \"--\" before it.";
    return {};
}

TOutsideName ReadOutsideName(const std::string &Text, TNameSource Source,
                             const std::string &WorkingDir) {
    if (Text.empty())
        return Refused("The file name is empty.");
    // Whatever it is, it has to reach the player as one argument.
    if (Text.size() > MaxMediumBytes())
        return Refused("Velmora cannot open " + Quoted(Text) +
                       ": it is longer than the system lets a program be given (" +
                       std::to_string(Text.size()) + " bytes; at most " +
                       std::to_string(MaxMediumBytes()) + ").");
    switch (Source) {
    case TNameSource::nsFileOpen:
        // The dialog gives a path, whatever it looks like.
        return ReadLocal(Text, Text, std::string());
    case TNameSource::nsCommandLine: {
        // A ready-made piece of the player's command line, as typed by the
        // person who starts the program.
        if (Text.compare(0, 10, " -dvd-devi") == 0) {
            TOutsideName R;
            R.Kind = TNameKind::nkPlayerArgs;
            R.Medium = Text;
            return R;
        }
        const std::string Scheme = SchemeOf(Text);
        if (Scheme == "file")
            return ReadFileUri(Text);
        // An address ("scheme://..."); anything else is a path, "a:b.avi"
        // included.
        if (!Scheme.empty() && Text.compare(Scheme.size(), 3, "://") == 0)
            return ReadNetwork(Text, Scheme);
        return ReadLocal(Text, Text, WorkingDir);
    }
    case TNameSource::nsDrop:
    case TNameSource::nsBus: {
        // A URI and nothing else.
        const std::string Scheme = SchemeOf(Text);
        if (Scheme == "file")
            return ReadFileUri(Text);
        if (Scheme.empty())
            return Refused("Velmora cannot open " + Quoted(Text) +
                           ": it is neither a file address (file://...) nor a network "
                           "address.");
        return ReadNetwork(Text, Scheme);
    }
    }
    return Refused("Velmora cannot open " + Quoted(Text) + ".");
}

bool MediaAddrOf(const std::string &Text, TNameSource Source, std::string &Medium,
                 std::string &Problem) {
    std::error_code Error;
    const std::filesystem::path Here = std::filesystem::current_path(Error);
    const TOutsideName Name = ReadOutsideName(Text, Source, Error ? std::string() : Here.string());
    if (!Name.Ok()) {
        Problem = Name.Problem;
        return false;
    }
    // A ready-made piece of the player's command line goes as it is.
    Medium = Name.Kind == TNameKind::nkPlayerArgs ? Name.Medium : QuoteArgument(Name.Medium);
    return true;
}

std::size_t MaxPathBytes() {
    return PATH_MAX - 1;
}

std::size_t MaxFileNameBytes() {
    return NAME_MAX;
}

std::size_t MaxMediumBytes() {
    // The kernel takes an argument of at most 32 pages, its NUL included.
    const long Page = ::sysconf(_SC_PAGESIZE);
    const std::size_t Argument = 32 * static_cast<std::size_t>(Page > 0 ? Page : 4096) - 1;
    // The rest of the player's command line, and the hand-over of a run
    // started early, which carries the whole command line in one variable.
    constexpr std::size_t Room = 4096;
    return Argument - Room;
}

namespace {

// Characters that show nothing or change how the text around them reads:
// the controls of writing direction (embeddings, overrides, isolates, marks),
// zero-width characters, joiners, separators and format characters.
bool Invisible(std::uint32_t C) {
    return C < 0x20 || (C >= 0x7f && C <= 0x9f) || C == 0xad || C == 0x61c || C == 0x180e ||
           (C >= 0x200b && C <= 0x200f) || (C >= 0x2028 && C <= 0x202e) ||
           (C >= 0x2060 && C <= 0x206f) || C == 0xfeff || (C >= 0xfff9 && C <= 0xfffb) ||
           (C >= 0xe0000 && C <= 0xe007f);
}

std::string Escaped(const char *Format, unsigned Value) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, Format, Value);
    return Buffer;
}

// Name as shown pieces: a character, or the escape that stands for it.
std::vector<std::string> ShownPieces(const std::string &Name) {
    std::vector<std::string> Pieces;
    std::size_t I = 0;
    while (I < Name.size()) {
        const auto B = static_cast<unsigned char>(Name[I]);
        std::size_t Length = B < 0x80             ? 1
                             : (B & 0xe0) == 0xc0 ? 2
                             : (B & 0xf0) == 0xe0 ? 3
                             : (B & 0xf8) == 0xf0 ? 4
                                                  : 0;
        std::uint32_t Code = Length == 1   ? B
                             : Length == 2 ? B & 0x1f
                             : Length == 3 ? B & 0x0f
                                           : B & 0x07;
        bool Valid = Length > 0 && I + Length <= Name.size();
        for (std::size_t K = 1; Valid && K < Length; ++K) {
            const auto Next = static_cast<unsigned char>(Name[I + K]);
            Valid = (Next & 0xc0) == 0x80;
            Code = (Code << 6) | (Next & 0x3f);
        }
        // Overlong forms, surrogates and values past Unicode are no UTF-8.
        if (Valid)
            Valid = !(Length == 2 && Code < 0x80) && !(Length == 3 && Code < 0x800) &&
                    !(Length == 4 && (Code < 0x10000 || Code > 0x10ffff)) &&
                    !(Code >= 0xd800 && Code <= 0xdfff);
        if (!Valid) {
            Pieces.push_back(Escaped("\\x%02X", B));
            ++I;
            continue;
        }
        if (Invisible(Code))
            Pieces.push_back(Code < 0x80 ? Escaped("\\x%02X", Code) : Escaped("\\u%04X", Code));
        else
            Pieces.push_back(Name.substr(I, Length));
        I += Length;
    }
    return Pieces;
}

} // namespace

std::string DisplayedName(const std::string &Name, std::size_t MaxChars) {
    const std::vector<std::string> Pieces = ShownPieces(Name);
    std::string Shown;
    if (Pieces.size() <= MaxChars || MaxChars < 3) {
        for (const std::string &P : Pieces)
            Shown += P;
        return Shown;
    }
    // The beginning and the end tell a name best: its folder and its type.
    const std::size_t Kept = MaxChars - 3, Head = (Kept + 1) / 2, Tail = Kept - Head;
    for (std::size_t K = 0; K < Head; ++K)
        Shown += Pieces[K];
    Shown += "...";
    for (std::size_t K = Pieces.size() - Tail; K < Pieces.size(); ++K)
        Shown += Pieces[K];
    return Shown;
}
