#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Time to picture: launch to the first video frame on the screen, Velmora
# against bare MPlayer on the same clip, interleaved; then, through
# bench_votee, the time from the player's "VO:" line to the fitted window
# and the wake-ups per second while playing.
#
#   bench_firstframe.sh BIN [ROUNDS] [VELMORA]
#
# BIN holds bench_firstframe and bench_votee; VELMORA (default BIN/velmora)
# is the program measured, with its VideoPlayer.DLL beside it. Needs an X
# display without a window manager (DISPLAY), 1280x1024 as bench/lib.sh
# starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
bin="$(cd "$1" && pwd)"
rounds="${2:-10}"
velmora="${3:-$bin/velmora}"
probe="$bin/bench_firstframe"
dir=/tmp/velmora-bench
clip="$dir/clip-352x288-mpeg4.avi"
mkdir -p "$dir"
# A plain colour, so that any small area inside the picture shows it.
[ -s "$clip" ] || ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "color=c=0xd03090:size=352x288:rate=25:duration=10" \
    -f lavfi -i "sine=frequency=440:duration=10" \
    -c:v mpeg4 -q:v 3 -c:a libmp3lame -b:a 96k -shortest "$clip"
color=d03090
# Bare MPlayer's window sits at 0,0. Velmora's 920x600 window is centred on
# the 1280x1024 screen, at 180,212. Drawing into a panel larger than the
# video, the player centres the picture; the area lies inside that picture
# and inside the picture of the panel fitted to 352x288.
bare_area=100,100,8,8
velmora_area=480,400,8,8

ms() { sed -n 's/.*first_frame_ms=\([-0-9.]*\).*/\1/p'; }

# The probe's output goes to stdout; the players' own output is dropped.
bare() { "$probe" --area "$bare_area" --color "$color" "$@" -- \
    sh -c 'exec mplayer -vo x11 -geometry 0:0 "$0" </dev/null >/dev/null 2>&1' "$clip" || true; }
vel() { "$probe" --area "$velmora_area" --color "$color" "$@" -- \
    sh -c 'exec "$0" "$1" </dev/null >/dev/null 2>&1' "$velmora" "$clip" || true; }

# One warm-up round of each, unmeasured.
bare >/dev/null
vel >/dev/null
: >"$dir/ff-bare.txt"
: >"$dir/ff-velmora.txt"
for r in $(seq "$rounds"); do
    bare | ms >>"$dir/ff-bare.txt"
    vel | ms >>"$dir/ff-velmora.txt"
done
# Once, with a screenshot at the detecting poll.
vel --shot "$dir/ff-velmora-shot.ppm" >/dev/null

stats() { # file -> "median min max (runs ...)"
    local m lo hi
    m="$(bench_median <"$1")"
    lo="$(sort -g "$1" | head -n1)"
    hi="$(sort -g "$1" | tail -n1)"
    echo "median $m ms, $lo-$hi ms (runs $(tr '\n' ' ' <"$1" | sed 's/ $//'))"
}
bm="$(bench_median <"$dir/ff-bare.txt")"
vm="$(bench_median <"$dir/ff-velmora.txt")"
echo "first frame bare:    $(stats "$dir/ff-bare.txt")"
echo "first frame velmora: $(stats "$dir/ff-velmora.txt")"
ratio="$(awk -v a="$vm" -v b="$bm" 'BEGIN { printf "%.2f", a / b }')"
rmin="$(awk -v a="$(sort -g "$dir/ff-velmora.txt" | head -n1)" -v b="$(sort -g "$dir/ff-bare.txt" | tail -n1)" 'BEGIN { printf "%.2f", a / b }')"
rmax="$(awk -v a="$(sort -g "$dir/ff-velmora.txt" | tail -n1)" -v b="$(sort -g "$dir/ff-bare.txt" | head -n1)" 'BEGIN { printf "%.2f", a / b }')"
echo "firstframe goal: velmora / bare = $ratio of the medians (extremes $rmin-$rmax) (<= 1.2: $(bench_verdict "$ratio" 0 'a <= 1.2'))"

# VO line to fitted window, and the wake-ups of steady play (3 s to 8 s of
# the 10 s clip), through the timing stand-in.
: >"$dir/ff-fit.txt"
: >"$dir/ff-wake.txt"
: >"$dir/ff-wake-main.txt"
for r in $(seq 5); do
    rm -f "$dir/vo.txt"
    out="$(VELMORA_MPLAYER="$bin/bench_votee" BENCH_VO_FILE="$dir/vo.txt" \
        vel --observe-ms 3000 --wakeups 3000,8000)"
    launch="$(bench_field "$out" launch_ns)"
    resize="$(bench_field "$out" last_resize_ms)"
    vo="$(cat "$dir/vo.txt" 2>/dev/null || echo 0)"
    if [ "$vo" != 0 ] && [ "$resize" != "-1.0" ]; then
        awk -v l="$launch" -v r="$resize" -v v="$vo" 'BEGIN { printf "%.1f\n", (l + r * 1e6 - v) / 1e6 }' >>"$dir/ff-fit.txt"
    fi
    bench_field "$out" wakeups_per_s >>"$dir/ff-wake.txt"
    bench_field "$out" main_wakeups_per_s >>"$dir/ff-wake-main.txt"
    echo "  fit run $r: $out" >&2
done
echo "VO line to fitted window: median $(bench_median <"$dir/ff-fit.txt") ms (runs $(tr '\n' ' ' <"$dir/ff-fit.txt"))"
echo "steady play wake-ups per second: median $(bench_median <"$dir/ff-wake.txt")" \
    "(main thread $(bench_median <"$dir/ff-wake-main.txt")) (runs $(tr '\n' ' ' <"$dir/ff-wake.txt"))"
