#!/usr/bin/env bash
# Screenshots of the main window, the editor with an alert come due over it, the editor's
# and the settings' message boxes, the settings and the calendar under openbox with a
# tray, at a 9, 11 and 13 pt application font, in the default theme and in a dark Fusion
# theme, into build/screenshots/desktop-<font>-<theme>-<window>.png.
# Usage: scripts/screenshots_desktop.sh [build-dir]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh" "$@"
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }
command -v qt6ct >/dev/null || { echo "qt6ct is missing (apt-get install qt6ct)" >&2; exit 1; }

xsession_start 1024x768
xsession_window_manager || exit 1

close_window() {  # window: Escape, as the user would press it
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key --clearmodifiers Escape
  wait_gone "$1"
}

press_return() {  # window: Return, as the user would press it, and wait for it to go
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key --clearmodifiers Return
  wait_gone "$1"
}

shot() { settle; import -window root "$out/desktop-$1.png"; echo "$out/desktop-$1.png"; }

# The application font as a desktop sets it: qt6ct's platform theme gives the program its
# font, as it does on a desktop whose font is set there (QT_FONT_DPI would scale the
# whole layout instead and hide what a larger font does to it).
use_font() {  # points
  mkdir -p "$work/config/qt6ct"
  printf '[Appearance]\ncustom_palette=false\nstandard_dialogs=default\nstyle=Fusion\n\n[Fonts]\n%s\n%s\n' \
    "general=\"Sans Serif,$1,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"" \
    "fixed=\"Monospace,$1,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"" >"$work/config/qt6ct/qt6ct.conf"
}

long_topic=到期的提醒：一个很长很长的主题，开头在这里，后面还有许多字，用来检查截断与换行的显示效果

for points in 9 11 13; do
  use_font "$points"
  for theme in default dark; do
    name=${points}pt-$theme
    cp "$program" "$work/quillot"
    { printf '[SysSet]\nIsUseScene=0\n'
      for i in $(seq 16); do xsession_reminder "item_$i" "提醒事项 $i" "23:5$((i % 10))" 0; done
      xsession_reminder item_due "$long_topic" 00:00 0; } >"$work/System.ini"
    dark=()
    [ "$theme" = dark ] && dark=(QUILLOT_DARK=1)
    (cd "$work" && exec env XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORMTHEME=qt6ct \
      "${dark[@]}" ./quillot) >"$work/log" 2>&1 &
    pid=$!
    main=$(wait_for Quillot)
    shot "$name-main"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # The main window keeps its pixel layout under the menu bar, which grows with the
    # font: the buttons are found from the bottom.
    # The editor opens before the first tick, ten seconds after the start: the due
    # reminder's alert then comes up over it, as it would while the user types.
    click "$main" $((28 + 4 + 29)) $((HEIGHT - (266 - 232)))
    editor=$(wait_for 新增备忘提醒)
    shot "$name-editor"
    alert=$(wait_for 提醒 200)
    sleep 2  # the slide
    shot "$name-alert-over-editor"
    press_return "$alert"
    # OK with no topic: the error box.
    xdotool windowactivate --sync "$editor" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    box=$(wait_for 错误提示)
    shot "$name-error-box"
    press_return "$box"
    close_window "$editor"
    click "$main" $((28 + 193 + 29)) $((HEIGHT - (266 - 232)))
    settings=$(wait_for 设置)
    shot "$name-settings"
    # Its OK button, placed for 724 x 356 and grown with the font.
    eval "$(xdotool getwindowgeometry --shell "$settings")"
    click "$settings" $(((552 + 37) * WIDTH / 724)) $(((323 + 13) * HEIGHT / 356))
    box=$(wait_for 提示信息)
    shot "$name-information-box"
    press_return "$box"
    wait_gone "$settings"
    click "$main" 15 10
    sleep 0.5
    xdotool key Down Return
    calendar=$(wait_for 万年历)
    shot "$name-calendar"
    close_window "$calendar"
    kill "$pid"; wait "$pid" 2>/dev/null || true
  done
done
