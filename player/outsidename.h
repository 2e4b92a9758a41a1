// SPDX-License-Identifier: GPL-2.0-or-later
// What a medium's name from outside means: a name given on the command line,
// dropped on the window, chosen in File open or sent over the session bus.
// One reading for every way in: its kind, its checks and the words that
// tell the person why a name cannot be played. Plain C++.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Where a name came from. The command line takes plain paths (relative ones
// too) and addresses; a drop and the bus send URIs; File open gives a path.
enum class TNameSource { nsCommandLine, nsDrop, nsFileOpen, nsBus };

enum class TNameKind {
    nkLocalFile, // a file on this computer, by its full path
    nkNetwork,   // an address the player reads itself (http, rtsp, ...)
    nkPlayerArgs // a ready-made piece of the player's command line
};

struct TOutsideName {
    TNameKind Kind = TNameKind::nkLocalFile;
    // What goes to the player: the file's full path as bytes, the address as
    // it came, or the command-line piece unchanged.
    std::string Medium;
    // Empty when the name can be played; otherwise the message for the
    // person, naming the name whole.
    std::string Problem;
    bool Ok() const { return Problem.empty(); }
};

// Reads Text from Source. WorkingDir: the folder a relative command-line
// name is taken from (empty: relative names are refused). Checks that a
// local file exists.
TOutsideName ReadOutsideName(const std::string &Text, TNameSource Source,
                             const std::string &WorkingDir = std::string());

// The player's MediaAddr for Text, a name read from Source (relative names
// against the current folder): false with the reason in Problem when it
// cannot be played.
bool MediaAddrOf(const std::string &Text, TNameSource Source, std::string &Medium,
                 std::string &Problem);

// The URI schemes Velmora opens: "file" and the network ones, in lower case.
const std::vector<std::string> &SupportedUriSchemes();
// True when Text is an address with one of the network schemes above,
// followed by "://" and something more.
bool IsNetworkAddress(const std::string &Text);
// Percent-decodes S byte for byte into Out; false on a "%" that two hex
// digits do not follow.
bool PercentDecode(const std::string &S, std::string &Out);
// Empty when Name can be carried to the player as exactly one medium
// argument; otherwise a message for the person saying why it cannot.
std::string MediaNameProblem(const std::string &Name);

// A name as messages and the caption show it: control characters, the
// controls of writing direction and other invisible characters, and bytes
// that are no UTF-8, written out ("\u202E", "\x0A"), so that the name reads
// as it is; longer than MaxChars characters, cut out in the middle ("...").
// How many characters of a name a message shows.
inline constexpr std::size_t ShownNameChars = 80;
std::string DisplayedName(const std::string &Name, std::size_t MaxChars = ShownNameChars);

// The longest path of a local file the system opens, in bytes (PATH_MAX less
// its NUL), and the longest name of one of its parts (NAME_MAX).
std::size_t MaxPathBytes();
std::size_t MaxFileNameBytes();
// The longest name or address that can go to the player: one argument
// (MAX_ARG_STRLEN less its NUL) less room for the rest of its command line.
std::size_t MaxMediumBytes();
