#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Time to picture: launch to the first video frame on the screen, Velmora
# against bare MPlayer on the same clip, interleaved; then, through
# bench_votee, the time from the player's "VO:" line to the fitted window
# and the wake-ups per second while playing.
#
#   bench_firstframe.sh BIN [ROUNDS] [NAME=VELMORA ...]
#
# BIN holds bench_firstframe and bench_votee. Each VELMORA (default
# velmora=BIN/velmora) is a build of the program with its VideoPlayer.DLL
# beside it; several builds (before and after a change) are interleaved with
# bare MPlayer round by round. Needs an X display without a window manager
# (DISPLAY), 1280x1024 as bench/lib.sh starts it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
bin="$(cd "$1" && pwd)"
rounds="${2:-10}"
shift $(($# < 2 ? $# : 2))
builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=("velmora=$bin/velmora")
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

# The probe's output goes to stdout; the players' own output is dropped.
bare() { "$probe" --area "$bare_area" --color "$color" "$@" -- \
    sh -c 'exec mplayer -vo x11 -geometry 0:0 "$0" </dev/null >/dev/null 2>&1' "$clip" || true; }
vel() { # program probe-options...
    local program="$1"
    shift
    "$probe" --area "$velmora_area" --color "$color" "$@" -- \
        sh -c 'exec "$0" "$1" </dev/null >/dev/null 2>&1' "$program" "$clip" || true
}
ms() { sed -n 's/.*first_frame_ms=\([-0-9.]*\).*/\1/p'; }
stats() { # file -> "median, min-max (runs ...)"
    echo "median $(bench_median <"$1") ms, $(sort -g "$1" | head -n1)-$(sort -g "$1" | tail -n1) ms" \
        "(runs $(tr '\n' ' ' <"$1" | sed 's/ $//'))"
}

# One warm-up round of each, unmeasured.
bare >/dev/null
for b in "${builds[@]}"; do vel "${b#*=}" >/dev/null; done
: >"$dir/ff-bare.txt"
for b in "${builds[@]}"; do : >"$dir/ff-${b%%=*}.txt"; done
for r in $(seq "$rounds"); do
    bare | ms >>"$dir/ff-bare.txt"
    for b in "${builds[@]}"; do vel "${b#*=}" | ms >>"$dir/ff-${b%%=*}.txt"; done
done

echo "first frame bare: $(stats "$dir/ff-bare.txt")"
bm="$(bench_median <"$dir/ff-bare.txt")"
for b in "${builds[@]}"; do
    name="${b%%=*}"
    f="$dir/ff-$name.txt"
    echo "first frame $name: $(stats "$f")"
    ratio="$(awk -v a="$(bench_median <"$f")" -v b="$bm" 'BEGIN { printf "%.2f", a / b }')"
    lo="$(awk -v a="$(sort -g "$f" | head -n1)" -v b="$(sort -g "$dir/ff-bare.txt" | head -n1)" 'BEGIN { printf "%.2f", a / b }')"
    hi="$(awk -v a="$(sort -g "$f" | tail -n1)" -v b="$(sort -g "$dir/ff-bare.txt" | tail -n1)" 'BEGIN { printf "%.2f", a / b }')"
    echo "firstframe goal $name: $ratio x bare, medians (fastest to fastest $lo, slowest to slowest $hi)" \
        "(<= 1.2: $(bench_verdict "$ratio" 0 'a <= 1.2'))"
done

# Once, with a screenshot at the detecting poll.
vel "${builds[-1]#*=}" --shot "$dir/ff-shot.ppm" >/dev/null
echo "screenshot at the detecting poll: $dir/ff-shot.ppm"

# VO line to fitted window, and the wake-ups of steady play (3 s to 8 s of
# the 10 s clip), through the timing stand-in; 5 runs of each build.
for b in "${builds[@]}"; do
    name="${b%%=*}"
    : >"$dir/ff-fit.txt"
    : >"$dir/ff-wake.txt"
    : >"$dir/ff-wake-main.txt"
    for r in $(seq 5); do
        rm -f "$dir/vo.txt"
        out="$(VELMORA_MPLAYER="$bin/bench_votee" BENCH_VO_FILE="$dir/vo.txt" \
            vel "${b#*=}" --observe-ms 3000 --wakeups 3000,8000)"
        launch="$(bench_field "$out" launch_ns)"
        resize="$(bench_field "$out" last_resize_ms)"
        first="$(bench_field "$out" first_frame_ms)"
        vo="$(cat "$dir/vo.txt" 2>/dev/null || echo 0)"
        if [ "$vo" != 0 ] && [ "$resize" != "-1.0" ]; then
            awk -v l="$launch" -v r="$resize" -v v="$vo" 'BEGIN { printf "%.1f\n", (l + r * 1e6 - v) / 1e6 }' >>"$dir/ff-fit.txt"
        fi
        bench_field "$out" wakeups_per_s >>"$dir/ff-wake.txt"
        bench_field "$out" main_wakeups_per_s >>"$dir/ff-wake-main.txt"
        echo "  $name run $r: VO at $(awk -v l="$launch" -v v="$vo" 'BEGIN { printf "%.1f", (v - l) / 1e6 }') ms," \
            "window fitted at $resize ms, first frame at $first ms"
    done
    echo "VO line to fitted window $name: $(stats "$dir/ff-fit.txt")"
    echo "steady play wake-ups per second $name: median $(bench_median <"$dir/ff-wake.txt")" \
        "(main thread $(bench_median <"$dir/ff-wake-main.txt")) (runs $(tr '\n' ' ' <"$dir/ff-wake.txt" | sed 's/ $//'))"
done
