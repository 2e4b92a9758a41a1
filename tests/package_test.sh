#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package from the build folder with cpack and checks it:
# what it depends on, stripped programs, copyright and change log, and no
# error from lintian.
#   package_test.sh BUILD
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out="$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" 2>&1)" || fail "cpack: $out"
deb="$(ls "$work"/*.deb 2>/dev/null | head -n1)"
[ -f "$deb" ] || fail "no package: $out"

depends="$(dpkg-deb -f "$deb" Depends)"
grep -q '\bmplayer\b' <<<"$depends" || fail "no dependency on mplayer: $depends"
grep -q 'libqt6widgets6' <<<"$depends" || fail "no dependency on the Qt libraries: $depends"
[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || fail "package name"

dpkg-deb -x "$deb" "$work/root"
root="$work/root"
for f in usr/libexec/velmora/velmora usr/libexec/velmora/VideoPlayer.DLL; do
    [ -x "$root/$f" ] || fail "$f missing"
    if readelf -S "$root/$f" | grep -q '\.symtab\|\.debug_'; then fail "$f is not stripped"; fi
done
[ "$(readlink -f "$root/usr/bin/velmora")" = "$root/usr/libexec/velmora/velmora" ] ||
    fail "/usr/bin/velmora does not lead to the program"
[ -f "$root/usr/share/doc/velmora/copyright" ] || fail "copyright missing"
zcat "$root/usr/share/doc/velmora/changelog.gz" | head -n1 | grep -q '^velmora (1\.0\.0)' ||
    fail "change log missing or not for this version"

report="$(lintian --fail-on error "$deb" 2>&1)" || fail "lintian: $report"
if grep -q '^E: ' <<<"$report"; then fail "lintian: $report"; fi
[ -z "$report" ] || echo "$report"
echo "package: 1 passed, 0 failed"
