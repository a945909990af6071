#!/usr/bin/env bash
# The real program under Xvfb and openbox with Debian's Radicale on 127.0.0.1: sync set
# up through the settings window as a user does it (the server's address, user name and
# password typed in, 测试连接, the calendar the server offers, 确定), an event that
# another client (python3-caldav) put on the server comes in as a reminder, and its
# alert window rises when it is due, a minute or two later.
#   $1: the program, $2: radicale_serve, $3: the sync library; $4: a folder to keep the
#   screenshots in (optional).
set -euo pipefail
program=$1
serve=$2
module=$3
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
cp "$program" "$work/quillot"
printf '[SysSet]\nIsUseScene=0\n' >"$work/System.ini"
xsession_start 1024x768 || exit 1
xsession_window_manager || exit 77
xsession_desktop_session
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
wait_gone "$settings"
echo "settings saved"

# --- the reminder comes in, and its alert rises when due -----------------------------
for _ in $(seq 100); do
  grep -q '^Topic=手机上加的提醒' "$work/System.ini" && break
  sleep 0.2
done
grep -q '^Topic=手机上加的提醒' "$work/System.ini" || fail "the server's event did not reach System.ini"
grep -q '^SyncHref=' "$work/System.ini" || fail "the reminder has no SyncHref"
grep -qi 'password\|'"$password" "$work/System.ini" && fail "the password is in System.ini"
echo "the event is a reminder in System.ini"
shot "$main" sync-main-window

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
import -window root "$work/sync-screen.png" && [ -z "$shots" ] || cp "$work/sync-screen.png" "$shots/"
kill -0 "$program_pid" || fail "the program ended"
echo "PASS"
