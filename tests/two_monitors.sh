#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a command on a desktop of two monitors side by side: an Xorg server of
# its own with the dummy driver (one 3840 x 1080 screen split into two
# 1920 x 1080 RandR monitors), openbox managing it, and a dock reserving the
# top 30 pixels of the first monitor. Ends all of it afterwards; the
# command's exit status is this script's (77: cannot run here).
#
#   two_monitors.sh COMMAND...
set -u
here="$(cd "$(dirname "$0")" && pwd)"
python=/usr/bin/python3

if [ "$(id -u)" -ne 0 ]; then
    echo "two_monitors.sh: Xorg with the dummy driver needs root; skipped" >&2
    exit 77
fi
for need in Xorg openbox xdotool "$python"; do
    command -v "$need" >/dev/null || { echo "two_monitors.sh: $need is missing" >&2; exit 2; }
done
"$python" -c 'import Xlib' 2>/dev/null || { echo "two_monitors.sh: python3-xlib is missing" >&2; exit 2; }

tmp="$(mktemp -d)"
xorg_pid=""
cleanup() {
    if [ -n "$xorg_pid" ]; then
        kill "$xorg_pid" 2>/dev/null && wait "$xorg_pid" 2>/dev/null
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

mkdir "$tmp/conf.d"
cat >"$tmp/xorg.conf" <<'CONF'
Section "ServerFlags"
    Option "AutoAddDevices" "false"
    Option "AutoAddGPU" "false"
    Option "DontVTSwitch" "true"
EndSection
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 65536
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "3840x1080" 132.00 3840 3880 3920 4000 1080 1083 1090 1100
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "3840x1080"
        Virtual 3840 1080
    EndSubSection
EndSection
CONF

# Xorg picks a free display number itself and writes it to the file once it
# takes connections.
Xorg -config "$tmp/xorg.conf" -configdir "$tmp/conf.d" -logfile "$tmp/Xorg.log" \
    -noreset -nolisten tcp -displayfd 3 3>"$tmp/display" >"$tmp/Xorg.out" 2>&1 </dev/null &
xorg_pid=$!
for _ in $(seq 1 200); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xorg_pid" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$tmp/display" ]; then
    echo "two_monitors.sh: Xorg did not start" >&2
    cat "$tmp/Xorg.out" "$tmp/Xorg.log" >&2 2>/dev/null
    exit 2
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY
"$python" "$here/xdesk.py" monitors 1920 1080 1920 1080 || exit 2

bash "$here/with_wm.sh" "$python" "$here/xdesk.py" dock 0 1920 30 "$@"
