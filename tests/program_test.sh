#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The program as a user starts it from a shell: its options, the medium on its
# command line (a relative name, a name after "--", a file:// URI, a network
# address), and its end: asked by a signal, or killed, it leaves no process
# of its player behind, not even one the player forked.
#   program_test.sh VELMORA LAUNCHER FAKEPLAYER VERSION
set -uo pipefail
velmora="$1" launcher="$2" fake="$3" version="$4"
work="$(mktemp -d)"
pid=
fails=0 passes=0
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    for f in "$work/bin/pid.txt" "$work/bin/grandchild.txt"; do
        [ -f "$f" ] && kill -9 "$(cat "$f")" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
check() { # name, command...
    local name="$1"; shift
    if "$@"; then passes=$((passes + 1)); else echo "FAIL: $name"; fails=$((fails + 1)); fi
}

# The program finds its player beside itself.
mkdir -p "$work/bin" "$work/media/dir x"
cp "$velmora" "$launcher" "$work/bin/"
: >"$work/media/dir x/clip one.avi"
: >"$work/media/-dash.avi"
cd "$work/media"

# A process that runs (a zombie whose parent is gone only waits for init).
running() { [ -d "/proc/$1" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" != Z ]; }
gone_soon() { # pid: ends within 3 s
    for _ in $(seq 60); do running "$1" || return 0; sleep 0.05; done
    return 1
}

# Starts velmora with the arguments in the background; waits for its player.
start() {
    rm -f "$work/bin/pid.txt" "$work/bin/argv.bin" "$work/bin/grandchild.txt"
    VELMORA_MPLAYER="$fake" QT_QPA_PLATFORM="${platform-offscreen}" "$work/bin/velmora" "$@" \
        >"$work/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
        [ -f "$work/bin/pid.txt" ] && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}
stop() { kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=; }
last_argument() { tr '\0' '\n' <"$work/bin/argv.bin" | tail -n1; }

# --- Options: help and version need no display and open no window. ----------
usage="Usage: velmora [options] [FILE]"
while IFS='|' read -r args code expect; do
    # shellcheck disable=SC2086 # the arguments are split on purpose
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "$work/bin/velmora" $args 2>&1)"
    rc=$?
    check "'$args': exit code $rc, expected $code" [ "$rc" -eq "$code" ]
    check "'$args': prints '$expect' (got: $out)" grep -qF -- "$expect" <<<"$out"
done <<EOF
--help|0|$usage
-h|0|-v, --version
--help somefile.avi|0|FILE
--version|0|Velmora $version
-v|0|Velmora $version
EOF
# No display at all: said in words, not by an abort of the toolkit.
for platform_env in "-u QT_QPA_PLATFORM" "QT_QPA_PLATFORM=xcb"; do
    # shellcheck disable=SC2086 # the variable holds two words on purpose
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE $platform_env timeout 10 \
        "$work/bin/velmora" x.avi 2>&1)"
    rc=$?
    check "no display ($platform_env): exit code $rc" [ "$rc" -eq 1 ]
    check "no display ($platform_env): says so (got: $out)" \
        grep -qxF "velmora: cannot open a window: no display is set (DISPLAY is empty)." <<<"$out"
done
out="$(QT_QPA_PLATFORM=offscreen timeout 10 "$work/bin/velmora" --bogus x.avi 2>&1)"
rc=$?
check "unknown option: exit code $rc" [ "$rc" -eq 1 ]
check "unknown option: says so (got: $out)" grep -qF "Unknown option '--bogus'." <<<"$out"

# --- The medium: each way reaches the player as one argument. ---------------
while IFS='|' read -r arg1 arg2 expect; do
    args=("$arg1")
    [ -n "$arg2" ] && args+=("$arg2")
    if start "${args[@]}"; then
        check "'${args[*]}': medium (got: $(last_argument))" [ "$(last_argument)" = "$expect" ]
    else
        check "'${args[*]}': the player was started ($(cat "$work/out.txt"))" false
    fi
    stop
done <<EOF
dir x/clip one.avi||$work/media/dir x/clip one.avi
--|-dash.avi|$work/media/-dash.avi
file://$work/media/dir%20x/clip%20one.avi||$work/media/dir x/clip one.avi
http://127.0.0.1:9/live%20stream.mp4?a=1||http://127.0.0.1:9/live%20stream.mp4?a=1
EOF
# Qt's own options still work.
platform='' start -platform offscreen "dir x/clip one.avi"
check "-platform: medium" [ "$(last_argument)" = "$work/media/dir x/clip one.avi" ]
stop

# --- The end: nothing of the run outlives the program. ----------------------
printf 'grandchild 60\nprint Starting playback...\n' >"$work/bin/script.txt"
for sig in TERM INT HUP KILL; do
    if ! start "dir x/clip one.avi"; then
        check "SIG$sig: the player was started" false
        continue
    fi
    for _ in $(seq 100); do [ -f "$work/bin/grandchild.txt" ] && break; sleep 0.05; done
    child="$(cat "$work/bin/pid.txt")" grandchild="$(cat "$work/bin/grandchild.txt" 2>/dev/null)"
    check "SIG$sig: the player forked" [ -n "$grandchild" ]
    sleep 0.3
    kill -s "$sig" "$pid"
    rc=0
    for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$pid" 2>/dev/null; then
        check "SIG$sig: the program ended" false
        stop
    else
        wait "$pid"
        rc=$?
        pid=
        if [ "$sig" = KILL ]; then expected=137; else expected=0; fi
        check "SIG$sig: exit status $rc, expected $expected" [ "$rc" -eq "$expected" ]
    fi
    check "SIG$sig: the player ended" gone_soon "$child"
    check "SIG$sig: what the player forked ended" gone_soon "${grandchild:-0}"
done
rm -f "$work/bin/script.txt"

echo "program: $passes passed, $fails failed"
[ "$fails" -eq 0 ]
