// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sysdirs.h"

#include <climits>
#include <mutex>

#include <unistd.h>

#ifndef VELMORA_WINDOWS_DIR
#define VELMORA_WINDOWS_DIR "/usr/share/velmora"
#endif

namespace platform {
namespace {
std::mutex GLock;
std::string GWindowsDir;
std::string GExecutableDir;
} // namespace

std::string WindowsDirectory() {
    std::lock_guard<std::mutex> Guard(GLock);
    // The copy is made while the lock is held, so a concurrent setter cannot change it midway.
    return GWindowsDir.empty() ? std::string(VELMORA_WINDOWS_DIR) : GWindowsDir;
}

void SetWindowsDirectory(const std::string &Dir) {
    std::lock_guard<std::mutex> Guard(GLock);
    GWindowsDir = Dir;
}

std::string ExecutableDir() {
    {
        std::lock_guard<std::mutex> Guard(GLock);
        if (!GExecutableDir.empty())
            return GExecutableDir;
    }
    char Buf[PATH_MAX + 1];
    // readlink adds no terminating zero, so the string is built from the returned length N.
    const ssize_t N = readlink("/proc/self/exe", Buf, PATH_MAX);
    // Without a readable link the result is the current directory, as a relative path.
    if (N <= 0)
        return ".";
    std::string Path(Buf, static_cast<std::size_t>(N));
    const auto Slash = Path.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    // For "/app" the cut below would leave an empty text; "/opt/bin/app" gives "/opt/bin".
    if (Slash == 0)
        return "/";
    return Path.substr(0, Slash);
}

void SetExecutableDir(const std::string &Dir) {
    std::lock_guard<std::mutex> Guard(GLock);
    GExecutableDir = Dir;
}

} // namespace platform
