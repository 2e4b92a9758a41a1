// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that ask a desktop program to end.
#pragma once

#include <functional>

namespace platform {

// From now on SIGTERM, SIGINT and SIGHUP run Handler in the main thread (from
// its event loop) instead of ending the process at once. Call once a
// QCoreApplication exists.
void OnQuitSignal(std::function<void()> Handler);

} // namespace platform
