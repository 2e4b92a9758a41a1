#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Time to picture: launch to the first video frame on the screen, Velmora
# against bare MPlayer and mpv on the same clip, interleaved; the time from
# a seek key to the new picture, Velmora's Shift+F3 against bare MPlayer's
# own Right key in its own window; then, through bench_votee, the time from
# the player's "VO:" line to the fitted window and the wake-ups per second
# while playing; for an MP3, the time to playing; and the time from a request
# to the next medium's picture (MPRIS OpenUri, the queue's Next) against a
# cold launch and mpv's playlist-next.
#
#   bench_firstframe.sh BIN [ROUNDS] [NAME=VELMORA ...]
#
# BIN holds bench_firstframe and bench_votee. Each VELMORA (default
# velmora=BIN/velmora) is a build of the program with its VideoPlayer.DLL
# beside it; several builds (before and after a change) are interleaved with
# bare MPlayer and mpv round by round (mpv is left out when it is not
# installed). Needs an X display without a window manager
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
mkdir -p "$dir"
# The clips are kept in $dir for later runs; the figures of this run go to a
# directory of its own (another run may share the clips meanwhile).
res="$(mktemp -d /tmp/velmora-bench-run.XXXXXX)"
# Every clip is one colour with moving grain (the decoder works as on real
# footage; a flat picture costs it next to nothing), and MP3 sound. The
# probe waits for the colour within its tolerance, which the grain stays in.
# (WebM takes Opus sound instead.)
color=d03090
make_clip() { # file size video-codec-options...
    local file="$1" size="$2" audio=(-c:a libmp3lame -b:a 96k)
    shift 2
    [ "${file##*.}" = webm ] && audio=(-c:a libopus -b:a 96k)
    [ -s "$file" ] && return 0
    # Made under another name first: a failed encoding leaves no clip behind.
    local part="${file%.*}.part.${file##*.}"
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "color=c=0x$color:size=$size:rate=25:duration=10,noise=alls=14:allf=t+u" \
        -f lavfi -i "sine=frequency=440:duration=10" \
        "$@" "${audio[@]}" -shortest "$part" && mv "$part" "$file"
}
clip="$dir/clip-352x288-mpeg4-grain.avi"
make_clip "$clip" 352x288 -c:v mpeg4 -q:v 3
h264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p)
make_clip "$dir/clip-1280x720-h264-grain.mp4" 1280x720 "${h264[@]}"
make_clip "$dir/clip-1280x720-h264-grain.mkv" 1280x720 "${h264[@]}"
make_clip "$dir/clip-1920x1080-h264-grain.mp4" 1920x1080 "${h264[@]}"
make_clip "$dir/clip-1920x1080-h264-grain.mkv" 1920x1080 "${h264[@]}"
make_clip "$dir/clip-1280x720-hevc-grain.mkv" 1280x720 -c:v libx265 -preset veryfast -pix_fmt yuv420p \
    -x265-params log-level=error
make_clip "$dir/clip-1280x720-vp9-grain.webm" 1280x720 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 \
    -b:v 2M
# The clips of the first-frame rounds, as NAME=FILE; BENCH_FIRSTFRAME_CLIPS
# (names separated by spaces) picks some.
all_clips=(
    "avi-352x288-mpeg4=$clip"
    "mp4-1280x720-h264=$dir/clip-1280x720-h264-grain.mp4"
    "mkv-1280x720-h264=$dir/clip-1280x720-h264-grain.mkv"
    "mp4-1920x1080-h264=$dir/clip-1920x1080-h264-grain.mp4"
    "mkv-1920x1080-h264=$dir/clip-1920x1080-h264-grain.mkv"
    "mkv-1280x720-hevc=$dir/clip-1280x720-hevc-grain.mkv"
    "webm-1280x720-vp9=$dir/clip-1280x720-vp9-grain.webm"
)
clips=()
for c in "${all_clips[@]}"; do
    if [ -z "${BENCH_FIRSTFRAME_CLIPS:-}" ] || [[ " $BENCH_FIRSTFRAME_CLIPS " == *" ${c%%=*} "* ]]; then
        clips+=("$c")
    fi
