#!/usr/bin/env bash
# Wake-ups of the idle program with sync on: Quillot under Xvfb with a tray host and
# openbox, synced with Debian's Radicale on 127.0.0.1 (the tests' harness,
# radicale_serve), its password typed into the start's prompt (no secret store here). Once the first sync is written,
# strace follows every thread for SECONDS (default 960: more than one 15-minute sync
# interval) and the script prints the wake-ups from poll by thread, and the syncs seen.
# Goal: one wake-up per 10-second tick, plus one per sync interval.
#
# Usage: scripts/sync-idle.sh [BUILD_DIR] [SECONDS]    (not in CI: it takes 16 minutes)
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(realpath "${1:-$root_dir/build}")
seconds=${2:-960}
command -v strace >/dev/null || { echo "strace is not installed (apt-get install strace)" >&2; exit 2; }
source "$root_dir/scripts/lib/xsession.sh"
export TZ=${TZ:-Asia/Shanghai}

coproc SERVE { "$build_dir/tests/sync/radicale_serve" idle; }
xsession_track "$SERVE_PID"
read -r calendar user password <&"${SERVE[0]}"
QUILLOT_SYNC_PASSWORD=$password /usr/bin/python3 "$root_dir/scripts/caldav-peer.py" \
  "$calendar" "$user" add idle-1 每天的提醒 2027-01-04T09:00 --rrule FREQ=DAILY

cp "$build_dir/bin/quillot" "$work/quillot"
printf '[SysSet]\nIsUseScene=0\nSyncServer=%s\nSyncUser=%s\nSyncCalendar=%s\nSyncCalendarName=idle\n' \
  "${calendar%%/"$user"/*}/" "$user" "$calendar" >"$work/System.ini"
xsession_start 1024x768
xsession_window_manager
export QUILLOT_SYNC_MODULE=$build_dir/bin/libquillot-sync.so
(cd "$work" && exec ./quillot) >"$work/program.log" 2>&1 &
program_pid=$!
xsession_track "$program_pid"
prompt=$(wait_for 日历同步)
xdotool windowactivate --sync "$prompt" 2>/dev/null || true
click "$prompt" 160 42  # the password field, under the prompt's line
xdotool type --delay 20 "$password"
xdotool key --clearmodifiers Return
for _ in $(seq 150); do grep -q '^SyncToken=' "$work/System.ini" && break; sleep 0.2; done
grep -q '^Topic=每天的提醒' "$work/System.ini" || { echo "FAIL: the first sync did not come"; cat "$work/program.log"; exit 1; }
sleep 5  # the start's own threads end
echo "synced; following the idle program (pid $program_pid) for $seconds s"
timeout "$seconds" strace -f -tt -p "$program_pid" -e trace=poll,ppoll,epoll_wait,select,pselect6,connect \
  -o "$work/strace.txt" || true
# A wake-up is a poll that returned, whole or resumed after another thread's line.
awk '/(poll|ppoll|epoll_wait|select|pselect6)\(.*\) += [0-9]/ ||
     /<\.\.\. (poll|ppoll|epoll_wait|select|pselect6) resumed>.* = [0-9]/ ||
     /restart_syscall\(.*\) += [0-9]/ {print $1}' \
  "$work/strace.txt" | sort | uniq -c |
  awk -v s="$seconds" '{printf "thread %s: %d wake-ups in %d s\n", $2, $1, s}'
# The program's main thread (its pid): the wake-ups that are not a tick's, by time.
awk -v main="$program_pid" '$1 == main && (/(poll|ppoll|epoll_wait|select|pselect6)\(.*\) += [0-9]/ ||
     /<\.\.\. (poll|ppoll|epoll_wait|select|pselect6) resumed>.* = [0-9]/ ||
     /restart_syscall\(.*\) += [0-9]/) {
  split($2, t, ":"); now = t[1] * 3600 + t[2] * 60 + t[3]
  if (seen && now - last < 0.005) { again++; last = now; next }  # the same wake-up, polled again
  wakes++
  if (seen && now - last < 9.5) { extra++; printf "  main thread woke %.3f s after the one before, at %s\n", now - last, $2 }
  seen = 1; last = now
} END { printf "main thread: %d wake-ups (%d more polls within 5 ms of one), %d of them less than 9.5 s after the one before\n", wakes, again, extra }' "$work/strace.txt"
echo "connections to the server: $(grep -c 'connect(.*127.0.0.1' "$work/strace.txt" || true)"
grep 'connect(.*127.0.0.1' "$work/strace.txt" | awk '{print "  at " $2 " (thread " $1 ")"}'
