// SPDX-License-Identifier: GPL-2.0-or-later
// The program's command line: options, and the medium to play.
#pragma once

#include <string>

struct TCommandLine {
    enum TAction { clRun, clHelp, clVersion, clError };
    TAction Action = clRun;
    // The first argument that is no option, as raw bytes; empty: none.
    std::string Medium;
    // For clError: what is wrong.
    std::string Error;
};

// Reads argv[1 .. argc-1]. Before the GUI exists, QtOptions is true: Qt's own
// options (with their values) are still there and are stepped over, and
// unknown options are left for the second reading, after Qt has taken its
// own ones out.
TCommandLine ParseCommandLine(int argc, const char *const argv[], bool QtOptions);
std::string CommandLineHelp();
std::string CommandLineVersion();
