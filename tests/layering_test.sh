#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The include rules, checked on the sources. Every quoted include of our own
# files names it by its path from the project root ("player/numbers.h"), so
# the folder an include comes from is its first part. The rules:
#  - every quoted include names a file of the tree by that path (a form's
#    generated header names the form's folder, "windows/ui_logfrm.h"; moc's
#    outputs, "x.moc", keep their names);
#  - a folder of the product includes only from itself and from the folders
#    of the libraries its own library (or program) links, directly or through
#    others, as the build's library graph says (tests/CMakeLists.txt writes
#    it: "folder: the folders it may include from");
#  - windows/ takes from player/ only the property list and the log store;
#  - the engine (player/) includes no window header: only the component
#    (component/), which builds the windows, does;
#  - the component's headers pull in no thread headers: the reader and the
#    wait thread are behind headers of their own;
#  - the child process is the run's (player/playerrun.*): the component
#    neither includes the wait thread nor starts, kills or reaps a process,
#    and the run includes nothing of the widgets;
#  - the main window's parts beside its own files (the track bar, the update
#    inputs, the text helpers) do not include the window's header;
#  - desktop/ includes no header of the main window and finds no action by its name: it
#    runs the commands the window hands it;
#  - the program's entry and the start-up library include nothing of Qt,
#    directly or through our headers: the entry starts the player before any
#    Qt library is loaded.
#
#   layering_test.sh SOURCE_DIR LIBRARY_GRAPH
set -euo pipefail
src="${1:?source folder}"
graph="${2:?library graph (the build writes it: tests/library_graph.txt)}"
fail=0

# The quoted includes of a file, one per line.
includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }

# Our sources, from the project root, build folders left out.
sources() {
    (cd "$src" && find . -mindepth 1 \( -name '.*' -o -name 'build*' -o -name 'obj-*' -o -name debian \) -prune \
        -o -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
}

# Every include names its file.
while read -r f; do
    while read -r h; do
        case "$h" in
        *.moc) continue ;;
        */ui_*.h)
            base="$(basename "$h" .h)"
            [ -e "$src/${h%/*}/${base#ui_}.ui" ] && continue ;;
        *) [ -f "$src/$h" ] && continue ;;
        esac
        echo "$f includes \"$h\": name it by its path from the project root"
        fail=1
    done < <(includes "$src/$f")
done < <(sources)

# A folder includes only from what its library links.
declare -A reach
while IFS=: read -r folder linked; do
    [ -n "$folder" ] && reach["$folder"]=" $linked "
done <"$graph"
[ ${#reach[@]} -gt 0 ] || { echo "the library graph $graph is empty"; exit 1; }
for folder in "${!reach[@]}"; do
    for f in "$src/$folder"/*.c "$src/$folder"/*.cpp "$src/$folder"/*.h; do
        [ -e "$f" ] || continue
        while read -r h; do
            from="${h%%/*}"
            [ "$from" = "$h" ] || [ "$from" = "$folder" ] && continue
            if [[ "${reach[$folder]}" != *" $from "* ]]; then
                echo "$folder/$(basename "$f") includes $h, but nothing $folder/ builds links $from/"
                fail=1
            fi
        done < <(includes "$f")
    done
done

for f in "$src"/windows/*.cpp "$src"/windows/*.h; do
    while read -r h; do
        if [[ "$h" == player/* ]] && [ "$h" != player/mediaprops.h ] && [ "$h" != player/logstore.h ]; then
            echo "windows/$(basename "$f") includes $h (only player/mediaprops.h and player/logstore.h may be)"
            fail=1
        fi
    done < <(includes "$f")
done

for f in "$src"/player/*.cpp "$src"/player/*.h; do
    while read -r h; do
        if [[ "$h" == windows/* ]] || [[ "$(basename "$h")" == ui_*.h ]]; then
            echo "player/$(basename "$f") includes the window header $h (only the component may)"
            fail=1
        fi
    done < <(includes "$f")
done

# The component's headers (its threads' own aside) and our headers they
# include, followed to the end.
seen=()
queue=()
for h in "$src"/component/*.h; do
    [[ "$h" == *thread.h ]] || queue+=("component/$(basename "$h")")
done
while [ ${#queue[@]} -gt 0 ]; do
    h="${queue[0]}"
    queue=("${queue[@]:1}")
    [[ " ${seen[*]} " == *" $h "* ]] && continue
    seen+=("$h")
    if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(thread|mutex|condition_variable)>' "$src/$h"; then
        echo "$h, included with the component, includes a thread header"
        fail=1
    fi
    while read -r i; do
        [ -f "$src/$i" ] && queue+=("$i")
    done < <(includes "$src/$h")
done

for f in "$src"/component/*.cpp "$src"/component/*.h; do
    if includes "$f" | grep -qx 'player/waitthread.h'; then
        echo "component/$(basename "$f") includes waitthread.h (the run waits for its child)"
        fail=1
    fi
    if grep -nE 'platform::(SpawnChild|WaitForExit|KillProcess|KillProcessGroup|ReapProcess|ReleaseGuard)\b' "$f"; then
        echo "component/$(basename "$f") handles the child process itself (TPlayerRun does)"
        fail=1
    fi
done
for f in "$src"/player/playerrun.*; do
    if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(QtWidgets|QtGui|QWidget|QWindow|QApplication|QGuiApplication)' "$f"; then
        echo "player/$(basename "$f") includes a GUI header (the run is the engine's: Qt Core only)"
        fail=1
    fi
done

for f in "$src"/mainwindow/trackbar.* "$src"/mainwindow/updateinputs.h "$src"/mainwindow/texthelpers.*; do
    if includes "$f" | grep -qx 'mainwindow/mainfrm.h'; then
        echo "mainwindow/$(basename "$f") includes mainwindow/mainfrm.h (the window builds on it, not the other way)"
        fail=1
    fi
done

for f in "$src"/desktop/*.cpp "$src"/desktop/*.h; do
    while read -r h; do
        if [[ "$h" == mainwindow/* ]] || [[ "$h" == app/* ]] || [[ "$(basename "$h")" == ui_*.h ]]; then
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
            [ -f "$src/$h" ] && todo+=("$src/$h")
        done < <(includes "$f")
    done
}
for f in "$src"/app/starter.cpp "$src"/startup/*.cpp "$src"/startup/*.h; do
    qt_free "$f" || fail=1
done

[ "$fail" = 0 ] && echo "layering: ok (${#reach[@]} folders in the library graph;" \
    "${#seen[@]} headers come with the component: ${seen[*]})"
exit "$fail"
