// SPDX-License-Identifier: GPL-2.0-or-later
// The reading of outside names: kinds, checks and words.
#include "outsidename.h"

#include "playerargs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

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
    for (std::size_t I = 1; I < Colon; ++I) {
        const unsigned char C = static_cast<unsigned char>(Text[I]);
        if (!std::isalnum(C) && C != '+' && C != '-' && C != '.')
            return {};
    }
    return Lower(Text.substr(0, Colon));
}

std::string Quoted(const std::string &S) {
    return "\"" + S + "\"";
}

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
    Out.clear();
    Out.reserve(S.size());
    for (std::size_t I = 0; I < S.size(); ++I) {
        if (S[I] != '%') {
            Out += S[I];
            continue;
        }
        const int High = I + 1 < S.size() ? HexDigit(S[I + 1]) : -1;
        const int Low = I + 2 < S.size() ? HexDigit(S[I + 2]) : -1;
        if (High < 0 || Low < 0)
            return false;
        Out += static_cast<char>(High * 16 + Low);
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
        return "The file name \"" + Name +
               "\" begins with a dash and would be taken as a player option. Give the file's "
               "full path, or put \"--\" before it.";
    return {};
}

TOutsideName ReadOutsideName(const std::string &Text, TNameSource Source,
                             const std::string &WorkingDir) {
    if (Text.empty())
        return Refused("The file name is empty.");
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
