// SPDX-License-Identifier: GPL-2.0-or-later
// The player's command line: what it is made of, quoting and splitting.
#include "player/playerargs.h"

#include "launcher/playerconfig.h"
#include "platform/process.h"
#include "platform/sysdirs.h"

#include <string_view>

#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Builds the player's command line as one text and splits such a text back into arguments.
// DefaultPlayerLaunch supplies the settings, its caller adds window and medium, and
// ComposePlayerCommandLine joins them in a fixed order. QuoteIfSpace and SplitCommandLine must
// agree on blanks and double quotes, and neither knows an escape for a quote. EndUnclaimedRun
// clears away a player that was started early.
std::string StandardFontPath() {
    std::string Dir = platform::WindowsDirectory();
    if (Dir.empty() || Dir.back() != '/')
        Dir += '/';
    return Dir + "Fonts/" + "Arial.ttf";
}

TMPlayerLaunch DefaultPlayerLaunch() {
    TMPlayerLaunch Launch;
    Launch.MPlayerPath = platform::ExecutableDir();
    Launch.Font = StandardFontPath();
    return Launch;
}

double ForcedAspectRatio(TMPlayerAspect Aspect) {
    // As the command line below forces it.
    switch (Aspect) {
    case mpaAutoDetect:
        break;
    case mpa40_30:
        return 4.0 / 3.0;
    case mpa160_90:
        return 16.0 / 9.0;
    case mpa235_10:
        return 2.35;
    }
    return 0.0;
}

std::string ComposePlayerCommandLine(const TMPlayerLaunch &Launch) {
    std::string S = QuoteIfSpace(Launch.MPlayerPath + "/" + PlayerExe);
    S += " -quiet -slave -identify";
    S += " -wid " + std::to_string(Launch.Window);
    S += " -colorkey 0x101010";
    S += " -nokeepaspect -framedrop -autosync 100";
    const std::string &Font = Launch.Font;
    struct stat St {};
    if (!Font.empty() && ::stat(Font.c_str(), &St) == 0 && !S_ISDIR(St.st_mode))
        S += " -font " + QuoteIfSpace(Font);
    if (Launch.ReIndex)
        S += " -idx";
    switch (Launch.AudioOut) {
    case maoNoSound:
        S += " -nosound";
        break;
    case maoNull:
        S += " -ao null";
        break;
    case maoWin32:
        S += " -ao win32";
        break;
    case maoDsSound:
        S += " -ao dsound";
        break;
    }
    switch (Launch.Aspect) {
    case mpaAutoDetect:
        break;
    case mpa40_30:
        S += " -aspect 4:3";
        break;
    case mpa160_90:
        S += " -aspect 16:9";
        break;
    case mpa235_10:
        S += " -aspect 2.35:1";
        break;
    }
    // Params and MediaAddr go in as they are: Params may hold several options, and a MediaAddr
    // with blanks must already be quoted, as MediaAddrOf does.
    if (!Launch.Params.empty())
        S += " " + Launch.Params;
    S += " " + Launch.MediaAddr;
    return S;
}

std::string SparePlayerCommandLine(const TMPlayerLaunch &Launch) {
    TMPlayerLaunch Waiting = Launch;
    Waiting.MediaAddr = "-idle";
    return ComposePlayerCommandLine(Waiting);
}

bool LoadFileCommand(const TMPlayerLaunch &Launch, std::string &Command) {
    Command.clear();
    // The player reads a command line into a buffer of 4 kB; a name near
    // that goes to a new player on its command line instead.
    constexpr std::size_t MaxName = 2048;
    const std::vector<std::string> Medium = SplitCommandLine(Launch.MediaAddr);
    if (Medium.size() != 1)
        return false;
    const std::string &Name = Medium[0];
    if (Name.empty() || Name.size() > MaxName || Name[0] == '-' || Name == "{" || Name == "}" ||
        Name.back() == '\\')
        return false;
    for (const char C : Name)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7f)
            return false;
    // In double quotes; a quote or a backslash inside is escaped with a
    // backslash, which the player's parser removes.
    std::string Quoted;
    Quoted.reserve(Name.size() + 8);
    for (const char C : Name) {
        if (C == '"' || C == '\\')
            Quoted += '\\';
        Quoted += C;
    }
    Command = "loadfile \"" + Quoted + "\"\n";
    return true;
}

namespace {
// The player's options that choose where a medium starts.
const char *const StartOptions[] = {"ss", "sb", "chapter", "edl", nullptr};

std::uint32_t Le32(const unsigned char *P) {
    return static_cast<std::uint32_t>(P[0]) | static_cast<std::uint32_t>(P[1]) << 8 |
           static_cast<std::uint32_t>(P[2]) << 16 | static_cast<std::uint32_t>(P[3]) << 24;
}

// An AVI file without its index (the "idx1" chunk after its data; a file cut
// short has lost it): MPlayer cannot seek in it unless it builds one itself,
// and says so in the log.
bool AviWithoutIndex(const std::string &Path) {
    int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (Fd < 0)
        return false;
    unsigned char Head[12];
    const bool Avi = ::pread(Fd, Head, sizeof Head, 0) == static_cast<ssize_t>(sizeof Head) &&
                     std::memcmp(Head, "RIFF", 4) == 0 && std::memcmp(Head + 8, "AVI ", 4) == 0;
    bool Indexed = false;
    // The chunks of the first RIFF list, from header to header: a few reads.
    const std::uint64_t End = 8 + static_cast<std::uint64_t>(Avi ? Le32(Head + 4) : 0);
    std::uint64_t At = 12;
    for (int Chunk = 0; Avi && !Indexed && Chunk < 256 && At + 8 <= End; ++Chunk) {
        unsigned char Header[8];
        if (::pread(Fd, Header, sizeof Header, static_cast<off_t>(At)) !=
            static_cast<ssize_t>(sizeof Header))
            break;
        Indexed = std::memcmp(Header, "idx1", 4) == 0;
        const std::uint64_t Size = Le32(Header + 4);
        At += 8 + Size + (Size & 1);
    }
    platform::CloseFd(Fd);
    return Avi && !Indexed;
}
} // namespace

