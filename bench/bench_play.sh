#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Playing cost against the real MPlayer, under Xvfb with no window manager.
#
#   bench/bench_play.sh BIN_DIR [RUNS]
#
# BIN_DIR holds the bench programs, VideoPlayer.DLL and (when built) velmora.
# Makes a 20 s 640x360 clip in /tmp and plays it RUNS times (default 3) each,
# interleaved:
#   bare       /usr/bin/mplayer with the options the component passes, -wid
#              into a native 640x360 window (bench_play bare); its CPU;
#   component  the component filling a panel of a main window with a menu bar
#              and a slider (bench_play component); its own CPU from the
#              start of the run to its end (children excluded), and the
#              child's;
#   floor      the same window without a player, its slider moved once a
#              second for 20 s (bench_play floor 20): what showing the
#              progress costs any Qt front end here;
#   velmora    the real program playing the clip given on its command line,
#              when it is built and runs: own CPU from the child's start to
#              its end (read with bench_cpuprobe.so), and the child's.
# Uses the X display in DISPLAY when set, otherwise starts Xvfb itself.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
bin="$(cd "${1:?usage: bench_play.sh BIN_DIR [RUNS]}" && pwd)"
runs="${2:-3}"
work=/tmp/velmora-bench
mkdir -p "$work"
clip="$work/clip-640x360-20s.mp4"
bench_make_clip "$clip" 20

own_x=
if [ -z "${DISPLAY:-}" ]; then
    bench_start_xvfb
    own_x=1
fi
export QT_QPA_PLATFORM=xcb
cleanup() { if [ -n "$own_x" ]; then bench_stop_xvfb; fi; }
trap cleanup EXIT

have_velmora=
if [ -x "$bin/velmora" ]; then
    have_velmora=1
fi

: >"$work/play.txt"
for r in $(seq "$runs"); do
    "$bin/bench_play" bare "$clip" 2>/dev/null | tee -a "$work/play.txt"
    "$bin/bench_play" component "$clip" "$bin" 2>/dev/null | tee -a "$work/play.txt"
    "$bin/bench_play" floor 20 2>/dev/null | tee -a "$work/play.txt"
    if [ -n "$have_velmora" ]; then
        if ! bench_velmora_cpu "$bin" "$clip" "$work" | tee -a "$work/play.txt"; then
            echo "velmora: did not start a child; measuring the component only"
            have_velmora=
        fi
    fi
done

med() { # name key
    grep "^$1 " "$work/play.txt" | while read -r line; do bench_field "$line" "$2"; done | bench_median
}
bare="$(med bare child_cpu)"
echo "play: bare MPlayer CPU median ${bare} s over $runs run(s)"
floor="$(med floor self_cpu)"
echo "play: floor (the window and its slider moved once a second, no player), median $floor s = $(awk -v a="$floor" -v b="$bare" 'BEGIN { printf "%.4f", a / b }') x bare"
for who in component velmora; do
    grep -q "^$who " "$work/play.txt" || continue
    self="$(med "$who" self_cpu)"
    child="$(med "$who" child_cpu)"
    startup="$(med "$who" startup_cpu)"
    sum="$(grep "^$who " "$work/play.txt" | while read -r line; do
        awk -v a="$(bench_field "$line" self_cpu)" -v b="$(bench_field "$line" child_cpu)" 'BEGIN { print a + b }'
    done | bench_median)"
    own_ratio="$(awk -v a="$self" -v b="$bare" 'BEGIN { printf "%.4f", a / b }')"
    sum_ratio="$(awk -v a="$sum" -v b="$bare" 'BEGIN { printf "%.3f", a / b }')"
    echo "play: $who own CPU while playing, median $self s = $own_ratio x bare (goal <= 0.02: $(bench_verdict "$own_ratio" 0 'a <= 0.02')); before the run (start-up) $startup s"
    echo "play: $who + child, median $sum s (child alone $child s) = $sum_ratio x bare (goal <= 1.05: $(bench_verdict "$sum_ratio" 0 'a <= 1.05'))"
    if [ "$who" = velmora ]; then
        echo "play: velmora own CPU from 1.5 s after the child's start to the end, median $(med velmora after_1.5s_cpu) s (its window is shown after the child starts)"
    fi
done
