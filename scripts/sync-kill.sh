#!/usr/bin/env bash
# Kills a sync with SIGKILL at a random moment, round after round, and checks after each
# round that nothing was lost, doubled or brought back. Each round:
#   - machine A adds, retitles and deletes reminders (the editor's save and 删除), and an
#     independent client (python3-caldav, scripts/caldav-peer.py) adds, changes and
#     deletes events of its own on the server;
#   - A syncs in the background and is killed with kill -9 after 0 to 400 ms;
#   - A syncs again, then machine B, and both must succeed;
#   - every reminder that should exist is on the server and in both files exactly once,
#     and none that was deleted is anywhere.
# Radicale runs on 127.0.0.1 through the tests' harness (radicale_serve), in a temporary
# folder of its own.
#
# Usage: scripts/sync-kill.sh [BUILD_DIR] [ROUNDS]     (ctest runs 10 rounds)
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$root_dir/build}
rounds=${2:-200}
tool=$build_dir/tests/sync/sync_once
serve=$build_dir/tests/sync/radicale_serve
for program in "$tool" "$serve"; do
  [ -x "$program" ] || { echo "build it first: cmake --build $build_dir --target $(basename "$program")" >&2; exit 2; }
done
export TZ=${TZ:-Asia/Shanghai}

scratch=$(mktemp -d)
coproc SERVE { "$serve" kill; }
serve_pid=$SERVE_PID
cleanup() {
  exec {SERVE[1]}>&- 2>/dev/null || true
  wait "$serve_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
read -r url user password <&"${SERVE[0]}" || { echo "Radicale did not start" >&2; exit 1; }
export QUILLOT_SYNC_PASSWORD=$password
peer() { /usr/bin/python3 "$root_dir/scripts/caldav-peer.py" "$url" "$user" "$@"; }

a=$scratch/A/System.ini
b=$scratch/B/System.ini
mkdir -p "$scratch/A" "$scratch/B"
expected=$scratch/expected  # one topic a line
: >"$expected"

random() { echo $(($(od -An -N2 -tu2 /dev/urandom) % $1)); }
# A random line of the expected topics that start with $1, or nothing.
pick() { grep "^$1" "$expected" | shuf -n 1 || true; }
forget() { grep -vxF -- "$1" "$expected" >"$expected.new" || true; mv "$expected.new" "$expected"; }
topics_of() { "$tool" --list "$1" | cut -f2 | sort; }
sync_clean() {
  "$tool" "$1" "$url" "$user" >"$scratch/clean.out" 2>&1 ||
    { echo "round $round: the sync after the kill failed: $(cat "$scratch/clean.out")" >&2; exit 1; }
}
check() {  # what, listing
  if ! diff -u <(sort "$expected") "$2" >"$scratch/diff"; then
    echo "round $round: $1 differs from what should exist (- expected, + found):" >&2
    cat "$scratch/diff" >&2
    exit 1
  fi
}

killed=0  # in the sync
early=0   # before the sync began (the program starting)
finished=0
for round in $(seq "$rounds"); do
  # Machine A: one to three new reminders, perhaps a retitle and a delete; more deletes
  # once the list grows, so that long runs stay quick.
  for i in $(seq $((1 + $(random 3)))); do
    "$tool" --add "$a" "a$round-$i"
    echo "a$round-$i" >>"$expected"
  done
  if [ "$(random 2)" = 0 ] && topic=$(pick a) && [ -n "$topic" ]; then
    "$tool" --retitle "$a" "$topic" "$topic~$round"
    forget "$topic"
    echo "$topic~$round" >>"$expected"
  fi
  deletes=$([ "$(wc -l <"$expected")" -gt 30 ] && echo 3 || random 2)
  for _ in $(seq "$deletes"); do
    topic=$(pick a)
    [ -n "$topic" ] || break
    "$tool" --delete "$a" "$topic"
    forget "$topic"
  done
  # The other client, on its own events (the UID is the topic up to its first "~").
  if [ "$(random 2)" = 0 ]; then
    peer add "p$round" "p$round" 2027-03-04T08:00
    echo "p$round" >>"$expected"
  fi
  case $(random 4) in
    0) if topic=$(pick p) && [ -n "$topic" ]; then
         peer edit "${topic%%~*}" "$topic~$round"; forget "$topic"; echo "$topic~$round" >>"$expected"
       fi ;;
    1) if topic=$(pick p) && [ -n "$topic" ]; then peer delete "${topic%%~*}"; forget "$topic"; fi ;;
  esac

  "$tool" "$a" "$url" "$user" >"$scratch/killed.out" 2>&1 &
  pid=$!
  sleep "0.$(printf '%03d' "$(random 400)")"
  kill -9 "$pid" 2>/dev/null || true
  if wait "$pid" 2>/dev/null; then status=0; else status=$?; fi
  if [ "$status" = 137 ]; then
    if grep -q 'sync_once: syncing' "$scratch/killed.out"; then killed=$((killed + 1)); else early=$((early + 1)); fi
  elif [ "$status" = 0 ]; then
    finished=$((finished + 1))
  else
    echo "round $round: the sync failed before the kill: $(cat "$scratch/killed.out")" >&2
    exit 1
  fi

  sync_clean "$a"
  sync_clean "$b"
  check "machine A" <(topics_of "$a")
  check "machine B" <(topics_of "$b")
  check "the server" <(peer list | cut -f2 | sort)
  [ "$(topics_of "$a" | uniq -d)" = "" ] || { echo "round $round: a reminder twice on A" >&2; exit 1; }
done
echo "$rounds rounds: $killed syncs killed with SIGKILL mid-way, $early killed before they began," \
     "$finished finished before the kill;" \
     "every round ended with the $(wc -l <"$expected") expected reminders on the server and in both files, each once"
