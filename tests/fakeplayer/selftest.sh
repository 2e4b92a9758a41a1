#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Checks the fake player, and the VideoPlayer.DLL launcher when given.
# Usage: selftest.sh FAKEPLAYER [LAUNCHER]
set -u

FAKE=$(realpath "$1")
LAUNCHER=${2:+$(realpath "$2")}
ROOT=$(mktemp -d /tmp/fakeplayer-selftest.XXXXXX)
FAILS=0
PIDS=""

cleanup() {
    for p in $PIDS; do kill -9 "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$ROOT"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
check() { # check DESCRIPTION COMMAND...
    what=$1; shift
    "$@" || fail "$what"
}
# Polls COMMAND for up to 5 s.
eventually() {
    i=0
    while [ $i -lt 100 ]; do
        if "$@"; then return 0; fi
        sleep 0.05; i=$((i + 1))
    done
    return 1
}
# Running, that is neither gone nor a zombie waiting to be reaped.
alive() {
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
    [ -n "$state" ] && [ "$state" != Z ]
}
not() { ! "$@"; }
has_line() { grep -qxF -- "$2" "$1"; }

# new_case NAME SCRIPT: a fresh folder holding the fake as VideoPlayer.DLL.
new_case() {
    DIR=$ROOT/$1
    mkdir -p "$DIR"
    cp "$FAKE" "$DIR/VideoPlayer.DLL"
    if [ -n "$2" ]; then printf '%b' "$2" >"$DIR/script.txt"; fi
}
# start ARGS...: runs the fake in DIR with a FIFO as stdin (fd 3 writes it).
start() {
    mkfifo "$DIR/in"
    (cd "$DIR" && exec ./VideoPlayer.DLL "$@" <in >out.txt 2>&1) &
    PID=$!
    PIDS="$PIDS $PID"
    exec 3>"$DIR/in"
    eventually test -s "$DIR/pid.txt" || fail "$DIR: no pid.txt"
}
send() { printf '%s\n' "$@" >&3; }
finish() { # closes stdin, waits (at most 5 s) for the exit and sets RC
    exec 3>&-
    if ! eventually not alive "$PID"; then
        fail "$DIR: the fake did not end"
        kill -9 "$PID"
    fi
    wait "$PID" 2>/dev/null
    RC=$?
}

# --- default script, arguments, recording, quit ---
new_case default ""
start -slave "two words" "" "-ao" "win32"
send get_time_pos "get_property volume" "pausing x" quit
finish
check "default: exit code 0 after quit" [ "$RC" -eq 0 ]
printf -- '-slave\0two words\0\0-ao\0win32\0' >"$ROOT/argv.expected"
check "default: argv.bin" cmp -s "$DIR/argv.bin" "$ROOT/argv.expected"
check "default: pid.txt" [ "$(cat "$DIR/pid.txt")" = "$PID" ]
printf 'get_time_pos\nget_property volume\npausing x\nquit\n' >"$ROOT/stdin.expected"
check "default: stdin.log" cmp -s "$DIR/stdin.log" "$ROOT/stdin.expected"
printf "Starting playback...\nFailed to get value of property 'volume'.\n%s\n%s\n%s\n" \
    ANS_ERROR=PROPERTY_UNAVAILABLE "Exiting... (Quit)" ID_EXIT=QUIT >"$ROOT/out.expected"
check "default: output" cmp -s "$DIR/out.txt" "$ROOT/out.expected"

# --- output commands, escapes, answers, waitfor order ---
new_case output 'print a\\tb\\\\c\\x41\neprint e\\0rr\nraw \\x00X\\r\\n\nflood 3 f\nfloodbytes 10 abcd\nbigline 5\nprint\nanswer volume 50.000000\ntime 1.4\nwaitfor b\nprint after b\nwaitfor a\nprint after a\n'
start
send a b
eventually has_line "$DIR/out.txt" "after b" || fail "output: waitfor b"
sleep 0.2
check "output: a before b does not satisfy a later waitfor a" not has_line "$DIR/out.txt" "after a"
send a get_time_pos "get_property volume" quit
finish
printf 'a\tb\\cA\ne\0rr\n\0X\r\nf\nf\nf\nabcd\nabcd\naaaaa\nafter b\nafter a\n%s\n%s\n%s\n%s\n' \
    ANS_TIME_POSITION=1.4 ANS_volume=50.000000 "Exiting... (Quit)" ID_EXIT=QUIT >"$ROOT/out.expected"
check "output: exact bytes" cmp -s "$DIR/out.txt" "$ROOT/out.expected"

# --- stdin EOF keeps it running; a tail without LF is recorded ---
new_case eof ""
start
printf 'tail' >&3
exec 3>&-
eventually has_line "$DIR/stdin.log" tail || fail "eof: tail not recorded"
sleep 0.3
check "eof: still running after stdin closed" alive "$PID"
kill -9 "$PID"
finish

new_case eofexit 'exitoneof 3\n'
start
finish
check "exitoneof: exit code 3" [ "$RC" -eq 3 ]

# --- faults ---
new_case crash 'print x\ncrash\n'
start
finish
check "crash: killed by SIGSEGV (status $RC)" [ "$RC" -eq $((128 + 11)) ]

new_case exit 'exit 7\nprint never\n'
start
finish
check "exit: code 7" [ "$RC" -eq 7 ]
check "exit: nothing after exit" not has_line "$DIR/out.txt" never

new_case hang 'waitfor before\nhang\n'
start
send before
sleep 0.2
send after quit
sleep 0.2
kill -TERM "$PID"
sleep 0.2
check "hang: survives SIGTERM and quit" alive "$PID"
check "hang: stops reading" [ "$(cat "$DIR/stdin.log")" = before ]
kill -9 "$PID"
finish
check "hang: SIGKILL ends it" [ "$RC" -eq $((128 + 9)) ]

new_case ignorequit 'ignorequit\n'
start
send quit
eventually has_line "$DIR/stdin.log" quit || fail "ignorequit: quit not recorded"
sleep 0.2
check "ignorequit: still running" alive "$PID"
kill -9 "$PID"
finish

new_case closeout 'print before\ncloseout\nprint after\n'
mkfifo "$DIR/in" "$DIR/out"
(cd "$DIR" && exec ./VideoPlayer.DLL <in >out 2>&1) &
PID=$!
PIDS="$PIDS $PID"
exec 3>"$DIR/in"
check "closeout: output ends while the process runs" \
    [ "$(timeout 5 cat "$DIR/out")" = before ]
check "closeout: still running" alive "$PID"
send ping
eventually has_line "$DIR/stdin.log" ping || fail "closeout: input not recorded"
kill -9 "$PID"
finish

new_case grandchild 'grandchild 5\nexit 0\n'
start
finish
check "grandchild: fake exits" [ "$RC" -eq 0 ]
eventually test -s "$DIR/grandchild.txt" || fail "grandchild: no grandchild.txt"
GPID=$(cat "$DIR/grandchild.txt")
PIDS="$PIDS $GPID"
check "grandchild: outlives the fake" alive "$GPID"
check "grandchild: holds the output" [ -n "$(ls -l /proc/"$GPID"/fd 2>/dev/null | grep out.txt)" ]
kill -9 "$GPID"

new_case badscript 'bogus 1\n'
start
finish
check "bad script: exit code 2" [ "$RC" -eq 2 ]
check "bad script: message" grep -q "script.txt:1: unknown command" "$DIR/out.txt"

# --- the launcher ---
if [ -n "$LAUNCHER" ]; then
    new_case launcher 'print ready\n'
    cp "$LAUNCHER" "$DIR/launcher"
    mkfifo "$DIR/in"
    # No display: the launcher leaves the choice of video output to the player.
    # On one core it gives the decoder no threads of its own either.
    cpu="$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')"
    (cd "$DIR" && unset DISPLAY && export VELMORA_MPLAYER="$DIR/VideoPlayer.DLL" && exec taskset -c "$cpu" ./launcher \
        -ao win32 -x -ao dsound -ao null -ao -ao win32 dsound "a b" <in >out.txt 2>&1) &
    PID=$!
    PIDS="$PIDS $PID"
    exec 3>"$DIR/in"
    eventually has_line "$DIR/out.txt" ready || fail "launcher: fake not started"
    check "launcher: exec keeps the process id" [ "$(cat "$DIR/pid.txt")" = "$PID" ]
    check "launcher: argv[0] is the player's path" \
        [ "$(tr '\0' '\n' </proc/"$PID"/cmdline | head -n 1)" = "$DIR/VideoPlayer.DLL" ]
    # The run's picture folder, as the launcher names it.
    case "${XDG_RUNTIME_DIR-}" in
    /*) SHOTS="$XDG_RUNTIME_DIR/velmora-pictures-$PID" ;;
    *) SHOTS="/tmp/velmora-pictures-$(id -u)-$PID" ;;
    esac
    printf -- '-nostop-xscreensaver\0-vf-add\0screenshot=%s/shot\0-ao\0pulse,alsa,oss,null\0-x\0-ao\0pulse,alsa,oss,null\0-ao\0null\0-ao\0-ao\0win32\0dsound\0a b\0' \
        "$SHOTS" >"$ROOT/argv.expected"
    check "launcher: picture folder made" [ -d "$SHOTS" ]
    rmdir "$SHOTS" 2>/dev/null
    check "launcher: argument mapping" cmp -s "$DIR/argv.bin" "$ROOT/argv.expected"
    send quit
    finish
    check "launcher: player's exit code" [ "$RC" -eq 0 ]

    ERR=$(VELMORA_MPLAYER=/nonexistent/player "$LAUNCHER" -x 2>&1)
    RC=$?
    check "launcher: exit 127 when the player is missing" [ "$RC" -eq 127 ]
    check "launcher: message for a missing player" [ "$ERR" = \
        "VideoPlayer.DLL: the player program /nonexistent/player is not installed; install the package mplayer." ]
    ERR=$(VELMORA_MPLAYER="$ROOT/argv.expected" "$LAUNCHER" -x 2>&1)
    RC=$?
    check "launcher: exit 126 when the player cannot run" [ "$RC" -eq 126 ]
    check "launcher: message for a player that cannot run" [ "$ERR" = \
        "VideoPlayer.DLL: the player program $ROOT/argv.expected cannot be run: Permission denied." ]
fi

if [ "$FAILS" -ne 0 ]; then
    echo "$FAILS check(s) failed"
    exit 1
fi
echo "all checks passed"
