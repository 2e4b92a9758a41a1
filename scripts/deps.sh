#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what Velmora needs to build, run and test, with apt-get, when it is
# missing. Sourced by run.sh and test.sh.
velmora_install_deps() {
    local want=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
                libx11-dev libxss-dev mplayer xvfb xauth x11-utils imagemagick locales desktop-file-utils
                fonts-dejavu-core openbox ffmpeg xdotool libqt6svg6 libtag1-dev "$@")
    # A private session bus for the tests of the desktop session, with the
    # desktop's own clients (media panel, bus monitor, screen saver); the
    # checks of the installed files and of the Debian package (built with
    # debhelper); a desktop icon theme for the look of the tool bar.
    want+=(dbus-daemon dbus-bin playerctl xssproxy appstream man-db dpkg-dev file binutils lintian
           debhelper adwaita-icon-theme)
    # Two monitors on Xorg's dummy driver with a dock (python3-xlib), and
    # XWayland under weston.
    want+=(xserver-xorg-core xserver-xorg-video-dummy python3-xlib weston xwayland)
    local missing=()
    for p in "${want[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "velmora: installing ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update -q
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}
