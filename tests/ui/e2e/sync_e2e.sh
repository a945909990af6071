#!/usr/bin/env bash
# The real program under Xvfb and openbox with Debian's Radicale on 127.0.0.1: sync set
# up through the settings window as a user does it (the server's address, user name and
# password typed in, 测试连接, the calendar the server offers, 确定), an event that
# another client (python3-caldav) put on the server comes in as a reminder, and its
# alert window rises when it is due, a minute or two later.
#   $1: the program, $2: radicale_serve, $3: the sync library; $4: a folder to keep the
#   screenshots in (optional).
set -euo pipefail
program=$(realpath "$1")
serve=$(realpath "$2")
module=$(realpath "$3")
shots=${4:-}
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
source "$root_dir/scripts/lib/xsession.sh"
export TZ=${TZ:-Asia/Shanghai}

fail() {
  echo "FAIL: $*"
  shot "$(xdotool search --onlyvisible --name '^Quillot$' 2>/dev/null | head -n1 || true)" fail-main
  echo "--- program output:"; cat "$work/program.log" 2>/dev/null || true
  echo "--- System.ini:"; cat "$work/System.ini" 2>/dev/null || true
  exit 1
}
shot() {  # window name
  [ -n "$1" ] || return 0
  settle
  import -window "$1" "$work/$2.png" 2>/dev/null || return 0
  [ -z "$shots" ] || cp "$work/$2.png" "$shots/"
  echo "screenshot: ${shots:-$work}/$2.png"
}

# --- the server, with an event from "a phone" due at the start of a minute 2-3 min on ---
coproc SERVE { "$serve" 手机日历; }
xsession_track "$SERVE_PID"
read -r calendar user password <&"${SERVE[0]}" || fail "Radicale did not start"
server=${calendar%%/"$user"/*}/
due=$(date -d '+2 min' +%Y-%m-%dT%H:%M)
QUILLOT_SYNC_PASSWORD=$password /usr/bin/python3 "$root_dir/scripts/caldav-peer.py" \
  "$calendar" "$user" add e2e-phone-1 手机上加的提醒 "$due" --description 从手机日历来 ||
  fail "python3-caldav could not add the event"
echo "server $server, calendar $calendar; the event is due at $due"

# --- the program, on a desktop without a secret store --------------------------------
# A session bus of its own that starts no services: the machine's gnome-keyring, which
# D-Bus would otherwise start, would ask for a new keyring's password in a window of its
# own. Without a store the program says so, and asks for the password at each start.
cp "$program" "$work/quillot"
printf '[SysSet]\nIsUseScene=0\n' >"$work/System.ini"
xsession_start 1024x768 || exit 1
xsession_window_manager || exit 77
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$XDG_RUNTIME_DIR</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --config-file="$work/bus.conf" --fork \
  --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS
xsession_track "$bus_pid"
export QUILLOT_SYNC_MODULE=$module
(cd "$work" && exec ./quillot) >"$work/program.log" 2>&1 &
program_pid=$!
xsession_track "$program_pid"
main=$(wait_for Quillot) || fail "no main window"
settle

# "设置": the fourth button under the list, 220 px below the client top.
eval "$(xdotool getwindowgeometry --shell "$main")"
click "$main" $((28 + 193 + 29)) $((HEIGHT - 266 + 232))
settings=$(wait_for 设置) || fail "no settings window"
settle
xdotool windowactivate --sync "$settings" 2>/dev/null || true

# The sync group's fields, at their places in the window (the group from x 424, y 4).
type_into() {  # x y text
  click "$settings" "$1" "$2"
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 20 "$3"
}
type_into 560 37 "$server"
type_into 560 65 "$user"
type_into 560 93 "$password"
click "$settings" 548 121  # 测试连接
sleep 4
shot "$settings" sync-settings-tested
click "$settings" 589 336  # 确定
# "设置成功!", and the warning that the password is kept for this run only; each box
# answered once seen.
boxes=0
for _ in $(seq 100); do
  # The warning comes over "设置成功!": the box on top first.
  box=$(xdotool search --onlyvisible --name '^警告$' 2>/dev/null | head -n1 ||
        xdotool search --onlyvisible --name '^(提示信息|错误提示)$' 2>/dev/null | head -n1 || true)
  if [ -n "$box" ]; then
    boxes=$((boxes + 1))
    shot "$box" "sync-message-$boxes"
    # Its one button, 确定, sits at the lower right.
    eval "$(xdotool getwindowgeometry --shell "$box")"
    click "$box" $((WIDTH - 50)) $((HEIGHT - 22))
    wait_gone "$box"
    [ "$boxes" -lt 5 ] || fail "a message box does not close on 确定"
  elif ! xwininfo -id "$settings" 2>/dev/null | grep -q IsViewable; then
    break
  fi
  sleep 0.1
done
xwininfo -id "$settings" 2>/dev/null | grep -q IsViewable && fail "the settings window did not close"
echo "settings saved ($boxes message boxes answered)"

# --- the reminder comes in, and its alert rises when due -----------------------------
for _ in $(seq 100); do
  grep -q '^Topic=手机上加的提醒' "$work/System.ini" && break
  sleep 0.2
done
grep -q '^Topic=手机上加的提醒' "$work/System.ini" || fail "the server's event did not reach System.ini"
grep -q '^SyncHref=' "$work/System.ini" || fail "the reminder has no SyncHref"
grep -qi 'password\|'"$password" "$work/System.ini" && fail "the password is in System.ini"
echo "the event is a reminder in System.ini"
settle
import -window root "$work/sync-saved-screen.png" && { [ -z "$shots" ] || cp "$work/sync-saved-screen.png" "$shots/"; }

alert=""
for _ in $(seq 240); do
  alert=$(xdotool search --onlyvisible --name '^提醒$' 2>/dev/null | head -n1 || true)
  [ -n "$alert" ] && break
  sleep 1
done
[ -n "$alert" ] || fail "no alert window by $(date +%H:%M:%S) for the event due at $due"
echo "alert window $alert at $(date +%H:%M:%S) for the event due at $due"
sleep 2  # the slide in
shot "$alert" sync-alert
import -window root "$work/sync-screen.png" && { [ -z "$shots" ] || cp "$work/sync-screen.png" "$shots/"; }
kill -0 "$program_pid" || fail "the program ended"
echo "PASS"
