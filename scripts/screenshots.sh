#!/usr/bin/env bash
# Starts Quillot under Xvfb (with a tray host) and takes PNG screenshots of the main
# window, the alert in its corner, the reminder editor and the about box, into
# <build>/screenshots/. Usage: scripts/screenshots.sh [build-dir]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh" "$@"
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }

# A copy beside its own System.ini: three reminders, the last one due at once.
cp "$program" "$work/quillot"
[ -f "$build_dir/bin/提示音.mp3" ] && cp "$build_dir/bin/提示音.mp3" "$work/"
{ printf '[SysSet]\nIsUseScene=0\n'; xsession_reminder item_1 "每周例会" "23:59"
  xsession_reminder item_2 "给妈妈打电话" "23:58"; xsession_reminder item_3 "该喝水了"; } > "$work/System.ini"

xsession_start 1024x768

(cd "$work" && exec ./quillot) >"$work/program.log" 2>&1 &
xsession_track $!

main=$(wait_for Quillot)
settle
import -window "$main" "$out/main.png"

# The first tick (10 s) alerts the due reminder; wait for the slide to end.
alert=$(wait_for 提醒)
sleep 2
import -window root "$out/alert.png"
xdotool windowfocus --sync "$alert"
xdotool key --clearmodifiers Return
sleep 0.5

# "新增": the buttons sit 220 px below the client top, under the menu bar.
eval "$(xdotool getwindowgeometry --shell "$main")"
menu_height=$((HEIGHT - 266))
xdotool mousemove --window "$main" $((28 + 4 + 29)) $((menu_height + 232)) click 1
editor=$(wait_for 新增备忘提醒)
settle
import -window root "$out/editor-screen.png"
import -window "$editor" "$out/editor.png"
xdotool windowfocus --sync "$editor"
xdotool key --clearmodifiers Escape
sleep 0.5

# "帮助" > "关于软件": the third menu of the menu bar.
xdotool mousemove --window "$main" "${QUILLOT_HELP_MENU_X:-88}" $((menu_height / 2)) click 1
sleep 0.5
xdotool mousemove --window "$main" "${QUILLOT_HELP_MENU_X:-88}" $((menu_height + 12)) click 1
about=$(wait_for 关于)
settle
import -window "$about" "$out/about.png"
import -window root "$out/about-screen.png"
echo "screenshots in $out:"
ls "$out"
