// SPDX-License-Identifier: GPL-2.0-or-later
#include "startup/platformchoice.h"

namespace {

// "offscreen", "offscreen:size=...": the plugin's name before its options.
std::string PluginName(const std::string &Platform) {
    return Platform.substr(0, Platform.find(':'));
}

} // namespace

bool IsHeadlessPlatform(const std::string &Platform) {
    const std::string Name = PluginName(Platform);
    return Name == "offscreen" || Name == "minimal";
}

bool PlayerCanDrawOn(const std::string &Platform) {
    return Platform == "xcb" || IsHeadlessPlatform(Platform);
}

TPlatformChoice ChoosePlatform(const char *QtPlatform, bool XReachable, bool PlatformOption) {
    if (PlatformOption)
        return TPlatformChoice::pcKeep;
    // A list ("wayland;xcb") is tried in order by Qt: only a single headless
    // name is kept as it is.
    if (QtPlatform != nullptr && IsHeadlessPlatform(QtPlatform))
        return TPlatformChoice::pcKeep;
    return XReachable ? TPlatformChoice::pcUseXcb : TPlatformChoice::pcNoDisplay;
}

std::string NoDisplayMessage(const std::string &DisplayName) {
    return "cannot open a window: no X display can be reached (" +
           (DisplayName.empty() ? std::string("DISPLAY is empty")
                                : "tried \"" + DisplayName + "\"") +
           "), and the player needs X11 or XWayland.";
}
