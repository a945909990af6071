#!/usr/bin/env bash
# The real program under Xvfb and openbox: an alert that comes up while the user types
# in the reminder editor leaves the keyboard with the editor (Enter must not snooze the
# reminder unseen), and still takes a click on its own OK button. Its slide into the
# lower right corner shows, although the window manager keeps windows on the screen.
# $1: the program.
set -euo pipefail
program=$1
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/xsession.sh"

xsession_openbox_with_due_reminder "$program" 焦点测试

# Every change of a top-level frame, to see the slide.
xev -root -event substructure >"$work/frames.log" 2>&1 &
xsession_track $!

(cd "$work" && exec ./quillot) >"$work/program.log" 2>&1 &
program_pid=$!
xsession_track "$program_pid"

fail() { echo "FAIL: $*"; cat "$work/program.log"; exit 1; }
# LastTime of the alerted reminder, item_1.
last_time() {
  tr -d '\r' <"$work/System.ini" |
    awk -F= '/^\[/ { section = $0 } section == "[item_1]" && $1 == "LastTime" { print $2 }'
}
focused() { xdotool getwindowfocus 2>/dev/null || true; }
visible_windows() {
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    printf '%s "%s"; ' "$id" "$(xdotool getwindowname "$id" 2>/dev/null)"
  done
}

main=$(wait_for Quillot) || fail "no main window"
settle
# "新增", the first button under the list.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((28 + 4 + 29)) $((HEIGHT - 266 + 232)) click 1
editor=$(wait_for 新增备忘提醒 50) || fail "the editor did not open"
xsession_wait_for sh -c "[ \"\$(xdotool getwindowfocus)\" = $editor ]" ||
  fail "the editor did not get the keyboard"
xdotool search --onlyvisible --name '^提醒$' >/dev/null 2>&1 &&
  fail "the alert came before the editor was up: the machine is too slow for this test"
xdotool type --delay 50 "ab"
echo "typing in the editor"

alert=$(wait_for 提醒 200) || fail "no alert within 20 s"
# Wait for the slide to end: the window stops changing.
previous=""
for _ in $(seq 60); do
  geometry=$(xdotool getwindowgeometry "$alert" | tr '\n' ' ')
  [ "$geometry" = "$previous" ] && break
  previous=$geometry
  sleep 0.2
done
# The frame openbox put around the alert: its ancestor just below the root.
frame=$alert
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
while :; do
  parent=$(xwininfo -children -id "$frame" | awk '/Parent window id:/ { print $4 }')
  [ "$parent" = "$root" ] && break
  frame=$parent
done
frame_hex=$(printf '0x%x' "$frame")
# The frames seen until the first full-height one: all on the screen, growing.
frames=$(grep -o "window $frame_hex, ([0-9-]*,[0-9-]*), width [0-9]*, height [0-9]*" \
  "$work/frames.log" | sed 's/.*(\(.*\),\(.*\)), width \(.*\), height \(.*\)/\1 \2 \3 \4/')
eval "$(xwininfo -id "$frame" | awk '/Absolute upper-left X/ { print "fx=" $NF }
  /Absolute upper-left Y/ { print "fy=" $NF } /Width/ { print "fw=" $NF }
  /Height/ { print "fh=" $NF }')"
read -r steps outside <<<"$(awk -v full="$fh" '$4 == full { exit }
  { n++; if ($1 < 0 || $2 < 0 || $1 + $3 > 1024 || $2 + $4 > 768) bad++ }
  END { print n + 0, bad + 0 }' <<<"$frames")"
[ "$steps" -ge 10 ] || fail "the slide showed $steps steps: $(tr '\n' ';' <<<"$frames")"
[ "$outside" -eq 0 ] || fail "$outside steps of the slide left the screen: $(tr '\n' ';' <<<"$frames")"
right_gap=$((1024 - fx - fw))
bottom_gap=$((768 - fy - fh))
[ "$right_gap" -eq 2 ] && [ "$bottom_gap" -ge 1 ] && [ "$bottom_gap" -le 5 ] ||
  fail "the alert ended at ${fx},${fy} ${fw}x${fh}: gaps right $right_gap, bottom $bottom_gap"
echo "the slide showed in $steps steps on the screen; the alert ends in the corner"
[ "$(focused)" = "$editor" ] || fail "the alert took the keyboard (focus on $(focused), editor $editor)"
echo "the alert is up and the editor kept the keyboard"

# Keys typed now, Enter too, are the editor's: its OK saves the new reminder and says
# "添加成功", and the alert stays undecided.
xdotool type --delay 50 "cd"
xdotool key Return
box=$(wait_for 提示信息 50) ||
  fail "Enter did not reach the editor (focus $(focused); windows: $(visible_windows))"
xdotool search --onlyvisible --name '^提醒$' >/dev/null 2>&1 || fail "Enter decided the alert"
[ "$(last_time)" = "00:00" ] || fail "the reminder was snoozed unseen (LastTime=$(last_time))"
grep -q '^Topic=abcd' "$work/System.ini" || fail "the editor did not get every key: $(grep Topic "$work/System.ini")"
echo "every key went to the editor, the alert is still open"

# A click on the alert's OK, while the editor and its message box are open, snoozes
# the reminder.
before=$(date +%H:%M)
xdotool mousemove --window "$alert" $((115 + 32)) $((224 + 14)) click 1
wait_gone "$alert"
after=$(date +%H:%M)
xdotool search --onlyvisible --name '^提醒$' >/dev/null 2>&1 && fail "the click on OK was not taken"
[ "$(last_time)" = "$before" ] || [ "$(last_time)" = "$after" ] ||
  fail "System.ini holds LastTime=$(last_time), expected $before"
xwininfo -id "$box" | grep -q IsViewable || fail "the message box went away"
echo "a click on the alert's OK snoozed the reminder while the editor was open"

xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return
wait_gone "$editor"
xwininfo -id "$editor" 2>/dev/null | grep -q IsViewable && fail "the editor did not close"
kill -0 "$program_pid" || fail "the program ended"
echo "PASS"
