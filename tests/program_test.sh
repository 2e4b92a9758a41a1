#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The program as a user starts it: "velmora FILE" with a name relative to the
# current folder. The window comes up and the medium then goes to the player
# (the scripted fake here) by its absolute name. Killing the program ends the
# player too.
#   program_test.sh VELMORA LAUNCHER FAKEPLAYER
set -euo pipefail
velmora="$1" launcher="$2" fake="$3"
work="$(mktemp -d)"
pid=
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    [ -f "$work/bin/pid.txt" ] && kill -9 "$(cat "$work/bin/pid.txt")" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The program finds its player beside itself.
mkdir -p "$work/bin" "$work/media/dir x"
cp "$velmora" "$launcher" "$work/bin/"
: >"$work/media/dir x/clip one.avi"

cd "$work/media"
VELMORA_MPLAYER="$fake" QT_QPA_PLATFORM=offscreen "$work/bin/velmora" "dir x/clip one.avi" \
    >"$work/out.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do
    [ -f "$work/bin/pid.txt" ] && break
    kill -0 "$pid" 2>/dev/null || fail "velmora ended: $(cat "$work/out.txt")"
    sleep 0.05
done
[ -f "$work/bin/pid.txt" ] || fail "the player was never started"

# The last argument is the medium, by its absolute name, as one argument.
last="$(tr '\0' '\n' <"$work/bin/argv.bin" | tail -n1)"
[ "$last" = "$work/media/dir x/clip one.avi" ] || fail "medium argument: '$last'"
tr '\0' '\n' <"$work/bin/argv.bin" | grep -qx -- "-slave" || fail "not started in slave mode"

# The player dies with the program.
child="$(tr -d '\n' <"$work/bin/pid.txt")"
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
for _ in $(seq 100); do
    [ -d "/proc/$child" ] || break
    # a zombie whose parent is gone is reaped by init; only a running one counts
    [ "$(cut -d' ' -f3 "/proc/$child/stat" 2>/dev/null)" = Z ] && break
    sleep 0.05
done
if [ -d "/proc/$child" ] && [ "$(cut -d' ' -f3 "/proc/$child/stat" 2>/dev/null)" != Z ]; then
    fail "the player outlived the program"
fi
echo "program start: 1 passed, 0 failed"
