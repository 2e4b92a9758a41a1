# SPDX-License-Identifier: GPL-2.0-or-later
# Shell helpers of the benchmark scripts (sourced, not run).

# Starts Xvfb on the first free display from 17 on (a display numbered 10 or
# higher, as the measurements assume) and exports DISPLAY. No window manager
# runs on it. bench_stop_xvfb ends it. SCREEN (1280x1024x24) and the first
# display number to try (17) can be given.
bench_start_xvfb() { # [screen] [first]
    local n
    for n in $(seq "${2:-17}" 60); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 "${1:-1280x1024x24}" -nolisten tcp >/dev/null 2>&1 &
        BENCH_XVFB_PID=$!
        local i
        for i in $(seq 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            sleep 0.05
        done
        if kill -0 "$BENCH_XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
            export DISPLAY=":$n"
            export QT_QPA_PLATFORM=xcb
            return 0
        fi
    done
    echo "cannot start Xvfb" >&2
    return 1
}

bench_stop_xvfb() {
    if [ -n "${BENCH_XVFB_PID:-}" ]; then
        kill "$BENCH_XVFB_PID" 2>/dev/null || true
        wait "$BENCH_XVFB_PID" 2>/dev/null || true
        BENCH_XVFB_PID=
    fi
}

# median of the numbers on stdin, one a line
bench_median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# the value of key=value in a line of "name key=value ..." output
bench_field() { # line key
    printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"
}

# "met" or "MISSED" for the awk condition given (variables a, b)
bench_verdict() { # a b condition
    awk -v a="$1" -v b="$2" "BEGIN { if ($3) print \"met\"; else print \"MISSED\" }"
}

# A 640x360 clip of SECONDS seconds with H.264 video and AAC sound.
bench_make_clip() { # file seconds
    [ -s "$1" ] && return 0
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc=size=640x360:rate=25:duration=$2" \
        -f lavfi -i "sine=frequency=440:duration=$2" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 96k -shortest "$1"
}

# The real program playing CLIP to its end: its own CPU while playing and its
# player's, through the preloaded bench_cpuprobe.so (BIN holds velmora and
# the probe; WORK a folder for the probe's file). Prints one line
# "velmora self_cpu=S child_cpu=S startup_cpu=S wall=S after_1.5s_cpu=S";
# fails when no player started. The environment reaches the program.
bench_velmora_cpu() { # bin clip work
    local bin="$1" clip="$2" probe="$3/probe.$$" vpid child i sigcgt
    rm -f "$probe"
    VELMORA_BENCH_PROBE="$probe" LD_PRELOAD="$bin/bench_cpuprobe.so" \
        "$bin/velmora" "$clip" >/dev/null 2>&1 &
    vpid=$!
    child=
    # The player, not another child (Qt starts dbus-launch on a display
    # without a session bus).
    for i in $(seq 2000); do
        child="$(pgrep -P "$vpid" -x mplayer | head -n1 || true)"
        [ -n "$child" ] && break
        sleep 0.005
    done
    # The entry has become the window program and its probe takes SIGUSR1
    # (bit 10 of SigCgt).
    for i in $(seq 2000); do
        [ -n "$child" ] || break
        sigcgt="$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$vpid/status" 2>/dev/null || true)"
        [ -n "$sigcgt" ] && [ $((0x$sigcgt & 0x200)) != 0 ] && break
        sleep 0.002
    done
    if [ -z "$child" ]; then
        bench_stop_pid "$vpid"
        return 1
    fi
    kill -USR1 "$vpid" 2>/dev/null || { bench_stop_pid "$vpid"; return 1; }
    # A second probe once the program's own start-up has settled: it starts
    # the child before its window is shown.
    sleep 1.5
    kill -USR1 "$vpid" 2>/dev/null || { bench_stop_pid "$vpid"; return 1; }
    # The child has ended and been reaped once its /proc entry is gone.
    for i in $(seq 1200); do
        [ -d "/proc/$child" ] || break
        sleep 0.05
    done
    sleep 0.3
    kill -USR1 "$vpid" 2>/dev/null || { bench_stop_pid "$vpid"; return 1; }
    sleep 0.1
    bench_stop_pid "$vpid"
    [ "$(wc -l <"$probe")" -ge 3 ] || return 1
    # "self_us children_us mono_ns" at the child's start, 1.5 s later, and
    # after its end
    awk 'NR == 1 { s = $1; t = $3 } NR == 2 { s2 = $1 } NR == 3 { printf "velmora self_cpu=%.4f child_cpu=%.4f startup_cpu=%.4f wall=%.3f after_1.5s_cpu=%.4f\n", ($1 - s) / 1e6, $2 / 1e6, s / 1e6, ($3 - t) / 1e9, ($1 - s2) / 1e6 }' "$probe"
    rm -f "$probe"
}

bench_stop_pid() { # pid
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