done
# For the seek: one colour for the first 8 s, another from there on. Both
# seek keys jump 10 s ahead, from about 1 s into the clip.
seek_clip="$dir/clip-352x288-seek.avi"
[ -s "$seek_clip" ] || ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "color=c=0x30a050:size=352x288:rate=25:duration=8" \
    -f lavfi -i "color=c=0x2040d0:size=352x288:rate=25:duration=22" \
    -f lavfi -i "sine=frequency=440:duration=30" \
    -filter_complex "[0:v][1:v]concat=n=2:v=1:a=0[v]" -map "[v]" -map 2:a \
    -c:v mpeg4 -q:v 3 -c:a libmp3lame -b:a 96k -shortest "$seek_clip"
seek_before=30a050
seek_after=2040d0
# Bare MPlayer's window sits at 0,0. Velmora's 920x600 window is centred on
# the 1280x1024 screen, at 180,212. Drawing into a panel larger than the
# video, the player centres the picture; the area lies inside that picture
# and inside the picture of the panel fitted to 352x288.
bare_area=100,100,8,8
velmora_area=480,400,8,8

# The probe's output goes to stdout; the players' own output is dropped.
# CLIP and COLOR can be set for one call (the seek rounds).
bare() { "$probe" --area "$bare_area" --color "${COLOR:-$color}" "$@" -- \
    sh -c 'exec mplayer -vo x11 -geometry 0:0 "$0" </dev/null >/dev/null 2>&1' "${CLIP:-$clip}" || true; }
mpv_() { "$probe" --area "$bare_area" --color "$color" "$@" -- \
    sh -c 'exec mpv --no-config --vo=x11 --ao=null --geometry=0:0 "$0" </dev/null >/dev/null 2>&1' \
    "${CLIP:-$clip}" || true; }
vel() { # program probe-options...
    local program="$1"
    shift
    "$probe" --area "$velmora_area" --color "${COLOR:-$color}" "$@" -- \
        sh -c 'exec "$0" "$1" </dev/null >/dev/null 2>&1' "$program" "${CLIP:-$clip}" || true
}
# The same with two media on the command line, which become the play queue.
vel_queue() { # program first second probe-options...
    local program="$1" one="$2" two="$3"
    shift 3
    "$probe" --area "$velmora_area" --color "$color" "$@" -- \
        sh -c 'exec "$0" "$1" "$2" </dev/null >/dev/null 2>&1' "$program" "$one" "$two" || true
}
have_mpv=0
command -v mpv >/dev/null && have_mpv=1
ms() { sed -n 's/.*first_frame_ms=\([-0-9.]*\).*/\1/p'; }
keyms() { sed -n 's/.*key_to_picture_ms=\([-0-9.]*\).*/\1/p' | grep -v '^-' || true; }
stats() { # file -> "median, min-max (runs ...)"
    echo "median $(bench_median <"$1") ms, $(sort -g "$1" | head -n1)-$(sort -g "$1" | tail -n1) ms" \
        "(runs $(tr '\n' ' ' <"$1" | sed 's/ $//'))"
}

ratio() { # file-a file-b -> "R x (fastest to fastest L, slowest to slowest H)"
    awk -v a="$(bench_median <"$1")" -v b="$(bench_median <"$2")" \
        -v al="$(sort -g "$1" | head -n1)" -v bl="$(sort -g "$2" | head -n1)" \
        -v ah="$(sort -g "$1" | tail -n1)" -v bh="$(sort -g "$2" | tail -n1)" \
        'BEGIN { printf "%.2f x (fastest to fastest %.2f, slowest to slowest %.2f)", a / b, al / bl, ah / bh }'
}
# One client stays connected throughout: an X server resets itself when its
# last client leaves, and a probe connecting meanwhile finds no display.
xprop -root -spy >/dev/null 2>&1 </dev/null &
keeper=$!
trap 'kill "$keeper" 2>/dev/null || true; rm -rf "$res"' EXIT
sleep 0.2
echo "load average before the first-frame rounds: $(cut -d' ' -f1-3 /proc/loadavg)"

