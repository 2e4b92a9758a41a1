#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the benchmarks (Release, in build-bench) and runs them, printing the
# figures. They are never part of the test suite.
#
#   scripts/bench.sh [engine] [flood] [views] [play] [startup] [latency] [firstframe] [zoom]
#                    [opens] [decode]
#
# Without arguments every part but opens and decode runs (about six minutes):
#   engine   micro-benchmarks of the engine (Google Benchmark)
#   flood    1 M and 2 M output lines through the component (fake player)
#   views    the log and properties windows shown under a flood (Google Benchmark)
#   play     playing cost against the real MPlayer (Xvfb, 20 s clip)
#   startup  exec to mapped main window, and idle memory (Xvfb)
#   latency  key press to command, drop to child (fake player, Xvfb)
#   firstframe  launch to first frame against bare MPlayer and mpv, seek key
#            to new picture, VO line to fitted window, wake-ups while
#            playing (Xvfb)
#   zoom     MPlayer's software scaling on x11 (-zoom), 640x360 to 1920x1080
#            (Google Benchmark; an Xvfb of 1920x1080 numbered below 10, so
#            with shared memory, as a local desktop has it; then one numbered
#            17 or more, without, where the launcher adds the RGB filter)
#   opens    memory, threads and descriptors of the real program over 1,000
#            MPRIS opens with Debian's MPlayer: the log kept, cleared, and
#            each open to the waiting spare player (Xvfb, about twelve minutes)
#   decode   a 1080p and a 4K H.264 clip played with and without decoder
#            threads: bare MPlayer and Velmora (Xvfb, about seven minutes)
# The X parts run on an Xvfb display of their own, numbered 17 or higher,
# with no window manager. bench/README.md explains every figure and goal.
#
# Environment: BENCH_RUNS_FLOOD (3), BENCH_RUNS_PLAY (3), BENCH_RUNS_STARTUP (5),
# BENCH_RUNS_LATENCY (21), BENCH_RUNS_FIRSTFRAME (10), BENCH_OPENS (1000),
# BENCH_RUNS_DECODE (3);
# BENCH_FIRSTFRAME_BEFORE=PATH interleaves another build of velmora (with its
# VideoPlayer.DLL beside it) in the firstframe part; BENCH_VISIBLE_LOG=1 adds the flood with the log
# window shown; BENCH_NICE=-10 (root) runs everything, Xvfb included, at a
# raised priority, so that other work on the machine disturbs the wall-clock
# figures less.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
# mpv runs beside bare MPlayer in the time to picture; libXtst types the seek key there.
velmora_install_deps libbenchmark-dev libx11-dev ffmpeg mpv libxtst6
. "$root/bench/lib.sh"

parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(engine flood views play startup latency firstframe zoom)
want() { local p; for p in "${parts[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }

build="$root/build-bench"
bin="$build/bin"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_BENCH=ON -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target velmora_bench
# The program itself is measured when it builds; otherwise the driver in
# bench/ stands in for it.
if ! cmake --build "$build" -j2 --target velmora >/dev/null 2>&1; then
    echo "velmora: the program does not build now; the driver stands in for it"
    rm -f "$bin/velmora"
fi

if [ -n "${BENCH_NICE:-}" ]; then
    renice -n "$BENCH_NICE" -p $$ >/dev/null
fi

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/velmora-bench-xdg.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"

echo "=== machine"
echo "cores: $(nproc); CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)"
echo "Debian $(cat /etc/debian_version); Qt $(qtpaths6 --qt-version 2>/dev/null || echo '?');" \
    "$(mplayer 2>/dev/null | head -n1 | cut -c1-40)"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); nice $(nice)"

if want engine; then
    echo "=== engine micro-benchmarks"
    QT_QPA_PLATFORM=offscreen "$bin/bench_engine" --benchmark_min_time=0.5 2>/dev/null
fi

if want flood; then
    echo "=== flood"
    QT_QPA_PLATFORM=offscreen "$bin/bench_flood" --runs "${BENCH_RUNS_FLOOD:-3}" 2>/dev/null
    if [ "${BENCH_VISIBLE_LOG:-0}" = 1 ]; then
        QT_QPA_PLATFORM=offscreen "$bin/bench_flood" --runs 1 --visible-log 2>/dev/null
    fi
