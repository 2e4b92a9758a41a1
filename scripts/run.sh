#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds Velmora in Release and plays the file given (or the sample clip).
# Without a display it plays on a virtual X display and saves a screenshot.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
velmora_install_deps

build="$root/build-release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

media="${1:-$root/tests/fixtures/sample.mp4}"
if [ -e "$media" ]; then media="$(realpath "$media")"; fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$build/bin/velmora" "$media"
fi

# No display: a virtual one, a screenshot once the clip plays, then stop.
shot="${VELMORA_SCREENSHOT:-$root/velmora-screenshot.png}"
echo "velmora: no display found (DISPLAY is unset); playing on a virtual X display (Xvfb)"
disp=":$(( 90 + RANDOM % 100 ))"
Xvfb "$disp" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# Velmora ends first (it closes as File > Close does), then the display.
trap 'kill "$velmora" 2>/dev/null && wait "$velmora" 2>/dev/null; kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo -display "$disp" >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY="$disp" QT_QPA_PLATFORM=xcb "$build/bin/velmora" "$media" &
velmora=$!
sleep "${VELMORA_SHOT_DELAY:-2.5}"
if ! kill -0 "$velmora" 2>/dev/null; then
    echo "velmora: the program ended early" >&2
    exit 1
fi
DISPLAY="$disp" import -window root "$shot"
echo "velmora: playing $media"
echo "velmora: screenshot of the window: $shot"