# Per clip: one warm-up round of each, unmeasured, then ROUNDS rounds
# interleaved: bare MPlayer, bare MPlayer decoding with as many threads as
# Velmora gives it (BENCH_THREADS, default the launcher's own choice for
# this machine), mpv, each build.
threads="${BENCH_THREADS:-$(n=$(nproc); [ "$n" -gt 8 ] && n=8; echo "$n")}"
bare_threads() { # probe-options...
    "$probe" --area "$bare_area" --color "$color" "$@" -- \
        sh -c 'exec mplayer -vo x11 -geometry 0:0 -lavdopts threads="$1" "$0" </dev/null >/dev/null 2>&1' \
        "$CLIP" "$threads" || true
}
median_ratio() { # file-a file-b -> a / b of the medians
    awk -v a="$(bench_median <"$1")" -v b="$(bench_median <"$2")" 'BEGIN { printf "%.2f", a / b }'
}
summary=()
for c in "${clips[@]}"; do
    cname="${c%%=*}"
    export CLIP="${c#*=}"
    if ! mplayer -vo null -nosound -frames 1 "$CLIP" </dev/null 2>&1 | grep '^Selected video codec' >/dev/null; then
        echo "clip $cname: Debian's MPlayer does not play it; left out"
        continue
    fi
    echo "--- clip $cname ($(basename "$CLIP"))"
    bare >/dev/null
    bare_threads >/dev/null
    [ "$have_mpv" = 1 ] && mpv_ >/dev/null
    for b in "${builds[@]}"; do vel "${b#*=}" >/dev/null; done
    : >"$res/ff-bare.txt"
    : >"$res/ff-bare-threads.txt"
    : >"$res/ff-mpv.txt"
    for b in "${builds[@]}"; do : >"$res/ff-${b%%=*}.txt"; done
    for r in $(seq "$rounds"); do
        bare | ms >>"$res/ff-bare.txt"
        bare_threads | ms >>"$res/ff-bare-threads.txt"
        [ "$have_mpv" = 1 ] && mpv_ | ms >>"$res/ff-mpv.txt"
        for b in "${builds[@]}"; do vel "${b#*=}" | ms >>"$res/ff-${b%%=*}.txt"; done
    done
    echo "load average after the rounds: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "first frame bare: $(stats "$res/ff-bare.txt")"
    echo "first frame bare threads=$threads: $(stats "$res/ff-bare-threads.txt")"
    line="$cname: bare $(bench_median <"$res/ff-bare.txt"), bare threads=$threads $(bench_median <"$res/ff-bare-threads.txt")"
    if [ "$have_mpv" = 1 ]; then
        echo "first frame mpv: $(stats "$res/ff-mpv.txt")"
        echo "firstframe ratio mpv: $(ratio "$res/ff-mpv.txt" "$res/ff-bare.txt") bare, medians"
        line="$line, mpv $(bench_median <"$res/ff-mpv.txt")"
    fi
    for b in "${builds[@]}"; do
        name="${b%%=*}"
        f="$res/ff-$name.txt"
        echo "first frame $name: $(stats "$f")"
        r="$(median_ratio "$f" "$res/ff-bare.txt")"
        echo "firstframe ratio $name: $(ratio "$f" "$res/ff-bare.txt") bare, medians" \
            "(<= 1.2: $(bench_verdict "$r" 0 'a <= 1.2'))"
        line="$line, $name $(bench_median <"$f")"
        if [ "$have_mpv" = 1 ]; then
            m="$(median_ratio "$f" "$res/ff-mpv.txt")"
            echo "firstframe $name against mpv: $m x mpv's median (no later than mpv: $(bench_verdict "$m" 0 'a <= 1'))"
            line="$line = $m x mpv ($(bench_verdict "$m" 0 'a <= 1'))"
        fi
    done
    summary+=("$line")
done
unset CLIP
echo "first frame, medians in ms:"
for l in "${summary[@]}"; do echo "  $l"; done

