# Sourced by the scripts that run Quillot under Xvfb: a private X display with a tray
# host, a scratch folder, and everything stopped and removed on exit.
#
#   source scripts/lib/xsession.sh
#   xsession_start 1024x768     # DISPLAY, $work, Xvfb and trayer running
#   xsession_display 1024x768   # DISPLAY, $work and Xvfb only, no tray host
#   xsession_window_manager     # openbox on that display, ready for windows
#   xsession_track $!           # stop this process on exit too

# xdotool matches the Chinese captions only in a UTF-8 locale, and a minimal machine has
# none set; the program itself reads and shows them in any locale.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then export LC_ALL=C.UTF-8; fi

work=$(mktemp -d)
xsession_pids=()

xsession_track() { xsession_pids+=("$@"); }

xsession_cleanup() {
  for pid in "${xsession_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap xsession_cleanup EXIT

# Waits up to 30 s for a command to succeed: a busy machine starts X slowly.
xsession_wait_for() {
  for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

xsession_display() {
  local size=$1
  unset QT_QPA_PLATFORM
  # Xvfb picks a free display itself and writes its number once it accepts clients, so
  # a display another X server holds is never driven by mistake.
  local display_file="$work/xvfb-display"
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xsession_track $!
  xsession_wait_for grep -q '[0-9]' "$display_file" ||
    { echo "FAIL: Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$(tr -dc '0-9' <"$display_file")
  xsession_wait_for xdpyinfo || { echo "FAIL: Xvfb did not answer on $DISPLAY" >&2; return 1; }
}

xsession_start() {
  xsession_display "$1" || return 1
  trayer --SetDockType true --edge bottom --align right --widthtype pixel --width 120 \
    >/dev/null 2>&1 &
  xsession_track $!
  xsession_wait_for xdotool search --classname trayer ||
    { echo "FAIL: the tray host did not start" >&2; return 1; }
}

# Starts openbox and waits until it manages the display. A window manager that dies
# while starting (a busy machine, a server still settling) is started once more; if it
# still does not come up, what it printed is shown.
xsession_window_manager() {
  local attempt pid log="$work/openbox.log"
  for attempt in 1 2; do
    openbox --sm-disable >>"$log" 2>&1 &
    pid=$!
    xsession_track "$pid"
    for _ in $(seq 300); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    echo "openbox did not come up (attempt $attempt)" >>"$log"
  done
  echo "FAIL: openbox did not start on $DISPLAY; it printed:" >&2
  cat "$log" >&2
  return 1
}

# The id of the visible window with this exact title, waiting up to $2 tenths of a
# second (default 20 s).
wait_for() {
  local id=""
  for _ in $(seq "${2:-200}"); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window named $1" >&2; return 1
}

# Waits up to 10 s for a window to close or hide.
wait_gone() {
  for _ in $(seq 100); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
    sleep 0.1
  done
}

# A private XDG runtime, configuration and data folder and a session bus, as on any
# desktop: without a bus, a tray icon's first look for a D-Bus tray host would start
# dbus-launch.
xsession_desktop_session() {
  export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  local dbus_pid
  read -r DBUS_SESSION_BUS_ADDRESS dbus_pid < <(dbus-daemon --session --fork \
    --print-address=1 --print-pid=1 | paste -sd' ')
  export DBUS_SESSION_BUS_ADDRESS
  xsession_track "$dbus_pid"
}

# Prints the section of a reminder that fires every day from today at TIME (default
# 00:00, so due at once), with its sound on unless SOUND is 0.
#   xsession_reminder ID TOPIC [TIME] [SOUND]
xsession_reminder() {
  local today time=${3:-00:00}
  today=$(date +%F)
  printf '[%s]\nTopic=%s\nContent=%s的说明\nStartDate=%s\nStartTime=%s\nLastTime=%s\n' \
    "$1" "$2" "$2" "$today" "$time" "$time"
  printf 'EndDate=%s\nEndDateFlag=0\nReleaseDate=\nIsUseAlarmSound=%s\nInterval=5\n' \
    "$today" "${4:-1}"
  printf 'IsOnlyThisDay=0\nIsEveryDay=1\nIsEveryWeek=0\n'
}

# A copy of the program $1 in $work beside a System.ini with one reminder, topic $2, due
# at once with its sound off (its alert comes at the first tick, 10 s after the start),
# on a 1024x768 display managed by openbox. Where openbox cannot run at all the calling
# test cannot either: it ends as skipped (77), what openbox printed shown.
xsession_openbox_with_due_reminder() {
  cp "$1" "$work/quillot"
  { printf '[SysSet]\nIsUseScene=0\n'; xsession_reminder item_1 "$2" 00:00 0; } >"$work/System.ini"
  xsession_display 1024x768 || exit 1
  xsession_window_manager || exit 77
}

# Lets a window finish drawing before a screenshot.
settle() { sleep 0.6; }

click() {  # window x y
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
