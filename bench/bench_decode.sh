#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Playing a 1080p and a 4K H.264 clip with and without decoder threads.
#
#   bench/bench_decode.sh BIN [RUNS]
#
# BIN holds velmora (with its VideoPlayer.DLL beside it) and
# bench_cpuprobe.so. Two 10 s clips made by ffmpeg in /tmp/velmora-bench,
# 1920x1080 and 3840x2160 H.264 (one colour with moving grain, as the
# first-frame clips, so that the decoder works as on real footage) with MP3
# sound, are played to their end RUNS times (default 3) each, interleaved:
#   null     bare MPlayer decoding only (-vo null), with and without
#            "-lavdopts threads=N";
#   x11      bare MPlayer drawing as Velmora's player draws on this display:
#            -vo x11 -zoom into a 1280x720 window, -sws 1 and the RGB filter
#            (-vf-add format=bgr24) the launcher adds where there is no
#            shared memory; with and without threads;
#   velmora  the real program given the clip; its launcher adds
#            "-lavdopts threads=N" for the cores it may run on; "velmora 1"
#            is the same with "lavdopts=threads=1" in MPlayer's
#            configuration (MPLAYER_HOME), which the launcher leaves alone.
# Every bare run gets -framedrop and the audio outputs of the launcher, as
# Velmora's player does; its CPU is the shell's child time, the frames it
# dropped are read from its status line (printed without -quiet). Velmora's
# player runs -quiet and prints no drop count; its CPU is the probe's.
# Reported: the player's CPU per second of play (CPU / 10 s), the wall time
# of the play and the frames dropped, medians over the runs.
# N is the launcher's own choice for the cores this runs on (BENCH_THREADS
# sets it). Needs an X display (DISPLAY).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
bin="$(cd "${1:?usage: bench_decode.sh BIN [RUNS]}" && pwd)"
runs="${2:-3}"
dir=/tmp/velmora-bench
mkdir -p "$dir"
res="$(mktemp -d /tmp/velmora-bench-decode.XXXXXX)"
trap 'rm -rf "$res"' EXIT
seconds=10
threads="${BENCH_THREADS:-$(n=$(nproc); [ "$n" -gt 8 ] && n=8; echo "$n")}"
clips=()
for size in 1920x1080 3840x2160; do
    f="$dir/play-$size-h264-grain.mp4"
    part="$dir/play-$size-h264-grain.part.mp4"
    [ -s "$f" ] || { ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "color=c=0xd03090:size=$size:rate=25:duration=$seconds,noise=alls=14:allf=t+u" \
        -f lavfi -i "sine=frequency=440:duration=$seconds" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a libmp3lame -b:a 96k -shortest "$part" &&
        mv "$part" "$f"; }
    clips+=("$size=$f")
done
# MPlayer's configuration for the runs of Velmora with one decoder thread.
one="$res/one-thread"
mkdir -p "$one"
echo "lavdopts=threads=1" >"$one/config"

# Bare MPlayer: "name cpu=S wall=S dropped=N" from its child time and the
# last status line.
bare() { # name options...
    local name="$1" out="$res/bare-out.txt" t
    shift
    t="$( { TIMEFORMAT='%U %S %R'; time mplayer "$@" -framedrop -ao pulse,alsa,oss,null "$clip" \
        </dev/null >"$out" 2>&1; } 2>&1 )" || true
    # The status line: "A: ... ct: ... 250/250 20% 3% 0.5% DROPPED 0".
    local dropped
    dropped="$(tr '\r' '\n' <"$out" | grep '^A:' | tail -n1 |
        awk '{ for (i = 1; i < NF; ++i) if ($i ~ /%$/) d = $(i + 1); print d + 0 }')"
    awk -v n="$name" -v t="$t" -v d="${dropped:-0}" \
        'BEGIN { split(t, a, " "); printf "%s cpu=%.3f wall=%.3f dropped=%d\n", n, a[1] + a[2], a[3], d }'
}
x11=(-vo x11 -zoom -x 1280 -y 720 -geometry 0:0 -sws 1 -vf-add format=bgr24)
rows=(null null-threads x11 x11-threads velmora velmora-1)
for c in "${clips[@]}"; do
    cname="${c%%=*}"
    clip="${c#*=}"
    : >"$res/$cname.txt"
    for r in $(seq "$runs"); do
        {
            bare null -vo null
            bare null-threads -vo null -lavdopts threads="$threads"
            bare x11 "${x11[@]}"
            bare x11-threads "${x11[@]}" -lavdopts threads="$threads"
            for v in velmora velmora-1; do
                if [ "$v" = velmora-1 ]; then
                    line="$(MPLAYER_HOME="$one" bench_velmora_cpu "$bin" "$clip" "$res" || true)"
                else
                    line="$(bench_velmora_cpu "$bin" "$clip" "$res" || true)"
                fi
                [ -n "$line" ] || continue
                # Its wall time runs from the player's start to 0.3 s after its end.
                echo "$v cpu=$(bench_field "$line" child_cpu) wall=$(awk -v w="$(bench_field "$line" wall)" \
                    'BEGIN { printf "%.3f", w - 0.3 }') own_cpu=$(bench_field "$line" self_cpu)"
            done
        } | tee -a "$res/$cname.txt"
    done
done
echo "load average after the plays: $(cut -d' ' -f1-3 /proc/loadavg)"
med() { # file name key
    grep "^$2 " "$1" | while read -r line; do bench_field "$line" "$3"; done | bench_median
}
echo "decode, medians of $runs runs, threads=$threads: the player's CPU per second of play" \
    "(share of one core), wall time of the 10 s play, frames dropped"
for c in "${clips[@]}"; do
    cname="${c%%=*}"
    f="$res/$cname.txt"
    line="  $cname:"
    for row in "${rows[@]}"; do
        grep -q "^$row " "$f" || continue
        cpu="$(med "$f" "$row" cpu)"
        line="$line $row $(awk -v c="$cpu" -v s="$seconds" 'BEGIN { printf "%.2f", c / s }')/s"
        line="$line ($(med "$f" "$row" wall) s"
        if [ "${row#velmora}" = "$row" ]; then
            line="$line, $(med "$f" "$row" dropped) dropped"
        fi
        line="$line);"
    done
    echo "$line"
    for kind in null x11; do
        d0="$(med "$f" "$kind" dropped)"
        d1="$(med "$f" "$kind-threads" dropped)"
        c0="$(med "$f" "$kind" cpu)"
        c1="$(med "$f" "$kind-threads" cpu)"
        echo "  $cname $kind: threads=$threads against one thread: CPU" \
            "$(awk -v a="$c1" -v b="$c0" 'BEGIN { printf "%.2f", a / b }') x, frames dropped $d1 against $d0"
    done
done
