#!/usr/bin/env bash
# Screenshots of the main window, the editor with an alert come due over it, the settings
# and the calendar under openbox with a tray, at a 9-pt and an 11-pt desktop font, in the
# default theme and in a dark Fusion theme, into build/screenshots/desktop-<font>-<theme>-<window>.png.
# Usage: scripts/screenshots_desktop.sh [build-dir]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh" "$@"
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }

xsession_start 1024x768
xsession_window_manager || exit 1

close_window() {  # window: Escape, as the user would press it
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key --clearmodifiers Escape
  wait_gone "$1"
}

shot() { settle; import -window root "$out/desktop-$1.png"; echo "$out/desktop-$1.png"; }

# Qt's default desktop font is 9 pt at 96 dpi; 117 dpi draws it as large as 11 pt.
for font in 9:96 11:117; do
  for theme in default dark; do
    name=${font%%:*}pt-$theme
    cp "$program" "$work/quillot"
    { printf '[SysSet]\nIsUseScene=0\n'
      for i in $(seq 16); do xsession_reminder "item_$i" "提醒事项 $i" "23:5$((i % 10))" 0; done
      xsession_reminder item_due 到期的提醒 00:00 0; } >"$work/System.ini"
    dark=()
    [ "$theme" = dark ] && dark=(QUILLOT_DARK=1)
    (cd "$work" && exec env QT_FONT_DPI=${font##*:} "${dark[@]}" ./quillot) >"$work/log" 2>&1 &
    pid=$!
    main=$(wait_for Quillot)
    shot "$name-main"
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # A larger font DPI scales the whole fixed layout, laid out 350 px wide: clicks are
    # scaled with it.
    scaled() { echo $(($1 * WIDTH / 350)); }
    # The editor opens before the first tick, ten seconds after the start: the due
    # reminder's alert then comes up over it, as it would while the user types.
    click "$main" "$(scaled $((28 + 4 + 29)))" $((HEIGHT - $(scaled $((266 - 232)))))
    editor=$(wait_for 新增备忘提醒)
    shot "$name-editor"
    alert=$(wait_for 提醒 200)
    sleep 2  # the slide
    shot "$name-alert-over-editor"
    xdotool windowactivate --sync "$alert" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    wait_gone "$alert"
    close_window "$editor"
    click "$main" "$(scaled $((28 + 193 + 29)))" $((HEIGHT - $(scaled $((266 - 232)))))
    settings=$(wait_for 设置)
    shot "$name-settings"
    close_window "$settings"
    click "$main" "$(scaled 15)" "$(scaled 10)"
    sleep 0.5
    xdotool key Down Return
    calendar=$(wait_for 万年历)
    shot "$name-calendar"
    close_window "$calendar"
    kill "$pid"; wait "$pid" 2>/dev/null || true
  done
done
