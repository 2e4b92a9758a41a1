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

# The program finds its window program and its player beside itself.
mkdir -p "$work/bin" "$work/media/dir x"
cp "$velmora" "$(dirname "$velmora")/velmora-window" "$launcher" "$work/bin/"
: >"$work/media/dir x/clip one.avi"
: >"$work/media/-dash.avi"
: >"$work/media/-reverse"
: >"$work/media/-style"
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

# The entry loads no Qt: the player starts before any of it is loaded.
check "the entry needs no Qt library ($(ldd "$velmora" | grep -o 'libQt[^ ]*' | tr '\n' ' '))" \
    test -z "$(ldd "$velmora" | grep libQt)"

# --- Options: help and version need no display and open no window. ----------
usage="Usage: velmora [options] [FILE...]"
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
# No X display at all: said in words, not by an abort of the toolkit, whatever
# platform the environment prefers; a display variable that names no server
# counts as none.
no_x="velmora: cannot open a window: no X display can be reached"
# env(1) arguments: the unset ones first.
while IFS='|' read -r envs expect; do
    # shellcheck disable=SC2086 # the field holds several words on purpose
    out="$(env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE $envs timeout 10 \
        "$work/bin/velmora" x.avi 2>&1)"
    rc=$?
    check "no display ($envs): exit code $rc" [ "$rc" -eq 1 ]
    check "no display ($envs): says so (got: $out)" \
        grep -qxF "$no_x ($expect), and the player needs X11 or XWayland." <<<"$out"
done <<EOF
-u QT_QPA_PLATFORM -u DISPLAY|DISPLAY is empty
-u DISPLAY QT_QPA_PLATFORM=xcb|DISPLAY is empty
-u DISPLAY QT_QPA_PLATFORM=wayland|DISPLAY is empty
QT_QPA_PLATFORM=wayland;xcb DISPLAY=:987|tried ":987"
-u QT_QPA_PLATFORM DISPLAY=:987|tried ":987"
EOF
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
--|-reverse|$work/media/-reverse
--|-style|$work/media/-style
file://$work/media/dir%20x/clip%20one.avi||$work/media/dir x/clip one.avi
http://127.0.0.1:9/live%20stream.mp4?a=1||http://127.0.0.1:9/live%20stream.mp4?a=1
EOF
# Qt's own options still work.
platform='' start -platform offscreen "dir x/clip one.avi"
check "-platform: medium" [ "$(last_argument)" = "$work/media/dir x/clip one.avi" ]
stop

# --- An X display: the program runs on xcb whatever the environment prefers,
# and the player gets the id of an X window. ---------------------------------
# Starts velmora with env(1) arguments (the unset ones first), then "--", then
# its own arguments.
start_env() {
    local envs=()
    while [ "$1" != "--" ]; do envs+=("$1"); shift; done
    shift
    rm -f "$work/bin/pid.txt" "$work/bin/argv.bin"
    env "${envs[@]}" VELMORA_MPLAYER="$fake" "$work/bin/${program:-velmora}" "$@" >"$work/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
        [ -f "$work/bin/pid.txt" ] && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}
wid() { tr '\0' '\n' <"$work/bin/argv.bin" | grep -A1 -x -- -wid | tail -n1; }
# How many windows lie between the top level and window $1 (the top level
# itself: 0; no window manager reparents it).
depth() {
    local w="$1" n=0 root parent
    root="$(xwininfo -display "$disp" -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')"
    while [ "$n" -lt 10 ]; do
        parent="$(xwininfo -display "$disp" -id "$w" -tree 2>/dev/null |
            sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')"
        { [ -z "$parent" ] || [ "$parent" = "$root" ]; } && break
        n=$((n + 1))
        w="$parent"
    done
    echo "$n"
}
if command -v Xvfb >/dev/null && command -v xwininfo >/dev/null; then
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display.txt" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$work/display.txt" ] && break; sleep 0.05; done
    disp=":$(cat "$work/display.txt")"
    # One client stays connected, as a desktop's own always are: an X server
    # whose last client leaves resets itself, and on a busy machine a
    # program that connects meanwhile can be refused.
    xprop -display "$disp" -root -spy >/dev/null 2>&1 </dev/null &
    keeper=$!
    for _ in $(seq 100); do xdpyinfo -display "$disp" >/dev/null 2>&1 && break; sleep 0.05; done
    # On the display the program checks itself, the player starts before the
    # window, on a window of its own that the panel then holds (one level
    # below the panel's own window).
    while IFS='|' read -r envs args level; do
        # shellcheck disable=SC2086 # the fields hold several words on purpose
        if start_env -u WAYLAND_DISPLAY $envs -- $args "dir x/clip one.avi"; then
            check "X ($envs $args): an X window for the player ($(wid))" \
                xwininfo -display "$disp" -id "$(wid)"
            for _ in $(seq 100); do [ "$(depth "$(wid)")" = "$level" ] && break; sleep 0.05; done
            check "X ($envs $args): the player's window $level below the top level" \
                [ "$(depth "$(wid)")" = "$level" ]
        else
            check "X ($envs $args): the player was started ($(cat "$work/out.txt"))" false
        fi
        stop
    done <<EOF
