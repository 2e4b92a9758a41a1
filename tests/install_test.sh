#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the build into a temporary prefix and checks what a desktop needs:
# the command, which finds the player launcher beside the real program; the
# desktop entry, icons, AppStream metadata and the manual page.
#   install_test.sh BUILD FAKEPLAYER
set -euo pipefail
build="$1" fake="$2"
prefix="$(mktemp -d)"
pid=
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    [ -f "$private/pid.txt" ] && kill -9 "$(cat "$private/pid.txt")" 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$prefix/bin/velmora" ] || fail "bin/velmora missing"
real="$(readlink -f "$prefix/bin/velmora")"
private="$(dirname "$real")"
[ "$private" != "$prefix/bin" ] || fail "the program itself is in bin"
[ -x "$private/VideoPlayer.DLL" ] || fail "VideoPlayer.DLL missing beside the program"
[ ! -e "$prefix/bin/VideoPlayer.DLL" ] || fail "VideoPlayer.DLL in bin"
# The command in bin starts the launcher beside the real program (here with
# the fake player in place of mplayer, which records where it ran).
: >"$prefix/clip.avi"
VELMORA_MPLAYER="$fake" QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora" "$prefix/clip.avi" \
    >"$prefix/out.txt" 2>&1 &
pid=$!
for _ in $(seq 200); do
    [ -f "$private/pid.txt" ] && break
    kill -0 "$pid" 2>/dev/null || fail "velmora ended: $(cat "$prefix/out.txt")"
    sleep 0.05
done
[ -f "$private/pid.txt" ] || fail "bin/velmora did not start the player beside the program"
kill -9 "$pid" "$(cat "$private/pid.txt")" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=
rm -f "$private"/pid.txt "$private"/argv.bin "$private"/stdin.log
desktop="$prefix/share/applications/velmora.desktop"
[ -f "$desktop" ] || fail "desktop entry missing"
out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -q '^Exec=velmora %U$' "$desktop" || fail "Exec line"
grep -q '^StartupNotify=true$' "$desktop" || fail "StartupNotify"
grep -q '^MimeType=.*video/mp4;' "$desktop" || fail "video types"
grep -q '^MimeType=.*audio/mpeg;' "$desktop" || fail "audio types"
for s in 16 32 128; do
    icon="$prefix/share/icons/hicolor/${s}x${s}/apps/velmora.png"
    [ -f "$icon" ] || fail "icon $s missing"
    size="$(identify -format '%wx%h' "$icon")"
    [ "$size" = "${s}x${s}" ] || fail "icon $s is $size"
done
svg="$prefix/share/icons/hicolor/scalable/apps/velmora.svg"
[ -f "$svg" ] || fail "scalable icon missing"
grep -q '<svg' "$svg" || fail "scalable icon is no SVG"
metainfo="$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null)" || fail "metainfo missing"
id="$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")"
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "metainfo file name is not its id '$id'"
out="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli: $out"
grep -q '<launchable type="desktop-id">velmora.desktop</launchable>' "$metainfo" || fail "launchable"
grep -q '<mediatype>video/mp4</mediatype>' "$metainfo" || fail "metainfo media types"
man="$prefix/share/man/man1/velmora.1.gz"
[ -f "$man" ] || fail "manual page missing"
out="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man" 2>&1 >/dev/null)" \
    || fail "man: $out"
[ -z "$out" ] || fail "man: $out"
zcat "$man" | grep -qF -- '\-\-version' || fail "manual page lacks the options"
echo "install layout: 1 passed, 0 failed"