# Time to "playing" of an MP3 (a sound file shows no picture): bare
# MPlayer's "Starting playback..." line on its output; Velmora's player's
# same line as it has been passed to Velmora (bench_votee stands between,
# BENCH_PLAYING_FILE), on which Velmora's state becomes Playing; mpv's first
# "playback-restart" event on its IPC socket. Every one gets the audio
# outputs Velmora's launcher passes (mpv has no oss). Interleaved rounds
# after one warm-up round. BENCH_MP3=0 leaves this part out.
if [ "${BENCH_MP3:-1}" = 1 ]; then
    mp3="$dir/clip-10s-tagged.mp3"
    [ -s "$mp3" ] || ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=10" \
        -metadata title="Bench tone" -metadata artist="Velmora bench" -metadata album="Clips" \
        -c:a libmp3lame -b:a 128k -id3v2_version 3 "$mp3"
    pms() { sed -n 's/.*playing_ms=\([0-9.]*\).*/\1/p'; }
    playfile="$res/playing.txt"
    : >"$res/mp3-bare.txt"
    : >"$res/mp3-mpv.txt"
    for b in "${builds[@]}"; do : >"$res/mp3-${b%%=*}.txt"; done
    for r in $(seq 0 "$rounds"); do
        t="$("$probe" --until-line "Starting playback..." -- \
            mplayer -ao pulse,alsa,oss,null "$mp3" </dev/null 2>/dev/null | pms)"
        [ "$r" -gt 0 ] && printf '%s\n' "$t" >>"$res/mp3-bare.txt"
        if [ "$have_mpv" = 1 ]; then
            t="$("$probe" --until-ipc "$res/mpv-ipc.sock" -- mpv --no-config --ao=pulse,alsa,null \
                --input-ipc-server="$res/mpv-ipc.sock" "$mp3" </dev/null 2>/dev/null | pms)"
            [ "$r" -gt 0 ] && printf '%s\n' "$t" >>"$res/mp3-mpv.txt"
        fi
        for b in "${builds[@]}"; do
            t="$(VELMORA_MPLAYER="$bin/bench_votee" BENCH_PLAYING_FILE="$playfile" \
                "$probe" --until-file "$playfile" -- "${b#*=}" "$mp3" </dev/null 2>/dev/null | pms)"
            [ "$r" -gt 0 ] && printf '%s\n' "$t" >>"$res/mp3-${b%%=*}.txt"
        done
    done
    echo "--- MP3, launch to playing"
    echo "load average after the rounds: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "playing bare: $(stats "$res/mp3-bare.txt")"
    line="mp3: bare $(bench_median <"$res/mp3-bare.txt")"
    if [ "$have_mpv" = 1 ]; then
        echo "playing mpv: $(stats "$res/mp3-mpv.txt")"
        line="$line, mpv $(bench_median <"$res/mp3-mpv.txt")"
    fi
    for b in "${builds[@]}"; do
        name="${b%%=*}"
        echo "playing $name: $(stats "$res/mp3-$name.txt")"
        line="$line, $name $(bench_median <"$res/mp3-$name.txt")"
        if [ "$have_mpv" = 1 ]; then
            m="$(median_ratio "$res/mp3-$name.txt" "$res/mp3-mpv.txt")"
            line="$line = $m x mpv ($(bench_verdict "$m" 0 'a <= 1'))"
        fi
    done
    echo "launch to playing, medians in ms:"
    echo "  $line"
fi

# Re-open: while one medium plays, another is opened, and the time from the
# request to the new medium's picture is taken, against a cold launch of the
# same medium and against mpv's own step to the next file of its playlist.
# Velmora gets the request over the session bus (MPRIS OpenUri, through
# dbus-send, whose start is counted); mpv gets "playlist-next" over its IPC
# socket (written by the probe itself) with both files on its command line.
# The first medium plays 30 s, in the colour of the first-frame clips; the
# second is in another colour. In the same rounds the queue's Next: Velmora
# is given both media on its command line (they become its play queue) and
# gets MPRIS Next through dbus-send, timed the same way to the second's
# picture. BENCH_REOPEN=0 leaves this part out.
if [ "${BENCH_REOPEN:-1}" = 1 ]; then
    next_color=2040d0
    make_next() { # file size colour video-codec-options...
        local file="$1" size="$2" c="$3"
        shift 3
        [ -s "$file" ] || ffmpeg -hide_banner -loglevel error -y \
            -f lavfi -i "color=c=0x$c:size=$size:rate=25:duration=30,noise=alls=14:allf=t+u" \
            -f lavfi -i "sine=frequency=440:duration=30" \
            "$@" -c:a libmp3lame -b:a 96k -shortest "$file"
    }
    bus_started=0
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        bus_info="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
        export DBUS_SESSION_BUS_ADDRESS="$(printf '%s\n' "$bus_info" | sed -n 1p)"
        bus_pid="$(printf '%s\n' "$bus_info" | sed -n 2p)"
        bus_started=1
    fi
    sock="$res/mpv-ipc.sock"
    reopen_summary=()
    # A summary line: LABEL, the median of FILE against the build's cold
    # launch and against mpv's step, each with its verdict.
    reopen_line() { # label file build
        local line c m
        line="$1 $(bench_median <"$2"), cold launch $(bench_median <"$res/reopen-cold-$3.txt")"
        c="$(median_ratio "$2" "$res/reopen-cold-$3.txt")"
        line="$line = $c x cold ($(bench_verdict "$c" 0 'a <= 1'))"
        if [ "$have_mpv" = 1 ]; then
            m="$(median_ratio "$2" "$res/reopen-mpv.txt")"
            line="$line, mpv playlist-next $(bench_median <"$res/reopen-mpv.txt") = $m x mpv ($(bench_verdict "$m" 0 'a <= 1'))"
        fi
        echo "$line"
    }
    for kind in avi-352x288-mpeg4 mp4-1280x720-h264; do
        case "$kind" in
        avi-*) size=352x288 ext=avi codec=(-c:v mpeg4 -q:v 3) ;;
        *) size=1280x720 ext=mp4 codec=("${h264[@]}") ;;
        esac
        first="$dir/reopen-$kind-first.$ext"
        second="$dir/reopen-$kind-second.$ext"
        make_next "$first" "$size" "$color" "${codec[@]}"
        make_next "$second" "$size" "$next_color" "${codec[@]}"
        for b in "${builds[@]}"; do
            : >"$res/reopen-${b%%=*}.txt"
            : >"$res/reopen-cold-${b%%=*}.txt"
            : >"$res/next-${b%%=*}.txt"
        done
        : >"$res/reopen-mpv.txt"
        for r in $(seq 0 "$rounds"); do
            after=$((800 + (r * 17) % 40))
            for b in "${builds[@]}"; do
                out="$(CLIP="$first" vel "${b#*=}" --key-after-ms "$after" --key-color "$next_color" \
                    --run "exec dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.velmora \
/org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player.OpenUri string:file://$second")"
                next="$(vel_queue "${b#*=}" "$first" "$second" --key-after-ms "$after" \
                    --key-color "$next_color" \
                    --run "exec dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.velmora \
/org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player.Next")"
                cold="$(CLIP="$second" COLOR="$next_color" vel "${b#*=}" | ms)"
                [ "$r" = 0 ] && continue # the warm-up round
                printf '%s\n' "$out" | keyms >>"$res/reopen-${b%%=*}.txt"
                printf '%s\n' "$next" | keyms >>"$res/next-${b%%=*}.txt"
                [ -n "$cold" ] && printf '%s\n' "$cold" >>"$res/reopen-cold-${b%%=*}.txt"
            done
            m=""
            if [ "$have_mpv" = 1 ]; then
                rm -f "$sock"
                m="$("$probe" --area "$bare_area" --color "$color" --key-after-ms "$after" \
                    --key-color "$next_color" \
                    --run "exec '$probe' --send-unix '$sock' '{\"command\":[\"playlist-next\"]}'" -- \
                    sh -c 'exec mpv --no-config --vo=x11 --ao=null --geometry=0:0 --input-ipc-server="$0" \
                        "$1" "$2" </dev/null >/dev/null 2>&1' "$sock" "$first" "$second" || true)"
            fi
            [ "$r" = 0 ] && continue # the warm-up round
            [ -n "$m" ] && printf '%s\n' "$m" | keyms >>"$res/reopen-mpv.txt"
        done
        echo "--- re-open $kind"
        [ "$have_mpv" = 1 ] && echo "mpv playlist-next to new picture: $(stats "$res/reopen-mpv.txt")"
        for b in "${builds[@]}"; do
            name="${b%%=*}"
            echo "re-open to new picture $name: $(stats "$res/reopen-$name.txt")"
            echo "cold launch of the same medium $name: $(stats "$res/reopen-cold-$name.txt")"
            reopen_summary+=("$(reopen_line "$kind $name: re-open" "$res/reopen-$name.txt" "$name")")
            echo "queue's Next to new picture $name: $(stats "$res/next-$name.txt")"
            reopen_summary+=("$(reopen_line "$kind $name: Next" "$res/next-$name.txt" "$name")")
        done
    done
    [ "$bus_started" = 1 ] && kill "$bus_pid" 2>/dev/null
    echo "re-open and the queue's Next, medians in ms:"
    for l in "${reopen_summary[@]}"; do echo "  $l"; done
fi

# Seek key to the new picture: about 1 s after the first frame the probe
# focuses the window under the area and types the key; the time to the
# first poll showing the later colour. Interleaved, the same rounds.
: >"$res/seek-bare.txt"
for b in "${builds[@]}"; do : >"$res/seek-${b%%=*}.txt"; done
# The key comes at a different point of a frame in each round (the clip has
# 25 frames a second): typed a fixed time after the first frame, it would
# always meet the player at the same point of its frame and measure that.
for r in $(seq "$rounds"); do
    after=$((800 + (r * 17) % 40))
    CLIP="$seek_clip" COLOR="$seek_before" bare --key Right --key-after-ms "$after" \
        --key-color "$seek_after" | keyms >>"$res/seek-bare.txt"
    for b in "${builds[@]}"; do
        CLIP="$seek_clip" COLOR="$seek_before" vel "${b#*=}" --key Shift+F3 --key-after-ms "$after" \
            --key-color "$seek_after" | keyms >>"$res/seek-${b%%=*}.txt"
    done
done
echo "load average after the seek rounds: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "seek key to new picture bare (Right): $(stats "$res/seek-bare.txt")"
for b in "${builds[@]}"; do
    name="${b%%=*}"
    echo "seek key to new picture $name (Shift+F3): $(stats "$res/seek-$name.txt")"
    echo "seek ratio $name: $(ratio "$res/seek-$name.txt" "$res/seek-bare.txt") bare, medians"
done

# Once, with a screenshot at the detecting poll.
vel "${builds[-1]#*=}" --shot "$dir/ff-shot.ppm" >/dev/null
echo "screenshot at the detecting poll: $dir/ff-shot.ppm"

# VO line to fitted window, and the wake-ups of steady play (3 s to 8 s of
# the 10 s clip), through the timing stand-in; 5 runs of each build.
for b in "${builds[@]}"; do
    name="${b%%=*}"
    : >"$res/ff-fit.txt"
    : >"$res/ff-wake.txt"
    : >"$res/ff-wake-main.txt"
    for r in $(seq 5); do
        rm -f "$res/vo.txt" "$res/start.txt"
        out="$(VELMORA_MPLAYER="$bin/bench_votee" BENCH_VO_FILE="$res/vo.txt" BENCH_START_FILE="$res/start.txt" \
            vel "${b#*=}" --observe-ms 3000 --wakeups 3000,8000)"
        launch="$(bench_field "$out" launch_ns)"
        resize="$(bench_field "$out" last_resize_ms)"
        first="$(bench_field "$out" first_frame_ms)"
        vo="$(cat "$res/vo.txt" 2>/dev/null || echo 0)"
        if [ "$vo" != 0 ] && [ "$resize" != "-1.0" ]; then
            awk -v l="$launch" -v r="$resize" -v v="$vo" 'BEGIN { printf "%.1f\n", (l + r * 1e6 - v) / 1e6 }' >>"$res/ff-fit.txt"
        fi
        bench_field "$out" wakeups_per_s >>"$res/ff-wake.txt"
        bench_field "$out" main_wakeups_per_s >>"$res/ff-wake-main.txt"
        start="$(cat "$res/start.txt" 2>/dev/null || echo 0)"
        echo "  $name run $r: player started at $(awk -v l="$launch" -v v="$start" 'BEGIN { printf "%.1f", (v - l) / 1e6 }') ms," \
            "VO at $(awk -v l="$launch" -v v="$vo" 'BEGIN { printf "%.1f", (v - l) / 1e6 }') ms," \
            "window fitted at $resize ms, first frame at $first ms"
    done
    echo "VO line to fitted window $name: $(stats "$res/ff-fit.txt")"
    echo "steady play wake-ups per second $name: median $(bench_median <"$res/ff-wake.txt")" \
        "(main thread $(bench_median <"$res/ff-wake-main.txt")) (runs $(tr '\n' ' ' <"$res/ff-wake.txt" | sed 's/ $//'))"
done
