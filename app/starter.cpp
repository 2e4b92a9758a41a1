// SPDX-License-Identifier: GPL-2.0-or-later
// Velmora: the program entry. It loads no Qt: on an X display it starts the
// player on the medium at once, on a window of its own, and then runs the
// window program in its place (the same process, with the player handed on).
// The player's start-up, the longest part of the way to the first picture,
// so runs while Qt loads and the window is built.
#include "commandline.h"
#include "displaycheck.h"
#include "earlyplayer.h"
#include "platformchoice.h"
#include "process.h"
#include "sysdirs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <unistd.h>

#ifndef VELMORA_WINDOW_PROGRAM
#define VELMORA_WINDOW_PROGRAM "velmora-window"
#endif

int main(int argc, char *argv[]) {
    // Started with a standard stream closed: its number must not go to the
    // display connection or a player's pipe.
    platform::OpenStandardStreams();
    // Only what this entry starts is handed on.
    ::unsetenv(EarlyRunVariable);
    std::optional<TEarlyPlayer> Early;
    TEarlyHandOver HandOver;
    bool Handed = false;
    const TCommandLine Line = ParseCommandLine(argc, argv, true);
    const int End = OptionsEnd(argc, argv);
    std::string DisplayName, Unused;
    // Another display, a platform of the command line's, help, version or no
    // medium: the window program decides everything, as it would alone.
    if (Line.Action == TCommandLine::clRun && !Line.Medium.empty() &&
        !QtOptionValue(End, argv, "display", DisplayName) &&
        !QtOptionValue(End, argv, "platform", Unused)) {
        const char *VideoOut = nullptr;
        xcb_connection_t *Connection = nullptr;
        int ScreenNumber = 0;
        const bool Reachable = XDisplayReachable(std::string(), VideoOut, Connection, ScreenNumber);
        if (Connection != nullptr && ChoosePlatform(std::getenv("QT_QPA_PLATFORM"), Reachable,
                                                    false) == TPlatformChoice::pcUseXcb) {
            PassVideoOut(VideoOut);
            Early.emplace(Connection, ScreenNumber);
            Handed = Early->Start(Line.Medium) && Early->HandOver(HandOver);
            if (Handed)
                PassHandOverOnExec(HandOver);
        } else if (Connection != nullptr)
            xcb_disconnect(Connection);
    }
    const std::string Program = platform::ExecutableDir() + "/" + VELMORA_WINDOW_PROGRAM;
    ::execv(Program.c_str(), argv);
    const int Error = errno;
    std::fprintf(stderr, "velmora: cannot run %s: %s\n", Program.c_str(), std::strerror(Error));
    if (Handed)
        EndHandOver(HandOver);
    return Error == ENOENT ? 127 : 126;
}