std::string PlayerStartCommands(const TMPlayerLaunch &Launch) {
    const std::vector<std::string> Medium = SplitCommandLine(Launch.MediaAddr);
    if (Medium.size() != 1 || Medium[0].empty() || Medium[0][0] == '-' ||
        Medium[0].find("://") != std::string::npos)
        return {};
    struct stat St {};
    if (::stat(Medium[0].c_str(), &St) != 0 || !S_ISREG(St.st_mode))
        return {};
    std::string Level = "1";
    const std::vector<std::string> Params = SplitCommandLine(Launch.Params);
    const auto Names = [](const std::string &A, const char *Name) {
        // "-name", "--name", and either with "=value".
        std::string_view V(A);
        if (V.substr(0, 2) == "--")
            V.remove_prefix(2);
        else if (V.substr(0, 1) == "-")
            V.remove_prefix(1);
        else
            return false;
        const std::string_view N(Name);
        return V.substr(0, N.size()) == N && (V.size() == N.size() || V[N.size()] == '=');
    };
    for (std::size_t I = 0; I < Params.size(); ++I) {
        const std::string &A = Params[I];
        for (const char *const *Name = StartOptions; *Name != nullptr; ++Name)
            if (Names(A, *Name))
                return {};
        // The last one counts, as in the player.
        if (A == "-osdlevel" && I + 1 < Params.size() && Params[I + 1].size() == 1 &&
            Params[I + 1][0] >= '0' && Params[I + 1][0] <= '3')
            Level = Params[I + 1];
    }
    // An AVI without its index cannot be sought in, unless the player is
    // told to build one.
    bool BuildsIndex = Launch.ReIndex;
    for (const std::string &A : Params)
        BuildsIndex = BuildsIndex || A == "-idx" || A == "-forceidx";
    if (!BuildsIndex && AviWithoutIndex(Medium[0]))
        return {};
    // The player's own configuration may choose the start too, or the
    // display's level (which the level given back here would override).
    static const char *const Configured[] = {"ss", "sb", "chapter", "edl", "osdlevel", nullptr};
    if (velmora_configs_set(Configured))
        return {};
    // A seek command marks its direction, and MPlayer shows that mark beside
    // the time at display levels 2 and 3 until the next bar it shows ends;
    // "pausing_toggle" turns it into a pause, and the next command ends that
    // pause, which clears the mark. The display is off meanwhile, so the seek
    // shows no position bar.
    return "osd 0\npausing_toggle seek 0 2\nosd " + Level + "\n";
}

std::string QuoteIfSpace(const std::string &S) {
    if (S.find(' ') == std::string::npos)
        return S;
    return '"' + S + '"';
}

std::string QuoteArgument(const std::string &S) {
    if (S.find_first_of(" \"") == std::string::npos)
        return S;
    std::string Out = "\"";
    std::size_t Backslashes = 0;
    for (const char C : S) {
        if (C == '\\') {
            ++Backslashes;
        } else {
            if (C == '"')
                Out.append(Backslashes + 1, '\\'); // doubled, and one for the quote
            Backslashes = 0;
        }
        Out += C;
    }
    Out.append(Backslashes, '\\'); // before the closing quote, doubled
    return Out + '"';
}

std::vector<std::string> SplitCommandLine(const std::string &CommandLine) {
    std::vector<std::string> Args;
    std::string Cur;
    bool InArg = false, Quoted = false;
    std::size_t Backslashes = 0;
    for (const char C : CommandLine) {
        if (C == '\\') {
            ++Backslashes;
            InArg = true;
            continue;
        }
        if (C == '"') {
            Cur.append(Backslashes / 2, '\\');
            if (Backslashes % 2 == 1)
                Cur += '"';
            else
                Quoted = !Quoted;
            Backslashes = 0;
            InArg = true;
            continue;
        }
        Cur.append(Backslashes, '\\');
        Backslashes = 0;
        if (C == ' ' && !Quoted) {
            if (InArg)
                Args.push_back(std::move(Cur));
            Cur.clear();
            InArg = false;
        } else {
            Cur += C;
            InArg = true;
        }
    }
    Cur.append(Backslashes, '\\');
    if (InArg)
        Args.push_back(std::move(Cur));
    return Args;
}

void EndUnclaimedRun(TMPlayerEarlyRun &Run) {
    if (Run.Process > 0) {
        // Its group goes with it; the id stays ours until it is reaped.
        platform::KillProcess(Run.Process);
        platform::ReapProcess(Run.Process);
    }
    platform::ReleaseGuard(Run.GuardWrite);
    platform::CloseFd(Run.InputWrite);
    platform::CloseFd(Run.OutputRead);
    // Back to process 0 and descriptors -1, so a second call finds no process to kill.
    Run = TMPlayerEarlyRun();
}
