#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a command on the current X display with a window manager (openbox)
# managing it, as on a person's desktop: starts openbox, waits until it has
# taken the display, runs the command, then ends openbox. The command's exit
# status is this script's.
set -u
if [ -z "${DISPLAY:-}" ]; then
    echo "with_wm.sh: no DISPLAY" >&2
    exit 2
fi
command -v openbox >/dev/null || { echo "with_wm.sh: openbox is not installed" >&2; exit 2; }

# openbox keeps its session files under the home folder; a throwaway one
# keeps the machine's own untouched.
wm_home="$(mktemp -d)"
HOME="$wm_home" XDG_CONFIG_HOME="$wm_home/.config" XDG_CACHE_HOME="$wm_home/.cache" \
    openbox --sm-disable >"$wm_home/openbox.log" 2>&1 &
wm_pid=$!

stop_wm() {
    kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    rm -rf "$wm_home"
}
trap stop_wm EXIT

# The window manager has taken the display once the root window names its
# check window.
managed=0
for _ in $(seq 1 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        managed=1
        break
    fi
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
done
if [ "$managed" -ne 1 ]; then
    echo "with_wm.sh: openbox did not take the display" >&2
    cat "$wm_home/openbox.log" >&2
    exit 2
fi

"$@"
status=$?
exit "$status"
