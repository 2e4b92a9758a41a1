// SPDX-License-Identifier: GPL-2.0-or-later
// The program's command line: options, and the medium to play.
#pragma once

#include <string>
#include <vector>

struct TCommandLine {
    enum TAction { clRun, clHelp, clVersion, clError };
    TAction Action = clRun;
    // The first argument that is no option, as raw bytes; empty: none.
    std::string Medium;
    // Every argument that is no option, in order (the first is Medium).
    std::vector<std::string> Media;
    // For clError: what is wrong.
    std::string Error;
};

// Reads argv[1 .. argc-1]. Before the GUI exists, QtOptions is true: Qt's own
// options (with their values) are still there and are stepped over, and
// unknown options are left for the second reading, after Qt has taken its
// own ones out.
TCommandLine ParseCommandLine(int argc, const char *const argv[], bool QtOptions);
// The index of the "--" that ends the options, or argc when there is none.
// Qt's options with their values are stepped over ("-title --" is a title).
int OptionsEnd(int argc, const char *const argv[]);
// The value of Qt's option Name ("-Name value", "--Name value", "-Name=value")
// before the end of the options; the last one counts. False when not given.
bool QtOptionValue(int argc, const char *const argv[], const std::string &Name, std::string &Value);
std::string CommandLineHelp();
std::string CommandLineVersion();
