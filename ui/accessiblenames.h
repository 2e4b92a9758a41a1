// SPDX-License-Identifier: GPL-2.0-or-later
// Names for assistive technology.
#pragma once

namespace ui {

// Tool bars are read by their accessible name where one is set; Qt reads
// them by their title otherwise. Safe to call more than once.
void InstallAccessibleNames();

} // namespace ui
