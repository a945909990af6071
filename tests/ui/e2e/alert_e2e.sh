#!/usr/bin/env bash
# The real program under Xvfb with a tray host: a reminder that is due shows its alert
# within one tick (10 s), Enter on the alert snoozes it, and System.ini holds the snooze.
# $1: the program.
set -euo pipefail
program=$1
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/xsession.sh"

# System.ini lives beside the executable: run a copy from the temporary folder.
cp "$program" "$work/quillot"
{ printf '[SysSet]\nIsUseScene=0\n'; xsession_reminder item_1 端到端提醒; } >"$work/System.ini"
src_sound=$(dirname "$program")/提示音.mp3
[ -f "$src_sound" ] && cp "$src_sound" "$work/"

xsession_start 1024x768

started=$(date +%s)
(cd "$work" && exec ./quillot) >"$work/program.log" 2>&1 &
program_pid=$!
xsession_track "$program_pid"

alert=""
for _ in $(seq 150); do
  alert=$(xdotool search --onlyvisible --name '^提醒$' 2>/dev/null | head -n1 || true)
  [ -n "$alert" ] && break
  sleep 0.1
done
if [ -z "$alert" ]; then
  echo "FAIL: no alert window within 15 s"; cat "$work/program.log"; exit 1
fi
seen=$(( $(date +%s) - started ))
echo "alert window $alert after ${seen}s"

# Wait for the slide to finish: the window stops moving.
previous=""
for _ in $(seq 60); do
  position=$(xdotool getwindowgeometry "$alert" | sed -n 's/ *Position: //p')
  [ "$position" = "$previous" ] && break
  previous=$position
  sleep 0.2
done
echo "alert at $position"

before=$(date +%H:%M)
xdotool windowfocus --sync "$alert"
xdotool key --clearmodifiers Return
after=$(date +%H:%M)

for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^提醒$' >/dev/null 2>&1 || break
  sleep 0.1
done
if xdotool search --onlyvisible --name '^提醒$' >/dev/null 2>&1; then
  echo "FAIL: the alert did not close on Enter"; exit 1
fi
last_time=$(sed -n 's/^LastTime=//p' "$work/System.ini" | tr -d '\r')
if [ "$last_time" != "$before" ] && [ "$last_time" != "$after" ]; then
  echo "FAIL: System.ini holds LastTime=$last_time, expected $before"; cat "$work/System.ini"; exit 1
fi
kill -0 "$program_pid" || { echo "FAIL: the program ended"; exit 1; }
echo "the snooze reached System.ini (LastTime=$last_time)"

# "退出" (the fifth button, under the menu bar) ends the program at once.
main=$(xdotool search --onlyvisible --name '^Quillot$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((28 + 256 + 29)) $((HEIGHT - 266 + 232)) click 1
for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$program_pid" 2>/dev/null; then echo "FAIL: the program did not end on 退出"; exit 1; fi
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the program exited with status $status"; exit 1; }
echo "PASS"
if [ -s "$work/program.log" ]; then echo "--- program output:"; cat "$work/program.log"; fi
