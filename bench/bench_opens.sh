#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Memory per open: the real program with Debian's MPlayer opens media one
# after another, and its resident size, threads and descriptors are read
# after 50 opens and after all.
#
#   bench/bench_opens.sh BIN [OPENS]
#
# BIN holds velmora (with its VideoPlayer.DLL beside it) and bench_votee.
# Velmora starts on the first of two 5 s clips (352x288 MPEG-4 AVI, two
# colours); then OPENS times (default 1000) MPRIS OpenUri of the other clip
# goes through dbus-send, and each open waits for its run to play: bench_votee
# stands between the launcher and MPlayer and writes the moment the run's
# "Starting playback..." line has been passed to Velmora (BENCH_PLAYING_FILE),
# the line on which its state becomes Playing.
#
# Two runs: "log kept" (the log keeps every run's lines, as it does by
# design), and, when xdotool is there, "log cleared", where the log window
# is shown once (Ctrl+L in the main window) and its Clear (Alt+L) is typed
# before every open, as a person would clear it. The difference between the
# two is what the log's lines take. A third run, "spare", clears the log
# the same way and makes each open only once the window has started its
# spare player (a second player child beside the playing one, started a
# little after a run plays), so that every open goes to a waiting player.
# BENCH_OPENS_RUNS picks the runs ("kept cleared spare").
#
# Needs an X display without a window manager (DISPLAY); starts a session
# bus of its own when there is none.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
bin="$(cd "${1:?usage: bench_opens.sh BIN [OPENS]}" && pwd)"
opens="${2:-1000}"
dir=/tmp/velmora-bench
mkdir -p "$dir"
res="$(mktemp -d /tmp/velmora-bench-opens.XXXXXX)"
vpid=
bus_pid=
cleanup() {
    [ -n "$vpid" ] && kill "$vpid" 2>/dev/null && wait "$vpid" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    rm -rf "$res"
}
trap cleanup EXIT

clips=()
for c in d03090 2040d0; do
    f="$dir/opens-352x288-$c.avi"
    [ -s "$f" ] || ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "color=c=0x$c:size=352x288:rate=25:duration=5,noise=alls=14:allf=t+u" \
        -f lavfi -i "sine=frequency=440:duration=5" \
        -c:v mpeg4 -q:v 3 -c:a libmp3lame -b:a 96k -shortest "$f"
    clips+=("$f")
done
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    bus_info="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
    export DBUS_SESSION_BUS_ADDRESS="$(printf '%s\n' "$bus_info" | sed -n 1p)"
    bus_pid="$(printf '%s\n' "$bus_info" | sed -n 2p)"
fi
have_xdotool=0
command -v xdotool >/dev/null && have_xdotool=1

playing="$res/playing.txt"
# Waits until the run has written its moment of playing (at most 10 s).
wait_playing() {
    local i
    for i in $(seq 5000); do
        [ -s "$playing" ] && return 0
        kill -0 "$vpid" 2>/dev/null || return 1
        sleep 0.002
    done
    return 1
}
status() { # -> "rss_kb=N threads=N fds=N"
    echo "rss_kb=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$vpid/status")" \
        "threads=$(sed -n 's/^Threads:[[:space:]]*//p' "/proc/$vpid/status")" \
        "fds=$(ls "/proc/$vpid/fd" | wc -l)"
}
# The top-level window of the given title of Velmora's process.
window_named() { # title
    local i w
    for i in $(seq 500); do
        w="$(xdotool search --all --pid "$vpid" --name "$1" 2>/dev/null | head -n1 || true)"
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.01
    done
    return 1
}

# Waits until the window has two player children: the run's and the spare.
wait_spare() {
    local i
    for i in $(seq 5000); do
        [ "$(pgrep -c -P "$vpid" -x bench_votee || true)" -ge 2 ] && return 0
        kill -0 "$vpid" 2>/dev/null || return 1
        sleep 0.002
    done
    return 1
}

run() { # kept|cleared|spare
    local mode="$1" log_win="" at50="" start end i n
    rm -f "$playing"
    VELMORA_MPLAYER="$bin/bench_votee" BENCH_PLAYING_FILE="$playing" \
        "$bin/velmora" "${clips[0]}" </dev/null >/dev/null 2>&1 &
    vpid=$!
    if ! wait_playing; then
        echo "opens $mode: the first medium never played"
        return 1
    fi
    if [ "$mode" != kept ]; then
        # The main window's title names the medium.
        main_win="$(window_named "$(basename "${clips[0]}")")" || { echo "opens: no main window"; return 1; }
        xdotool windowfocus --sync "$main_win" key ctrl+l
        log_win="$(window_named '^Log player$')" || { echo "opens: no log window"; return 1; }
    fi
    start=$(date +%s%N)
    for i in $(seq "$opens"); do
        if [ "$mode" = spare ] && ! wait_spare; then
            echo "opens $mode: no spare player before open $i"
            return 1
        fi
        if [ -n "$log_win" ]; then
            xdotool windowfocus --sync "$log_win" key alt+l
        fi
        rm -f "$playing"
        dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.velmora \
            /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player.OpenUri \
            "string:file://${clips[$((i % 2))]}"
        if ! wait_playing; then
            echo "opens $mode: open $i never played"
            return 1
        fi
        if [ "$i" = 50 ]; then
            at50="$(status)"
            echo "opens $mode after 50: $at50"
        elif [ $((i % 200)) = 0 ]; then
            echo "opens $mode after $i: $(status)"
        fi
    done
    end=$(date +%s%N)
    local all
    all="$(status)"
    kill "$vpid" 2>/dev/null || true
    wait "$vpid" 2>/dev/null || true
    vpid=
    local r0 r1 t0 t1 f0 f1 grow
    r0="$(bench_field "$at50" rss_kb)"
    r1="$(bench_field "$all" rss_kb)"
    t0="$(bench_field "$at50" threads)"
    t1="$(bench_field "$all" threads)"
    f0="$(bench_field "$at50" fds)"
    f1="$(bench_field "$all" fds)"
    grow=$((r1 - r0))
    echo "opens $mode: $opens opens in $(((end - start) / 1000000)) ms;" \
        "RSS $r0 kB after 50, $r1 kB after all ($(printf '%+d' "$grow") kB," \
        "$(awk -v g="$grow" -v n="$opens" 'BEGIN { printf "%.2f", g / (n - 50) }') kB per open);" \
        "threads $t0 -> $t1, descriptors $f0 -> $f1"
    echo "opens goal $mode: RSS growth from 50 to $opens opens $grow kB (within 1 MB:" \
        "$(bench_verdict "$grow" 0 'a <= 1024')); threads flat: $(bench_verdict "$t1" "$t0" 'a <= b');" \
        "descriptors flat: $(bench_verdict "$f1" "$f0" 'a <= b')"
}

echo "load average before the opens: $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in ${BENCH_OPENS_RUNS:-kept cleared spare}; do
    if [ "$mode" != kept ] && [ "$have_xdotool" = 0 ]; then
        echo "opens $mode: xdotool is not installed; left out"
        continue
    fi
    run "$mode"
done
echo "load average after the opens: $(cut -d' ' -f1-3 /proc/loadavg)"
