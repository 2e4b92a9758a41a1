#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The include rules between the engine and the windows, checked on the
# sources:
#  - windows/ takes from player/ only the property list and the log store;
#  - the engine (player/) includes no window header: only the component
#    (component/), which builds the windows, does;
#  - the component's header pulls in no thread headers: the reader and the
#    wait thread are behind headers of their own;
#  - the main window's parts beside its own files (the track bar, the update
#    inputs, the text helpers) do not include the window's header;
#  - desktop/ includes no header of the main window and finds no action by its name: it
#    runs the commands the window hands it;
#  - the program's entry and the start-up library include nothing of Qt,
#    directly or through our headers: the entry starts the player before any
#    Qt library is loaded.
#
#   layering_test.sh SOURCE_DIR
set -euo pipefail
src="${1:?source folder}"
fail=0

# The quoted includes of a file, one per line.
includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }

for f in "$src"/windows/*.cpp "$src"/windows/*.h; do
    while read -r h; do
        [ -n "$h" ] || continue
        if [ -e "$src/player/$h" ] && [ "$h" != mediaprops.h ] && [ "$h" != logstore.h ]; then
            echo "windows/$(basename "$f") includes player/$h (only mediaprops.h and logstore.h may be)"
            fail=1
        fi
    done < <(includes "$f")
done

for f in "$src"/player/*.cpp "$src"/player/*.h; do
    while read -r h; do
        [ -n "$h" ] || continue
        if [ -e "$src/windows/$h" ] || [[ "$h" == ui_*.h ]]; then
            echo "player/$(basename "$f") includes the window header $h (only the component may)"
            fail=1
        fi
    done < <(includes "$f")
done

# mplayer_lib.h and the component's and engine's headers it includes,
# followed to the end.
seen=()
queue=(mplayer_lib.h)
while [ ${#queue[@]} -gt 0 ]; do
    h="${queue[0]}"
    queue=("${queue[@]:1}")
    [[ " ${seen[*]} " == *" $h "* ]] && continue
    seen+=("$h")
    p="$src/player/$h"
    [ -e "$p" ] || p="$src/component/$h"
    if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(thread|mutex|condition_variable)>' "$p"; then
        echo "${p#"$src"/}, included with the component, includes a thread header"
        fail=1
    fi
    while read -r i; do
        { [ -e "$src/player/$i" ] || [ -e "$src/component/$i" ]; } && queue+=("$i")
    done < <(includes "$p")
done

for f in "$src"/mainwindow/trackbar.* "$src"/mainwindow/updateinputs.h "$src"/mainwindow/texthelpers.*; do
    if includes "$f" | grep -qx 'mainfrm.h'; then
        echo "mainwindow/$(basename "$f") includes mainfrm.h (the window builds on it, not the other way)"
        fail=1
    fi
done

for f in "$src"/desktop/*.cpp "$src"/desktop/*.h; do
    while read -r h; do
        [ -n "$h" ] || continue
        if [ -e "$src/mainwindow/$h" ] || [ -e "$src/app/$h" ] || [[ "$h" == ui_*.h ]]; then
            echo "desktop/$(basename "$f") includes the window's header $h"
            fail=1
        fi
    done < <(includes "$f")
    if grep -nE 'findChild<QAction|"ctn[A-Za-z0-9_]+"' "$f"; then
        echo "desktop/$(basename "$f") finds an action by its name"
        fail=1
    fi
done

# The quoted includes of a file and of our headers it includes, followed to
# the end; a Qt header (<Q...>, <Qt...>) anywhere on the way is reported.
qt_free() { # file
    local todo=("$1") done=() f h
    while [ ${#todo[@]} -gt 0 ]; do
        f="${todo[0]}"
        todo=("${todo[@]:1}")
        [[ " ${done[*]} " == *" $f "* ]] && continue
        done+=("$f")
        if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$f"; then
            echo "${f#"$src"/} includes Qt (on the way from the entry)"
            return 1
        fi
        while read -r h; do
            for d in app startup player platform launcher; do
                [ -e "$src/$d/$h" ] && todo+=("$src/$d/$h") && break
            done
        done < <(includes "$f")
    done
}
for f in "$src"/app/starter.cpp "$src"/startup/*.cpp "$src"/startup/*.h; do
    qt_free "$f" || fail=1
done

[ "$fail" = 0 ] && echo "layering: ok (${#seen[@]} headers come with mplayer_lib.h: ${seen[*]})"
exit "$fail"
