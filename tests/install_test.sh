#!/bin/bash
# Installs the build into a temporary prefix and checks what a desktop needs:
# the program with its player launcher beside it, the desktop entry, icons.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*"; exit 1; }
[ -x "$prefix/bin/velmora" ] || fail "bin/velmora missing"
[ -x "$prefix/bin/VideoPlayer.DLL" ] || fail "VideoPlayer.DLL missing beside velmora"
desktop="$prefix/share/applications/velmora.desktop"
[ -f "$desktop" ] || fail "desktop entry missing"
out="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
grep -q '^Exec=velmora %U$' "$desktop" || fail "Exec line"
grep -q '^MimeType=.*video/mp4;' "$desktop" || fail "video types"
grep -q '^MimeType=.*audio/mpeg;' "$desktop" || fail "audio types"
for s in 16 32 128; do
    icon="$prefix/share/icons/hicolor/${s}x${s}/apps/velmora.png"
    [ -f "$icon" ] || fail "icon $s missing"
    size="$(identify -format '%wx%h' "$icon")"
    [ "$size" = "${s}x${s}" ] || fail "icon $s is $size"
done
echo "install layout: 1 passed, 0 failed"
