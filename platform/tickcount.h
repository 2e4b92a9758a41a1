// SPDX-License-Identifier: GPL-2.0-or-later
// A monotonic millisecond counter that wraps at 32 bits.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

std::uint32_t GetTickCount();
// Tests set the clock; an empty function restores the real one.
void SetTickCountSource(std::function<std::uint32_t()> Source);

} // namespace platform
