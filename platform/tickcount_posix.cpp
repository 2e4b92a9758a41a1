// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/tickcount.h"

#include <mutex>

#include <time.h>

namespace platform {
namespace {
std::mutex GLock;
std::function<std::uint32_t()> GSource;
} // namespace

std::uint32_t GetTickCount() {
    {
        std::lock_guard<std::mutex> Guard(GLock);
        // The source runs with GLock held, so it must not call GetTickCount or SetTickCountSource
        // itself: the mutex is not recursive.
        if (GSource)
            return GSource();
    }
    timespec Now{};
    clock_gettime(CLOCK_MONOTONIC, &Now);
    // Widened to 64 bits before multiplying; 2 s and 345678901 ns give 2345.
    const auto Ms = static_cast<std::uint64_t>(Now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(Now.tv_nsec) / 1000000u;
    // After 4294967295 comes 0, about every 49.7 days.
    return static_cast<std::uint32_t>(Ms); // wraps like a 32-bit tick counter
}

void SetTickCountSource(std::function<std::uint32_t()> Source) {
    std::lock_guard<std::mutex> Guard(GLock);
    GSource = std::move(Source);
}

} // namespace platform
