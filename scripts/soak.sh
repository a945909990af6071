#!/usr/bin/env bash
# Does the program stay small when it runs all day? Runs Quillot (Release build) under
# Xvfb with a tray host, with one daily reminder due now and a snooze of 0 minutes, so
# that an alert with sound comes on every tick; answers each alert with Enter, then
# opens and closes each window many times. Prints the resident memory (VmRSS) at
# start, after 5 and after 30 alerts, and after each window's loop.
#
#   scripts/soak.sh
#   SOAK_ALERTS=30 SOAK_LOOPS=200     how many alerts and openings of each window
#   SOAK_WRAPPER="heaptrack -o FILE"  run the program under a tool
#   QUILLOT_PLAYER_AUDIO_SINK          the player's output (default a silent fakesink
#                                      that keeps real time; unset it to hear)
# Builds a Release tree in $QUILLOT_RELEASE_DIR (default build-release).
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUILLOT_RELEASE_DIR:-$root_dir/build-release}
alerts=${SOAK_ALERTS:-30}
loops=${SOAK_LOOPS:-200}
export QUILLOT_PLAYER_AUDIO_SINK=${QUILLOT_PLAYER_AUDIO_SINK-fakesink sync=true}

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$root_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build_dir" --target quillot quillot-player >/dev/null

source "$root_dir/scripts/lib/xsession.sh"
xsession_start 1280x800
xsession_desktop_session

# Portable mode: the program, its player and the chime beside System.ini.
cp "$build_dir/bin/quillot" "$build_dir/bin/quillot-player" "$build_dir/bin/提示音.mp3" "$work/"
cat >"$work/System.ini" <<INI
[SysSet]
IsUseScene=0
[item_1]
Topic=长时间运行
Content=每次提醒都用回车确认
StartDate=$(date +%F)
StartTime=00:00
LastTime=00:00
EndDate=$(date +%F)
EndDateFlag=0
ReleaseDate=
IsUseAlarmSound=1
Interval=0
IsOnlyThisDay=0
IsEveryDay=1
IsEveryWeek=0
INI

# shellcheck disable=SC2086  # the wrapper is words
(cd "$work" && exec ${SOAK_WRAPPER:-} ./quillot) >"$work/program.log" 2>&1 &
xsession_track $!
main=$(wait_for Quillot 300)
# The program itself, under a wrapper too.
pid=$(xdotool getwindowpid "$main")

# Resident memory in MB: all, then its anonymous (heap) and file-backed (code, fonts) parts.
rss() {
  awk '/^(VmRSS|RssAnon|RssFile):/ { v[$1] = $2 / 1024 }
       END { printf "%6.1f MB  (anon %5.1f, files %5.1f)", v["VmRSS:"], v["RssAnon:"], v["RssFile:"] }' \
    "/proc/$pid/status"
}
report() { printf '%-36s %s\n' "$1" "$(rss)"; }

sleep 2
report "start"

# Waits for the window titled $1 to show, then sends it the keys $2...
answer() {
  local title=$1 id
  shift
  id=$(wait_for "$title" 600) || { echo "FAIL: no window $title" >&2; exit 1; }
  xdotool windowfocus --sync "$id" 2>/dev/null || true
  xdotool key --clearmodifiers "$@"
  wait_gone "$id"
}

for n in $(seq "$alerts"); do
  if [ "$n" -eq "$alerts" ]; then
    # The last one is released for today: no alert comes between the windows.
    alert=$(wait_for 提醒 600)
    sleep 1.5  # the slide into place
    xdotool mousemove --window "$alert" 26 210 click 1  # 解除 (today is the default)
    xdotool key --clearmodifiers Return
    wait_gone "$alert"
  else
    answer 提醒 Return
  fi
  if [ "$n" -eq 1 ]; then sleep 3; report "after the first alert (sound ended)"; fi
  if [ "$n" -eq 5 ]; then sleep 2; report "after 5 alerts"; fi
done
sleep 2
report "after $alerts alerts"
grep -q '^ReleaseDate=....-..-..' "$work/System.ini" ||
  echo "note: the last alert was not released for today; alerts may mix with the windows" >&2

# Clicks at a point of the main window; y counts from the bottom edge of its panel.
eval "$(xdotool getwindowgeometry --shell "$main")"
click_main() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
bottom=$((HEIGHT - 266))
# The menu bar's three menus, each opened and its first command taken.
menu() {
  click_main "$1" 10
  sleep 0.2
  xdotool key --clearmodifiers Down Return
}

# Opens and closes a window $loops times, reporting after the first 5 (its code and
# fonts are in by then) and after all.
loop() {
  local name=$1 title=$2
  shift 2
  for n in $(seq "$loops"); do
    "$@"
    answer "$title" Escape
    if [ "$n" -eq 5 ] || [ "$n" -eq "$loops" ]; then
      sleep 1
      report "$name, after $n"
    fi
  done
}

loop "editor" 新增备忘提醒 click_main $((28 + 4 + 29)) $((bottom + 232))
loop "settings" 设置 click_main $((28 + 193 + 29)) $((bottom + 232))
loop "calendar" 万年历 menu 18
loop "mobile lookup" 百度手机号码查询 menu 54
loop "about" 关于 menu 90
