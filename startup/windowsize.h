// SPDX-License-Identifier: GPL-2.0-or-later
// The size of a new main window and of the video panel in it, in one place:
// the window opens at it, and the player started before the window draws
// into a window of the panel's size until the panel takes it over. Plain
// C++, for the start-up code without Qt and the window alike.
#pragma once

// The window's outer size, its frame included where there is one.
inline constexpr int NewWindowWidth = 920;
inline constexpr int NewWindowHeight = 600;
// The bars above and below the video panel: the menu bar (at least this
// high) and the bottom panel with the buttons and the track bar.
inline constexpr int MenuBarHeight = 24;
inline constexpr int BottomBarHeight = 34;
// The video panel between them, where no frame takes from the window.
inline constexpr int NewPanelWidth = NewWindowWidth;
inline constexpr int NewPanelHeight = NewWindowHeight - MenuBarHeight - BottomBarHeight;
