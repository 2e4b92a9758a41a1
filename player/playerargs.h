// SPDX-License-Identifier: GPL-2.0-or-later
// The player's command line: how a medium's name is quoted in it and how it
// splits into the arguments the player is started with. Plain C++.
#pragma once

#include <string>
#include <vector>

// Wraps S in double quotes when it holds a blank (character 32).
std::string QuoteIfSpace(const std::string &S);
// Splits a command line the way the player's command line is composed:
// blanks separate, double quotes group blanks into one argument and are
// removed.
std::vector<std::string> SplitCommandLine(const std::string &CommandLine);
