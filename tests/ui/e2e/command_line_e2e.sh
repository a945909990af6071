#!/usr/bin/env bash
# The program's command line, with no display at all: --help and --version print and
# exit 0, an unknown option says one line and exits 2, and --list shows which data file
# the program uses: the System.ini beside the real executable (also through a link), or
# the one in the user's XDG data folder, or the one named by --data. $1: the program.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() {  # expected-status stdout-file stderr-file command...
  local expected=$1 out=$2 err=$3 status=0
  shift 3
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= HOME="$work/home" XDG_DATA_HOME= \
    "$@" >"$out" 2>"$err" || status=$?
  [ "$status" = "$expected" ] || fail "$* ended with $status, not $expected: $(cat "$err")"
}

mkdir -p "$work/portable" "$work/bin" "$work/home/.local/share/quillot" "$work/elsewhere"
cp "$program" "$work/portable/quillot"
ln -s "$work/portable/quillot" "$work/bin/quillot"
item() {  # id topic
  printf '[%s]\nTopic=%s\nStartDate=2026-03-01\nStartTime=8:30\nIsOnlyThisDay=0\nIsEveryWeek=1\nIsTuesday=1\n' "$1" "$2"
}
item item_1 用户的 >"$work/home/.local/share/quillot/System.ini"
item item_2 别处的 >"$work/elsewhere/S.ini"

run 0 "$work/out" "$work/err" "$work/bin/quillot" --help
grep -q -- '--list' "$work/out" || fail "--help does not mention --list"
[ -s "$work/err" ] && fail "--help wrote to standard error"
run 0 "$work/out" "$work/err" "$work/bin/quillot" --version
grep -qx 'quillot [0-9]*\.[0-9]*\.[0-9]*' "$work/out" || fail "--version says $(cat "$work/out")"
run 2 "$work/out" "$work/err" "$work/bin/quillot" --no-such-option
[ "$(wc -l <"$work/err")" = 1 ] || fail "an unknown option gave $(wc -l <"$work/err") lines"
[ -s "$work/out" ] && fail "an unknown option wrote to standard output"

# No System.ini beside the program: the XDG one.
run 0 "$work/out" "$work/err" "$work/bin/quillot" --list
printf 'item_1\t用户的\t2026-03-01\t08:30\tweekly Tue\t\t2026-03-01 08:30\n' | diff - "$work/out" ||
  fail "--list did not read the XDG data file"

# --data wins.
run 0 "$work/out" "$work/err" "$work/bin/quillot" --list --data "$work/elsewhere/S.ini"
grep -q '^item_2	别处的' "$work/out" || fail "--list --data did not read the given file"

# A System.ini beside the real executable makes it portable, started through the link.
item item_3 随身的 >"$work/portable/System.ini"
run 0 "$work/out" "$work/err" "$work/bin/quillot" --list
grep -q '^item_3	随身的' "$work/out" || fail "the link did not find the portable System.ini"

# A data file that cannot be read is an error, not an empty list.
run 1 "$work/out" "$work/err" "$work/bin/quillot" --list --data "$work/elsewhere"

# So is one far beyond any list of reminders: refused with its reason, left as it was.
item item_4 太大的 >"$work/huge.ini"
truncate -s $((64 * 1024 * 1024 + 1)) "$work/huge.ini"
run 1 "$work/out" "$work/err" "$work/bin/quillot" --list --data "$work/huge.ini"
grep -q '文件太大（超过 64 MB' "$work/err" || fail "--list gave no reason for a huge file: $(cat "$work/err")"
[ "$(stat -c %s "$work/huge.ini")" = $((64 * 1024 * 1024 + 1)) ] || fail "the huge file was changed"

[ "$failures" = 0 ] && echo ok