-u QT_QPA_PLATFORM DISPLAY=$disp||2
DISPLAY=$disp QT_QPA_PLATFORM=wayland||2
DISPLAY=$disp QT_QPA_PLATFORM=wayland;xcb||2
-u DISPLAY -u QT_QPA_PLATFORM|-display $disp|1
-u DISPLAY QT_QPA_PLATFORM=wayland|-display $disp|1
EOF
    # Another display named on the command line: the window is there, and
    # so is the player, whatever DISPLAY says (it would draw into a window of
    # that id on the other display).
    Xvfb -displayfd 3 -nolisten tcp -screen 0 800x600x24 3>"$work/display2.txt" 2>/dev/null &
    xvfb2=$!
    for _ in $(seq 100); do [ -s "$work/display2.txt" ] && break; sleep 0.05; done
    disp2=":$(cat "$work/display2.txt")"
    xprop -display "$disp2" -root -spy >/dev/null 2>&1 </dev/null &
    keeper2=$!
    for _ in $(seq 100); do xdpyinfo -display "$disp2" >/dev/null 2>&1 && break; sleep 0.05; done
    while IFS='|' read -r envs; do
        # shellcheck disable=SC2086 # the field holds several words on purpose
        if start_env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $envs -- -display "$disp" "dir x/clip one.avi"; then
            told="$(tr '\0' '\n' <"/proc/$(cat "$work/bin/pid.txt")/environ" | sed -n 's/^DISPLAY=//p')"
            check "-display $disp ($envs): the player's DISPLAY is '$told'" [ "$told" = "$disp" ]
            check "-display $disp ($envs): its window is on $disp ($(wid))" \
                xwininfo -display "$disp" -id "$(wid)"
        else
            check "-display $disp ($envs): the player was started ($(cat "$work/out.txt"))" false
        fi
        stop
    done <<EOF
