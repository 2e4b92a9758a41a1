#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package as Debian builds it (dpkg-buildpackage with
# debhelper, in a copy of the source so that the tree stays clean) and checks
# it: Debian's hardening flags in the build and in the programs, stripped
# programs without a .comment section, what it depends on, its files, its
# copyright and change log, and lintian --pedantic with no error, no warning
# and no hardening tag.
#   package_test.sh SOURCE
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The copy: what git knows of (tracked, or new and not ignored), else the
# tree without its build folders.
copy="$work/velmora"
mkdir "$copy"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf -) | tar -C "$copy" -xf -
else
    tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$copy" -xf -
fi
[ -x "$copy/debian/rules" ] || fail "no debian/rules in the copy"

jobs="$(nproc)"
[ "$jobs" -gt 6 ] && jobs=6
(cd "$copy" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
    >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log"; fail "dpkg-buildpackage"; }
deb="$(ls "$work"/velmora_*.deb 2>/dev/null | head -n1)"
[ -f "$deb" ] || fail "no velmora_*.deb: $(tail -n 20 "$work/build.log")"

# Debian's flags reached every compile and link, hardening included.
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wl,-z,relro -Wl,-z,now; do
    grep -q -- "$flag" "$work/build.log" || fail "the build did not use $flag"
done
grep -q -- '-DVELMORA_BUILD_TESTS=OFF' "$work/build.log" || fail "the package build built the tests"

[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || fail "package name"
depends="$(dpkg-deb -f "$deb" Depends)"
for want in mplayer libqt6widgets6 libqt6svg6; do
    grep -q "\b$want\b" <<<"$depends" || fail "no dependency on $want: $depends"
done
for field in Maintainer Homepage; do
    value="$(dpkg-deb -f "$deb" "$field")"
    [ -n "$value" ] || fail "no $field"
    if grep -qi 'example\.\(org\|com\|net\)' <<<"$value"; then fail "$field is a placeholder: $value"; fi
done

dpkg-deb -x "$deb" "$work/root"
root="$work/root"
for f in velmora velmora-window VideoPlayer.DLL; do
    bin="$root/usr/libexec/velmora/$f"
    [ -x "$bin" ] || fail "$f missing"
    sections="$(readelf -S "$bin")"
    if grep -q '\.symtab\|\.debug_' <<<"$sections"; then fail "$f is not stripped"; fi
    if grep -q '\.comment' <<<"$sections"; then fail "$f has a .comment section"; fi
    readelf -h "$bin" | grep -q 'Type: *DYN' || fail "$f is no position-independent executable"
    readelf -d "$bin" | grep -q 'BIND_NOW' || fail "$f is not linked with -z now"
done
[ "$(readlink -f "$root/usr/bin/velmora")" = "$root/usr/libexec/velmora/velmora" ] ||
    fail "/usr/bin/velmora does not lead to the program"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$root/usr/share/doc/velmora/copyright" || fail "copyright missing or not machine-readable"
grep -q '^License: GPL-2+' "$root/usr/share/doc/velmora/copyright" || fail "copyright: licence"
zcat "$root/usr/share/doc/velmora/changelog.gz" | head -n1 | grep -q '^velmora (1\.0\.0)' ||
    fail "change log missing or not for this version"

# lintian over the whole upload (both packages and the build information).
# Informational and pedantic notes are shown; an error, a warning or any
# hardening tag fails.
command -v lintian >/dev/null || fail "lintian is not installed"
rc=0
lintian --pedantic --info --fail-on error,warning "$work"/velmora_*.changes >"$work/lintian.txt" 2>&1 ||
    rc=$?
report="$(grep -v '^running with root privileges' "$work/lintian.txt" || true)"
[ -z "$report" ] || echo "$report"
[ "$rc" -le 1 ] || fail "lintian did not run: $report"
if grep -q '^[EW]: ' <<<"$report"; then fail "lintian: errors or warnings"; fi
if grep -q 'hardening' <<<"$report"; then fail "lintian: hardening tags"; fi
if grep -q 'binary-has-unneeded-section' <<<"$report"; then fail "lintian: unneeded sections"; fi
echo "package: 1 passed, 0 failed"
