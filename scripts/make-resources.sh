#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Regenerates the committed PNG pictures under resources/ from their SVG sources.
#
# The program loads these PNGs (through resources/velmora.qrc), so neither the build nor
# CI runs this script; run it by hand after editing an SVG and commit both files. (The
# actions' own icons, resources/actions/*.svg, are loaded as SVG and need no PNG.)
#
# The SVGs are drawn on the pixel grid of their target size, so they are rendered at exactly
# that size, never scaled down from a larger picture.
# Rendering uses Qt's own SVG renderer (QSvgRenderer), built here as a tiny helper program
# from qt6-svg-dev; ImageMagick's internal SVG renderer misdraws compound paths.
#
# Needs: g++, pkg-config, qt6-base-dev, qt6-svg-dev; ImageMagick's identify for the checks.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
res="$root/resources"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/svgrender.cpp" <<'EOF'
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: svgrender in.svg out.png width height\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "svgrender: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage img(std::atoi(argv[3]), std::atoi(argv[4]), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    p.end();
    return img.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
EOF
# shellcheck disable=SC2046
g++ -std=c++17 -O1 -fPIC "$work/svgrender.cpp" -o "$work/svgrender" \
    $(pkg-config --cflags --libs Qt6Svg Qt6Gui)

render() { # svg png size
    "$work/svgrender" "$1" "$2" "$3" "$3"
    if command -v identify >/dev/null 2>&1; then
        got=$(identify -format '%wx%h %[channels]' "$2")
        case "$got" in
        "$3x$3 srgba") ;;
        *) echo "make-resources: $2 came out as '$got'" >&2; exit 1 ;;
        esac
    fi
    echo "$2"
}

# The logo: a hand-tuned 16 px drawing, the 32 px grid drawing for the larger sizes.
render "$res/icons/velmora-16.svg" "$res/icons/velmora-16.png" 16
render "$res/icons/velmora.svg" "$res/icons/velmora-32.png" 32
render "$res/icons/velmora.svg" "$res/icons/velmora-128.png" 128

# The play button of the idle placeholder.
render "$res/images/play.svg" "$res/images/play.png" 128
