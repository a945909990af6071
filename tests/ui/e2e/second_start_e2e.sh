#!/usr/bin/env bash
# One running copy per data file, with real processes under Xvfb and a tray host: a
# second start for the same System.ini (here through a linked folder) ends at once with
# status 0 and brings the first copy's window out of the tray; a start for another file
# runs its own copy; a copy killed with SIGKILL leaves its lock file (beside the data
# file) and its socket (in the runtime folder) behind, and they do not stop the next
# start. $1: the program.
set -euo pipefail
program=$1
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/xsession.sh"

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done
  exit 1
}

mkdir -p "$work/home" "$work/data" "$work/other" "$work/run"
chmod 700 "$work/run"
ln -s "$work/data" "$work/link"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset XDG_DATA_HOME XDG_CONFIG_HOME

xsession_start 1024x768
# A window manager: minimising and bringing a window to the front are its business.
# Without a window manager this machine cannot run the test: skipped (77), what openbox
# printed shown above.
xsession_window_manager || exit 77

start() {  # log-name data-file
  "$program" --data "$2" >"$work/$1.log" 2>&1 &
  xsession_track $!
  last_pid=$!
}

# The ids of the visible main windows.
main_windows() { xdotool search --onlyvisible --name '^Quillot$' 2>/dev/null || true; }

start first "$work/data/System.ini"
first_pid=$last_pid
window=$(wait_for Quillot) || fail "the first copy shows no window"
echo "first copy $first_pid, window $window"

# Minimised, it hides in the tray.
xdotool windowminimize "$window"
wait_gone "$window"
[ -z "$(main_windows)" ] || fail "the window did not go to the tray"

began=$(date +%s%N)
status=0
timeout 20 "$program" --data "$work/link/System.ini" >"$work/second.log" 2>&1 || status=$?
took=$(( ($(date +%s%N) - began) / 1000000 ))
echo "second start ended with status $status after $took ms"
[ "$status" = 0 ] || fail "the second start ended with status $status"
kill -0 "$first_pid" || fail "the first copy ended"
shown=$(wait_for Quillot) || fail "the first copy's window did not come out of the tray"
[ "$shown" = "$window" ] || fail "a new window $shown appeared instead of $window"
[ "$(main_windows | wc -l)" = 1 ] || fail "more than one main window"

# Another data file is another copy.
start other "$work/other/System.ini"
other_pid=$last_pid
for _ in $(seq 200); do [ "$(main_windows | wc -l)" = 2 ] && break; sleep 0.1; done
[ "$(main_windows | wc -l)" = 2 ] || fail "the copy for another file shows no window"
kill "$other_pid"

# A crash leaves the lock and the socket; the next start runs all the same.
kill -9 "$first_pid"
wait "$first_pid" 2>/dev/null || true
sockets=$(find "$work/run" -type s | wc -l)
echo "left by the killed copy: $sockets socket(s) and $(ls "$work/data" | grep -c '\.running$') lock file(s)"
[ "$sockets" -ge 1 ] && [ -f "$work/data/System.ini.running" ] ||
  fail "the killed copy left no lock and socket to test with"
wait_gone "$window"
start restarted "$work/data/System.ini"
restarted_pid=$last_pid
wait_for Quillot >/dev/null || fail "a start after the crash shows no window"
kill -0 "$restarted_pid" || fail "the start after the crash ended"
status=0
timeout 20 "$program" --data "$work/data/System.ini" >"$work/third.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "a second start after the crash ended with status $status"
kill -0 "$restarted_pid" || fail "the restarted copy ended"
echo "ok"
