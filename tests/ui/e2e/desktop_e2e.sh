#!/usr/bin/env bash
# The real program under Xvfb and openbox, started before any tray exists (as at login):
# captions are exactly the program's own, and a tray host started later gets the icon,
# so that a minimised window can always be brought back.
# $1: the program.
set -euo pipefail
program=$1
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/lib/xsession.sh"

xsession_openbox_with_due_reminder "$program" 焦点测试

(cd "$work" && exec ./quillot) >"$work/program.log" 2>&1 &
program_pid=$!
xsession_track "$program_pid"

fail() { echo "FAIL: $*"; cat "$work/program.log"; exit 1; }

main=$(wait_for Quillot) || fail "no main window"
[ "$(xdotool getwindowname "$main")" = "Quillot" ] || fail "main caption $(xdotool getwindowname "$main")"

alert=$(wait_for 提醒 200) || fail "no alert within 20 s"
[ "$(xdotool getwindowname "$alert")" = "提醒" ] || fail "alert caption $(xdotool getwindowname "$alert")"
settle
xdotool windowactivate --sync "$alert" 2>/dev/null || xdotool windowfocus --sync "$alert"
xdotool key --clearmodifiers Return
wait_gone "$alert"
xdotool search --onlyvisible --name '^提醒$' >/dev/null 2>&1 && fail "the alert stayed"
echo "captions are the program's own"

# The tray comes late; then minimising hides the window into its icon, and the
# icon's double-click brings it back.
trayer --SetDockType true --edge bottom --align right --widthtype pixel --width 120 \
  >/dev/null 2>&1 &
xsession_track $!
icon=""
for _ in $(seq 100); do
  # The icon: the program's small window embedded in the tray.
  icon=$(xwininfo -root -tree 2>/dev/null | awk '/\("quillot" / { for (i = 2; i <= NF; i++)
      if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, size, /[x+]/);
        if (size[1] >= 8 && size[1] <= 64) { print $1; exit } } }' || true)
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || fail "no tray icon after the tray appeared"
echo "the tray icon appeared in the late tray"
xdotool windowminimize "$main"
for _ in $(seq 50); do
  xwininfo -id "$main" | grep -q IsViewable || break
  sleep 0.1
done
xwininfo -id "$main" | grep -q IsViewable && fail "minimising did not hide the window"
echo "minimised into the tray"
eval "$(xdotool getwindowgeometry --shell "$icon")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click --repeat 2 --delay 80 1
xsession_wait_for sh -c "xwininfo -id $main | grep -q IsViewable" ||
  fail "the window did not come back from the tray"
echo "the window came back from the late tray"
kill -0 "$program_pid" || fail "the program ended"
echo "PASS"
