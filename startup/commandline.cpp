// SPDX-License-Identifier: GPL-2.0-or-later
#include "startup/commandline.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#ifndef VELMORA_VERSION
// Reads the program's arguments into an action, a list of media and an error text, and answers
// questions about Qt's options straight from argv. ParseCommandLine runs its own loop, while
// OptionsEnd and QtOptionValue share WalkOptions and differ only in the callback they give it.
// Both loops rely on one table of the Qt options that take a value, and must agree on it: a name
// absent there has its value read as a medium or as an option of its own. No state is kept between
// calls.
#define VELMORA_VERSION "unknown"
#endif

namespace {

// Qt's options that take a value as the next argument.
bool IsQtOptionWithValue(const std::string &Name) {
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

// Help and version return at once, so they win over an unknown option met earlier: for "--foo
// --help" the Action is clHelp, though Error is still filled. Media found before them stay in the
// result.
TCommandLine ParseCommandLine(int argc, const char *const argv[], bool QtOptions) {
    TCommandLine R;
    bool OptionsEnded = false;
    bool HaveMedium = false;
    for (int I = 1; I < argc; ++I) {
        // A null entry is read as an empty string, which the size test below turns into a medium.
        const std::string A = argv[I] ? argv[I] : "";
        if (!OptionsEnded && A == "--") {
            OptionsEnded = true;
            continue;
        }
        // A lone "-" is shorter than two characters, so it is a medium and not an option.
        if (OptionsEnded || A.size() < 2 || A[0] != '-') {
            // The first medium plays first; the others follow it.
            if (!HaveMedium) {
                R.Medium = A;
                HaveMedium = true;
            }
            R.Media.push_back(A);
            continue;
        }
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
            Name = Name.substr(0, Eq);
            // The value is skipped unseen, so "-title --" does not end the options. With
            // "-title=x" nothing follows to skip, and when the option is last, the extra step
            // merely ends the loop.
            if (IsQtOptionWithValue(Name) && !Joined)
                ++I;
            continue; // unknown ones are judged once Qt has taken its own
        }
        if (R.Action == TCommandLine::clRun) {
            R.Action = TCommandLine::clError;
            // Only the first unknown option is reported, since Action is no longer clRun for later
            // ones.
            R.Error = "Unknown option '" + A + "'.";
        }
    }
    return R;
}

namespace {

// Steps over argv[I] and, for Qt's options that take one, its value; calls
// Found(name, value, has value) for each option. Returns the index of the
// "--" that ends the options, or argc.
template <typename F> int WalkOptions(int argc, const char *const argv[], F &&Found) {
    for (int I = 1; I < argc; ++I) {
        const std::string A = argv[I] ? argv[I] : "";
        if (A == "--")
            return I;
        if (A.size() < 2 || A[0] != '-')
            continue;
        std::string Name = A.substr(A[1] == '-' ? 2 : 1);
        const std::size_t Eq = Name.find('=');
        if (Eq != std::string::npos) {
            // The split is at the first "=", so "--style=a=b" gives the name "style" and the value
            // "a=b". This form needs no entry in the table.
            Found(Name.substr(0, Eq), Name.substr(Eq + 1), true);
            continue;
        }
        if (IsQtOptionWithValue(Name) && I + 1 < argc) {
            Found(Name, std::string(argv[I + 1] ? argv[I + 1] : ""), true);
            ++I;
            continue;
        }
        // Reached by plain switches and by a value option that stands last in argv.
        Found(Name, std::string(), false);
    }
    return argc;
}

} // namespace

int OptionsEnd(int argc, const char *const argv[]) {
    // Only the returned index matters here, so the callback ignores what it is told.
    return WalkOptions(argc, argv, [](const std::string &, const std::string &, bool) {});
}

bool QtOptionValue(int argc, const char *const argv[], const std::string &Name,
                   std::string &Value) {
    // Value is written only when an option brings one: if the last occurrence has none, an earlier
    // value stays, and when the option is absent the caller's text is untouched.
    bool Given = false;
    WalkOptions(argc, argv, [&](const std::string &N, const std::string &V, bool HasValue) {
        if (N == Name) {
            Given = true;
            if (HasValue)
                Value = V;
        }
    });
    return Given;
}

std::string CommandLineHelp() {
    return "Usage: velmora [options] [FILE...]\n"
           "Velmora plays a video or audio file, or a stream, with MPlayer.\n"
           "\n"
           "Options:\n"
           "  -h, --help     Displays help on commandline options.\n"
           "  -v, --version  Displays version information.\n"
           "  --             Ends the options (Qt's too); a FILE whose name begins\n"
           "                 with a dash follows it.\n"
           "\n"
           "Arguments:\n"
           "  FILE           The medium to play: a file name, a file: URI or a\n"
           "                 network address (http, https, ftp, rtsp, mms, ...).\n"
           "                 Several are played one after the other.\n"
           "\n"
           "Qt's own options, such as -platform and -style, are accepted too.\n";
}

std::string CommandLineVersion() {
    return std::string("Velmora ") + VELMORA_VERSION + "\n";
}
