// SPDX-License-Identifier: GPL-2.0-or-later
#include "commandline.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#ifndef VELMORA_VERSION
// A build that does not set the version still compiles; --version then prints "Velmora unknown".
#define VELMORA_VERSION "unknown"
#endif

namespace {

// Qt's options that take a value as the next argument.
bool IsQtOptionWithValue(const std::string &Name) {
    // Names stand here without dashes because the caller strips one or two before asking. The
    // match is exact and case-sensitive.
    static const char *const Names[] = {"platform",      "platformpluginpath",
                                        "platformtheme", "plugin",
                                        "qmljsdebugger", "qwindowgeometry",
                                        "qwindowicon",   "qwindowtitle",
                                        "style",         "stylesheet",
                                        "session",       "display",
                                        "geometry",      "name",
                                        "title",         "visual"};
    return std::any_of(std::begin(Names), std::end(Names),
                       [&](const char *N) { return Name == N; });
}

} // namespace

TCommandLine ParseCommandLine(int argc, const char *const argv[], bool QtOptions) {
    TCommandLine R;
    bool OptionsEnded = false;
    bool HaveMedium = false;
    for (int I = 1; I < argc; ++I) {
        // A null entry is read as an empty argument, which counts as a medium below.
        const std::string A = argv[I] ? argv[I] : "";
        if (!OptionsEnded && A == "--") {
            OptionsEnded = true;
            continue;
        }
        // A lone "-" is a medium too. The size test also guarantees that A[1] exists further down.
        if (OptionsEnded || A.size() < 2 || A[0] != '-') {
            // Only the first medium is played.
            if (!HaveMedium) {
                // The separate flag matters because an empty first argument also takes the place:
                // with "" and then clip.mp4, Medium stays empty.
                R.Medium = A;
                HaveMedium = true;
            }
            continue;
        }
        // Help and version return at once, so they win over an unknown option found earlier; in
        // that case Error keeps its text.
        if (A == "-h" || A == "--help" || A == "-help" || A == "-?") {
            R.Action = TCommandLine::clHelp;
            return R;
        }
        if (A == "-v" || A == "--version") {
            R.Action = TCommandLine::clVersion;
            return R;
        }
        if (QtOptions) {
            // -name value, --name value, -name=value
            std::string Name = A.substr(A[1] == '-' ? 2 : 1);
            const std::size_t Eq = Name.find('=');
            const bool Joined = Eq != std::string::npos;
            // Without "=", Eq is npos and the whole name stays. "--style=fusion" gives "style"
            // with Joined true, so the next argument is not skipped.
            Name = Name.substr(0, Eq);
            if (IsQtOptionWithValue(Name) && !Joined)
                ++I;
            continue; // unknown ones are judged once Qt has taken its own
        }
        // Only the first unknown option is reported, but reading goes on, so a later --help still
        // counts.
        if (R.Action == TCommandLine::clRun) {
            R.Action = TCommandLine::clError;
            R.Error = "Unknown option '" + A + "'.";
        }
    }
    return R;
}

std::string CommandLineHelp() {
    return "Usage: velmora [options] [FILE]\n"
           "Velmora plays a video or audio file, or a stream, with MPlayer.\n"
           "\n"
           "Options:\n"
           "  -h, --help     Displays help on commandline options.\n"
           "  -v, --version  Displays version information.\n"
           "  --             Ends the options; a FILE whose name begins with a dash\n"
           "                 follows it.\n"
           "\n"
           "Arguments:\n"
           "  FILE           The medium to play: a file name, a file:// URI or a\n"
           "                 network address (http, https, rtsp, mms, ...).\n"
           "\n"
           "Qt's own options, such as -platform and -style, are accepted too.\n";
}

std::string CommandLineVersion() {
    return std::string("Velmora ") + VELMORA_VERSION + "\n";
}