DISPLAY=$disp2
-u DISPLAY
DISPLAY=
EOF
    # With the real player: its picture is in the window on that display,
    # and no message comes.
    sample="$(cd "$(dirname "$0")" && pwd)/fixtures/sample.mp4"
    if command -v mplayer >/dev/null && command -v import >/dev/null && command -v xdotool >/dev/null &&
        [ -f "$sample" ]; then
        env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VELMORA_MPLAYER DISPLAY="$disp2" \
            "$work/bin/velmora" -display "$disp" "$sample" >"$work/out.txt" 2>&1 &
        pid=$!
        real=
        for _ in $(seq 200); do
            real="$(ps --ppid "$pid" -o pid=,comm= | awk '$2 == "mplayer" { print $1 }')"
            [ -n "$real" ] && break
            sleep 0.05
        done
        if [ -n "$real" ]; then
            told="$(tr '\0' '\n' <"/proc/$real/environ" | sed -n 's/^DISPLAY=//p')"
            check "real player, -display $disp (DISPLAY=$disp2): its DISPLAY is '$told'" [ "$told" = "$disp" ]
            real_wid="$(tr '\0' '\n' <"/proc/$real/cmdline" | grep -A1 -x -- -wid | tail -n1)"
            # (Grabbed while the player runs: an ended run shows the idle window.)
            lit=0
            for _ in $(seq 100); do
                running "$real" || { lit=0; break; }
                lit="$(import -display "$disp" -window "$real_wid" png:- 2>/dev/null |
                    convert png:- -format '%[fx:int(mean*1000)]' info: 2>/dev/null)"
                [ "${lit:-0}" -gt 50 ] && running "$real" && break
                sleep 0.1
            done
            check "real player, -display $disp: the picture is in its window there (brightness ${lit:-none}/1000)" \
                [ "${lit:-0}" -gt 50 ]
            # (A message box is titled "Velmora"; the playing window names its medium.)
            boxes="$(DISPLAY="$disp" xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | wc -l)"
            check "real player, -display $disp: no message ($boxes shown)" [ "$boxes" = 0 ]
        else
            check "real player, -display $disp: the player was started ($(cat "$work/out.txt"))" false
        fi
        stop
    fi
    kill "$keeper2" "$xvfb2" 2>/dev/null
    wait "$keeper2" "$xvfb2" 2>/dev/null
    # Started with its standard streams closed, the program has them on
    # /dev/null (nothing it writes reaches its display connection), and the
    # player gets its pipes on its own three.
    for program in velmora velmora-window; do
        rm -f "$work/bin/pid.txt" "$work/bin/fds.txt"
        (exec <&- >&- 2>&- env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$disp" \
            VELMORA_MPLAYER="$fake" "$work/bin/$program" "dir x/clip one.avi") &
        pid=$!
        for _ in $(seq 200); do [ -f "$work/bin/pid.txt" ] && break; sleep 0.05; done
        if [ -f "$work/bin/pid.txt" ]; then
            for fd in 0 1 2; do
                check "$program, streams closed: its descriptor $fd is $(readlink "/proc/$pid/fd/$fd")" \
                    [ "$(readlink "/proc/$pid/fd/$fd")" = /dev/null ]
            done
            check "$program, streams closed: the player's are pipes ($(head -n3 "$work/bin/fds.txt" | tr '\n' ' '))" \
                [ "$(head -n3 "$work/bin/fds.txt" | grep -c '^[012] pipe:')" = 3 ]
        else
            check "$program, streams closed: the player was started" false
        fi
        stop
    done
    # An address longer than the player can be given: the window opens and
    # refuses it in words; nothing fails on the way there, no player runs.
    rm -f "$work/bin/pid.txt"
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$disp" VELMORA_MPLAYER="$fake" \
        "$work/bin/velmora" "http://h/$(head -c 130900 /dev/zero | tr '\0' a)" >"$work/out.txt" 2>&1 &
    pid=$!
    for _ in $(seq 200); do [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = velmora ] &&
        xwininfo -display "$disp" -root -tree 2>/dev/null | grep -q '"Velmora"' && break; sleep 0.05; done
    check "130.9 KB address: the window is open ($(head -c 300 "$work/out.txt"))" running "$pid"
    check "130.9 KB address: no player was started" [ ! -f "$work/bin/pid.txt" ]
    stop
    # The entry runs the window program in its place: one process, known by
    # the command's name, with the player as its child; what it hands on
    # stays out of the player's environment.
    if start_env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$disp" -- "dir x/clip one.avi"; then
        player="$(cat "$work/bin/pid.txt")"
        # (The window program names itself once it runs; the player may start first.)
        for _ in $(seq 200); do [ "$(cat "/proc/$pid/comm")" = velmora ] && break; sleep 0.05; done
        check "X: the program runs on as itself ($(cat "/proc/$pid/comm"))" \
            [ "$(cat "/proc/$pid/comm")" = velmora ]
        check "X: the player is the program's child" \
            [ "$(sed 's/.*) //' "/proc/$player/stat" | cut -d' ' -f2)" = "$pid" ]
        check "X: no hand-over in the player's environment" \
            test -z "$(tr '\0' '\n' <"/proc/$player/environ" | grep '^VELMORA_EARLY_RUN=')"
    else
        check "X: the player was started ($(cat "$work/out.txt"))" false
    fi
    stop
    # A hand-over the window program did not get from the entry (here: the
    # test's own shell for a player) is not taken: it starts its own player.
    if program=velmora-window start_env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$disp" \
        VELMORA_EARLY_RUN="0 $$ 0 1 2 4194301 /bin/false x" -- "dir x/clip one.avi"; then
        player="$(cat "$work/bin/pid.txt")"
        check "X, forged hand-over: the player draws into the panel ($(wid))" \
            [ "$(printf '%d' "$(wid)")" != 4194301 ]
        check "X, forged hand-over: not passed on" \
            test -z "$(tr '\0' '\n' <"/proc/$player/environ" | grep '^VELMORA_EARLY_RUN=')"
    else
        check "X, forged hand-over: the player was started ($(cat "$work/out.txt"))" false
    fi
    stop
    # The window program is missing: the entry says so and leaves no player
    # of the one it started.
    mkdir -p "$work/alone"
    cp "$velmora" "$launcher" "$work/alone/"
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$disp" VELMORA_MPLAYER="$fake" timeout 10 \
        "$work/alone/velmora" "dir x/clip one.avi" >"$work/out.txt" 2>&1
    rc=$?
    told() { [ "$rc" -eq 127 ] && grep -q "^velmora: cannot run $work/alone/velmora-window" "$work/out.txt"; }
    check "no window program: exit code $rc, said '$(cat "$work/out.txt")'" told
    for _ in $(seq 60); do pgrep -f -- "$work/media/dir x/clip one.avi" >/dev/null || break; sleep 0.05; done
    check "no window program: no player left" test -z "$(pgrep -f -- "$work/media/dir x/clip one.avi")"
    # The window is never built (an unknown option): nothing the program
    # started before it is left.
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$disp" VELMORA_MPLAYER="$fake" timeout 10 \
        "$work/bin/velmora" --bogus "dir x/clip one.avi" >"$work/out.txt" 2>&1
    rc=$?
    check "X, unknown option: exit code $rc" [ "$rc" -eq 1 ]
    medium="$work/media/dir x/clip one.avi"
    for _ in $(seq 60); do pgrep -f -- "$medium" >/dev/null || break; sleep 0.05; done
    check "X, unknown option: no player left" test -z "$(pgrep -f -- "$medium")"
    # The program hands the launcher the video output it has found on the
    # display; asking the display itself, the launcher comes to the same list.
    if start_env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VELMORA_VIDEO_OUT DISPLAY="$disp" -- \
        "dir x/clip one.avi"; then
        hint="$(tr '\0' '\n' <"/proc/$(cat "$work/bin/pid.txt")/environ" |
            sed -n 's/^VELMORA_VIDEO_OUT=//p')"
        given="$(tr '\0' '\n' <"$work/bin/argv.bin" | grep -A1 -x -- -vo | tail -n1)"
        stop
        mkdir -p "$work/own"
        echo "exit 0" >"$work/own/script.txt"
        (cd "$work/own" && env -u VELMORA_VIDEO_OUT DISPLAY="$disp" VELMORA_MPLAYER="$fake" \
            "$launcher" x >/dev/null 2>&1)
        own="$(tr '\0' '\n' <"$work/own/argv.bin" | grep -A1 -x -- -vo | tail -n1)"
        check "video output hint '$hint' is the launcher's own '$own' on $disp, and used ('$given')" \
            test -n "$own" -a "$hint" = "$own@$disp" -a "$given" = "$own"
    else
        check "video output hint: the player was started ($(cat "$work/out.txt"))" false
    fi
    stop
    # Named on the command line, the platform is Qt's to choose.
    if start_env DISPLAY="$disp" QT_QPA_PLATFORM=wayland -- -platform offscreen "dir x/clip one.avi"; then
        check "-platform offscreen with a display: medium" \
            [ "$(last_argument)" = "$work/media/dir x/clip one.avi" ]
    else
        check "-platform offscreen with a display: started ($(cat "$work/out.txt"))" false
    fi
    stop
    kill "$keeper" "$xvfb" 2>/dev/null
    wait "$keeper" "$xvfb" 2>/dev/null
else
    echo "SKIP: no Xvfb or xwininfo for the rows with an X display"
fi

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
