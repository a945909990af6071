#!/usr/bin/env bash
# Starts Quillot under Xvfb and takes PNG screenshots of the settings window and of the
# eye-rest screen (the built-in picture and a picture made here, in a preview and when
# the timer opens it), into <build>/screenshots/. Takes about a minute and a half: the
# eye-rest timer's shortest interval is one minute.
# Usage: scripts/screenshots_scene.sh [build-dir]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh" "$@"
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }

# A copy beside its own System.ini. The list opens on a picture that is gone (so the
# built-in one shows), then ours; the screen comes after one minute and stays ten.
cp "$program" "$work/quillot"
ours="$work/湖光.jpg"
convert -size 1600x900 gradient:'#fbd786'-'#f7797d' \
  -fill '#fff3e0' -draw "circle 800,520 800,380" \
  -fill '#5b7db1' -draw "rectangle 0,600 1600,900" \
  -fill '#7f9cc8' -draw "rectangle 0,640 1600,660" -draw "rectangle 0,700 1600,712" \
  -quality 90 "$ours"
cat > "$work/System.ini" <<INI
[SysSet]
IsUseScene=1
IsSceneRandom=0
IsUseMusic=0
MusicPath=
EyeSightTime=1
SceneStayTime=600000
[ScenePic]
ScenePath0=$work/已删除.jpg
ScenePath1=$ours
INI

width=1280
height=800
xsession_start "${width}x${height}"

(cd "$work" && exec ./quillot) >"$work/program.log" 2>&1 &
xsession_track $!
started=$(date +%s)

main=$(wait_for Quillot)
settle

# "设置": the fourth button under the list, 220 px below the client top.
eval "$(xdotool getwindowgeometry --shell "$main")"
menu_height=$((HEIGHT - 266))
click "$main" $((28 + 193 + 29)) $((menu_height + 232))
settings=$(wait_for 设置)
settle
import -window "$settings" "$out/settings.png"
import -window root "$out/settings-screen.png"

# The eye-rest screen's buttons sit 50 px above the bottom, at the right.
next_x=$((width - 200 + 35)); exit_x=$((width - 110 + 35)); row_y=$((height - 50 + 14))

# The screen on the built-in picture, then two steps on (over the missing file) to ours,
# then "退出".
shoot_scene() {  # name
  settle
  import -window root "$out/$1-builtin.png"
  click "$scene" $next_x $row_y; sleep 0.2
  click "$scene" $next_x $row_y
  settle
  import -window root "$out/$1-ours.png"
  click "$scene" $exit_x $row_y
  wait_gone "$scene"
}

# "预览效果" (in the eye-rest group): the preview opens on the built-in picture; two
# steps pass over the missing file to ours.
click "$settings" $((8 + 316 + 42)) $((60 + 214 + 12))
scene=$(wait_for 视力保护)
shoot_scene scene-preview

# "取消".
click "$settings" $((337 + 37)) $((323 + 13))
wait_gone "$settings"

# The timer's own screen, with its text line, about a minute after the start.
scene=$(wait_for 视力保护 $(( (90 - ($(date +%s) - started)) * 10 )))
shoot_scene scene

echo "screenshots in $out:"
ls -1 "$out" | grep -E '^(settings|scene)' | sed 's/^/  /'
