// SPDX-License-Identifier: GPL-2.0-or-later
// The player's command line: what it is made of, how a medium's name is
// quoted in it and how it splits into the arguments the player is started
// with. Plain C++: the program's entry composes it before Qt is loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

// The component's command-line settings.
enum TMPlayerAspect : std::uint8_t { mpaAutoDetect, mpa40_30, mpa160_90, mpa235_10 };
enum TMPlayerAudioOut : std::uint8_t { maoNoSound, maoNull, maoWin32, maoDsSound };

// Everything the player's command line is made of: the component's
// settings, the window the player draws into and the medium.
struct TMPlayerLaunch {
    std::string MPlayerPath;
    unsigned long long Window = 0;
    // The OSD font, passed on when such a file exists.
    std::string Font;
    bool ReIndex = false;
    TMPlayerAudioOut AudioOut = maoWin32;
    TMPlayerAspect Aspect = mpaAutoDetect;
    std::string Params;
    std::string MediaAddr;
};

// A player started before any component existed (the program starts it
// while its window is still being built), drawing into a window of its own.
struct TMPlayerEarlyRun {
    pid_t Process = 0;
    int InputWrite = -1;
    int OutputRead = -1;
    int GuardWrite = -1;
    // The command line it was started with, and the window named there.
    std::string CommandLine;
    unsigned long long Window = 0;
};
// Ends a run nobody took: kills it (with its group), reaps it, releases its
// guard and closes its pipes. Run is empty afterwards.
void EndUnclaimedRun(TMPlayerEarlyRun &Run);

// The player's file name, in the folder the command line names.
inline constexpr const char *PlayerExe = "VideoPlayer.DLL";
// The OSD font in the system folder (passed on when the file exists).
std::string StandardFontPath();
// The settings of a new component, the player beside the program
// (VideoPlayer.DLL in the program's folder) and the standard OSD font.
TMPlayerLaunch DefaultPlayerLaunch();
// The command line Launch makes (the component's ComposeCommandLine).
std::string ComposePlayerCommandLine(const TMPlayerLaunch &Launch);
// The width over height that Aspect makes the player show; 0 for
// mpaAutoDetect (the medium's own).
double ForcedAspectRatio(TMPlayerAspect Aspect);

// What the player is told first, as soon as it runs: for a file on disk
// played from its start, a seek to the start, with the on-screen display off
// around it so that the seek shows no position bar, nor later a mark of its
// direction; lines with their line feeds. MPlayer shows the first picture
// after a seek at once, where at the start of a file it first waits out
// about two frames' time. Empty for anything else: an address, a disc, a
// device, a medium that is not one regular file, or a start chosen some
// other way: among the extra parameters ("-ss", "-sb", "-chapter", "-edl")
// or in MPlayer's own configuration files (those, or "osdlevel"), or an AVI
// file without its index (unless the player builds one: ReIndex, "-idx",
// "-forceidx"), in which the player cannot seek. The
// display comes back at the level the extra parameters give ("-osdlevel"),
// otherwise at the player's own default, 1.
std::string PlayerStartCommands(const TMPlayerLaunch &Launch);

// A player started ahead of its medium waits for it ("-idle" where the
// medium goes, the rest as Launch makes it) and is handed it with the
// slave command "loadfile". Such a player, once the medium has ended, waits
// again instead of ending: it answers a query of a property, and no longer
// one of the position.
std::string SparePlayerCommandLine(const TMPlayerLaunch &Launch);
// The command that hands Launch's medium to a waiting player, with its line
// feed, in Command. False (Command empty) when the medium cannot go that way
// and mean what it means on the command line: not exactly one argument
// there, an option ("-..."), a play-list brace, a control character in it
// (a line feed would end the command), a trailing backslash (the player's
// parser would take the closing quote for an escaped one), or too long for
// the player's command buffer.
bool LoadFileCommand(const TMPlayerLaunch &Launch, std::string &Command);

// Wraps S in double quotes when it holds a blank (character 32).
std::string QuoteIfSpace(const std::string &S);
// S as one argument of the player's command line, as SplitCommandLine reads
// it: unchanged when it holds no blank and no double quote; otherwise in
// double quotes, each double quote inside written \" and the backslashes in
// front of a double quote (its own or the closing one) doubled.
std::string QuoteArgument(const std::string &S);
// Splits a command line the way the player's command line is composed:
// blanks separate, double quotes group blanks into one argument and are
// removed. Backslashes count only in front of a double quote: 2n of them
// there stand for n and the quote groups; 2n+1 stand for n and a double
// quote that is part of the argument.
std::vector<std::string> SplitCommandLine(const std::string &CommandLine);
