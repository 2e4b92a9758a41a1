// SPDX-License-Identifier: GPL-2.0-or-later
// System folders.
#pragma once

#include <string>

namespace platform {

// Stand-in for the Windows directory: a build setting (VELMORA_WINDOWS_DIR).
std::string WindowsDirectory();
// Tests point it elsewhere; an empty text restores the build setting.
void SetWindowsDirectory(const std::string &Dir);
// Folder of the running executable, without a trailing separator.
std::string ExecutableDir();

} // namespace platform

namespace platform {
// Tests point the program's own folder elsewhere; an empty text restores it.
void SetExecutableDir(const std::string &Dir);
} // namespace platform
