#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a command as an X client of XWayland under weston, as on a Wayland
# desktop: starts weston headless (1280 x 1024) with XWayland, with a runtime
# folder and a socket of its own, waits until the X display answers, runs
# the command on Qt's xcb platform with DISPLAY set to it, then ends weston.
# The command's exit status is this script's.
#
#   with_weston.sh COMMAND...
set -u
for need in weston Xwayland xdpyinfo; do
    command -v "$need" >/dev/null || { echo "with_weston.sh: $need is missing" >&2; exit 2; }
done

runtime="$(mktemp -d)"
chmod 700 "$runtime"
socket="velmora-test-$$"
weston_pid=""
cleanup() {
    if [ -n "$weston_pid" ]; then
        kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT

XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --xwayland \
    --socket="$socket" --width=1280 --height=1024 --idle-time=0 \
    --log="$runtime/weston.log" </dev/null >/dev/null 2>&1 &
weston_pid=$!

# weston names the X display it listens on in its log; XWayland itself
# starts with the first client.
display=""
for _ in $(seq 1 200); do
    display="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log" 2>/dev/null | head -n1)"
    [ -n "$display" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.05
done
answering=0
if [ -n "$display" ]; then
    for _ in $(seq 1 100); do
        if DISPLAY="$display" timeout 5 xdpyinfo >/dev/null 2>&1; then
            answering=1
            break
        fi
        kill -0 "$weston_pid" 2>/dev/null || break
        sleep 0.1
    done
fi
if [ "$answering" -ne 1 ]; then
    echo "with_weston.sh: XWayland did not answer (display '${display}')" >&2
    cat "$runtime/weston.log" >&2 2>/dev/null
    exit 2
fi

# Qt would take weston's Wayland socket if it knew of it; here it is an X
# client, as the program is wherever an X display is reachable.
# VELMORA_XWAYLAND tells the tests where the X server differs from a plain one.
env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" \
    VELMORA_XWAYLAND=1 "$@"
