#!/bin/sh
# Kills a writer of System.ini with SIGKILL in the middle of its saves, again and
# again, and checks after each kill that the file still parses, that no reminder the
# writer had reported saved is lost, and that a start leaves no temporary file.
# Slow (a few minutes for 300 kills), so not part of the test suite.
# Usage: scripts/killsave.sh [build folder] [kills]
set -eu
build=${1:-build}
kills=${2:-300}
loop="$build/tests/core/core_SaveLoop"
[ -x "$loop" ] || { echo "build core_SaveLoop first: cmake --build $build --target core_SaveLoop" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file="$dir/System.ini"
acknowledged=0
leftover=0
i=0
while [ "$i" -lt "$kills" ]; do
    i=$((i + 1))
    "$loop" write "$file" >"$dir/out" &
    pid=$!
    # 20 to 119 ms: the kill lands anywhere in a save.
    sleep "0.$(printf '%03d' $((20 + $(od -An -N1 -tu1 /dev/urandom) % 100)))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    last=$(grep -c saved "$dir/out" || true)
    [ "$last" -gt 0 ] && acknowledged=$(tail -n 1 "$dir/out" | cut -d' ' -f2)
    stale=$(find "$dir" -maxdepth 1 -name '.System.ini.tmp-*' | wc -l)
    [ "$stale" -gt 0 ] && leftover=$((leftover + 1))
    set -- $("$loop" check "$file") || { echo "kill $i: the file does not load" >&2; exit 1; }
    if [ "$1" -lt "$acknowledged" ]; then
        echo "kill $i: $1 reminders, $acknowledged were saved" >&2; exit 1
    fi
    if [ "$2" -ne 0 ]; then echo "kill $i: $2 temporaries after a start" >&2; exit 1; fi
done
echo "$kills kills: the file always loaded, no reminder lost ($acknowledged saved)," \
     "$leftover kills left a temporary, none after a start"