fi

if want views; then
    echo "=== tool windows under a flood"
    QT_QPA_PLATFORM=offscreen "$bin/bench_views" 2>/dev/null
fi

if want play || want startup || want latency || want firstframe || want opens || want decode; then
    bench_start_xvfb
    trap bench_stop_xvfb EXIT
    echo "X display $DISPLAY (Xvfb, no window manager)"
fi

if want play; then
    echo "=== playing cost"
    "$root/bench/bench_play.sh" "$bin" "${BENCH_RUNS_PLAY:-3}"
fi

if want startup; then
    echo "=== start-up and idle memory"
    programs=("bare=$bin/bare_window")
    [ -x "$bin/velmora" ] && programs+=("velmora=$bin/velmora")
    programs+=("driver=$bin/bench_play idle")
    out="$("$bin/bench_startup" --runs "${BENCH_RUNS_STARTUP:-5}" --warmup 1 --settle-ms 3000 \
        "${programs[@]}" 2>/dev/null)" || true
    echo "$out"
    for who in velmora driver; do
        line="$(grep "^startup $who:" <<<"$out" || true)"
        [ -n "$line" ] || continue
        ratio="$(sed -n 's/.*(runs [^)]*), ratio \([0-9.]*\);.*/\1/p' <<<"$line")"
        cpu="$(sed -n 's/.*CPU until mapped median [0-9.]* ms, ratio \([0-9.]*\);.*/\1/p' <<<"$line")"
        rss="$(sed -n 's/.*RSS median \([0-9.]*\) MB.*/\1/p' <<<"$line")"
        echo "startup goal $who: exec -> mapped $ratio x bare (<= 1.2: $(bench_verdict "$ratio" 0 'a <= 1.2'));" \
            "idle RSS $rss MB (<= 40: $(bench_verdict "$rss" 0 'a <= 40')); CPU until mapped $cpu x bare"
    done
fi

if want latency; then
    echo "=== latency"
    "$bin/bench_latency" --runs "${BENCH_RUNS_LATENCY:-21}" 2>/dev/null
fi
if want firstframe && [ -x "$bin/velmora" ]; then
    echo "=== time to picture"
    builds=()
    [ -n "${BENCH_FIRSTFRAME_BEFORE:-}" ] && builds+=("before=$BENCH_FIRSTFRAME_BEFORE")
    builds+=("velmora=$bin/velmora")
    "$root/bench/bench_firstframe.sh" "$bin" "${BENCH_RUNS_FIRSTFRAME:-10}" "${builds[@]}"
fi
if want opens && [ -x "$bin/velmora" ]; then
    echo "=== memory per open"
    "$root/bench/bench_opens.sh" "$bin" "${BENCH_OPENS:-1000}"
fi
if want decode && [ -x "$bin/velmora" ]; then
    echo "=== 1080p and 4K H.264 with and without decoder threads"
    "$root/bench/bench_decode.sh" "$bin" "${BENCH_RUNS_DECODE:-3}"
fi
if want zoom; then
    echo "=== software scaling on x11"
    zoom_clip=/tmp/velmora-bench/clip-640x360-10s.mp4
    mkdir -p /tmp/velmora-bench
    bench_make_clip "$zoom_clip" 10
    (
        bench_start_xvfb 1920x1080x24 1
        trap bench_stop_xvfb EXIT
        echo "X display $DISPLAY (Xvfb 1920x1080, shared memory, no window manager)"
        "$bin/bench_zoom" "$zoom_clip" --benchmark_filter='rgb:0' 2>/dev/null
    )
    (
        bench_start_xvfb 1920x1080x24
        trap bench_stop_xvfb EXIT
        echo "X display $DISPLAY (Xvfb 1920x1080, no shared memory, no window manager)"
        "$bin/bench_zoom" "$zoom_clip" --benchmark_filter='zoom:1' 2>/dev/null
    )
fi
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
