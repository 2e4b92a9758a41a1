#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The include rules between the engine and the windows, checked on the
# sources:
#  - windows/ takes from player/ only the property list and the log store;
#  - in player/ only the component's own file (mplayer.cpp), which builds the
#    windows, includes a window header;
#  - the component's header pulls in no thread headers: the reader and the
#    wait thread are behind headers of their own.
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
    [ "$(basename "$f")" = mplayer.cpp ] && continue
    while read -r h; do
        [ -n "$h" ] || continue
        if [ -e "$src/windows/$h" ] || [[ "$h" == ui_*.h ]]; then
            echo "player/$(basename "$f") includes the window header $h (only mplayer.cpp may)"
            fail=1
        fi
    done < <(includes "$f")
done

# mplayer_lib.h and the player/ headers it includes, followed to the end.
seen=()
queue=(mplayer_lib.h)
while [ ${#queue[@]} -gt 0 ]; do
    h="${queue[0]}"
    queue=("${queue[@]:1}")
    [[ " ${seen[*]} " == *" $h "* ]] && continue
    seen+=("$h")
    if grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(thread|mutex|condition_variable)>' "$src/player/$h"; then
        echo "player/$h, included with the component, includes a thread header"
        fail=1
    fi
    while read -r i; do
        [ -e "$src/player/$i" ] && queue+=("$i")
    done < <(includes "$src/player/$h")
done

[ "$fail" = 0 ] && echo "layering: ok (${#seen[@]} headers come with mplayer_lib.h: ${seen[*]})"
exit "$fail"
