// SPDX-License-Identifier: GPL-2.0-or-later
// The player's command line: what it is made of, quoting and splitting.
#include "playerargs.h"

#include "process.h"
#include "sysdirs.h"

#include <sys/stat.h>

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
    if (!Launch.Params.empty())
        S += " " + Launch.Params;
    S += " " + Launch.MediaAddr;
    return S;
}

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
    for (std::size_t I = 0; I < Params.size(); ++I) {
        const std::string &A = Params[I];
        if (A == "-ss" || A == "-sb" || A.rfind("-ss=", 0) == 0 || A.rfind("-sb=", 0) == 0)
            return {};
        // The last one counts, as in the player.
        if (A == "-osdlevel" && I + 1 < Params.size() && Params[I + 1].size() == 1 &&
            Params[I + 1][0] >= '0' && Params[I + 1][0] <= '3')
            Level = Params[I + 1];
    }
    return "osd 0\nseek 0 2\nosd " + Level + "\n";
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
    Run = TMPlayerEarlyRun();
}
