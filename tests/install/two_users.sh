#!/usr/bin/env bash
# Another local user against the one running copy. Run as root, it makes two throwaway
# users, a victim and an attacker (both removed on exit), and stages:
#  1. no XDG_RUNTIME_DIR: the attacker has taken the victim's private folder name in
#     /tmp, with a listener that answers "ok" inside, and the old names of the lock
#     and the socket beside it; the victim's copy runs all the same, asks none of the
#     attacker's listeners, a second start of the victim reaches it, and --list and a
#     writer's lock still work beside it;
#  2. the attacker connects to the victim's socket once root has opened its folder and
#     the socket to everyone: the copy answers nothing and shows nothing;
#  3. the lock beside the victim's data file names a socket in a folder of the victim's
#     behind which the attacker listens (only root can stage that): the victim's start
#     does not take it for its copy and says why, on standard error and in a box;
#  4. the victim's data folder bind-mounted elsewhere, started with two runtime folders:
#     one copy (skipped with a message where mounting is not allowed).
# Without root it skips (77). $1: the program.
set -euo pipefail
program=$1
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: making throwaway users needs root"
  exit 77
fi
python=/usr/bin/python3
for tool in useradd userdel setpriv "$python" Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/xsession.sh"

victim=qv$$
attacker=qa$$
users_cleanup() {
  umount "$work/bound" 2>/dev/null || true
  # Every process of the two users was started here and is tracked.
  xsession_cleanup
  userdel --remove "$victim" 2>/dev/null || true
  userdel --remove "$attacker" 2>/dev/null || true
  rm -rf "/tmp/quillot-$victim_uid" "/tmp/quillot-$victim_uid"-* "/tmp/$key" "/tmp/$key.lock" \
    "$stage_tmp"
}
victim_uid=none
key=none
stage_tmp=$(mktemp -d)
trap users_cleanup EXIT
useradd --create-home --user-group --shell /bin/sh "$victim"
useradd --create-home --user-group --shell /bin/sh "$attacker"
victim_uid=$(id -u "$victim")
victim_home=$(getent passwd "$victim" | cut -d: -f6)
attacker_home=$(getent passwd "$attacker" | cut -d: -f6)
xsession_display 1024x768
chmod 755 "$work"

failures=0
fail() {
  echo "FAIL: $*"
  for log in "$stage_tmp"/*.log; do [ -e "$log" ] && { echo "--- $log"; cat "$log"; }; done
  failures=$((failures + 1))
}

# The program where both users can run it.
cp "$program" "$stage_tmp/quillot"
chmod 755 "$stage_tmp" "$stage_tmp/quillot"
data=$victim_home/data/System.ini
setpriv --reuid="$victim" --regid="$victim" --init-groups mkdir -p "$victim_home/data"

# Then XDG_RUNTIME_DIR=... if wanted, and the command.
as_victim=(setpriv --reuid="$victim" --regid="$victim" --init-groups
  env -i HOME="$victim_home" PATH=/usr/bin:/bin LC_ALL=C.UTF-8
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent)
as_attacker=(setpriv --reuid="$attacker" --regid="$attacker" --init-groups
  env -i HOME="$attacker_home" PATH=/usr/bin:/bin)

# A listener that answers "ok" to whatever comes and logs each connection.
cat >"$stage_tmp/listener.py" <<'PY'
import os, socket, sys
path, log = sys.argv[1], sys.argv[2]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
os.chmod(path, 0o777)
server.listen(16)
with open(log, "a", buffering=1) as out:
    out.write("listening\n")
    while True:
        connection, _ = server.accept()
        try:
            data = connection.recv(64)
            out.write("connected, got %r\n" % data)
            connection.sendall(b"ok\n")
        except OSError:
            pass
        connection.close()
PY
# Connects, sends "show", prints what came back before the other side closed.
cat >"$stage_tmp/ask.py" <<'PY'
import socket, sys
client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
client.settimeout(10)
client.connect(sys.argv[1])
answer = b""
try:
    client.sendall(b"show\n")
    while True:
        chunk = client.recv(64)
        if not chunk:
            break
        answer += chunk
except socket.timeout:
    answer += b"(timeout)"
except (BrokenPipeError, ConnectionResetError):
    pass  # closed before or without reading the request
print(repr(answer))
PY
chmod 644 "$stage_tmp"/*.py

start_listener() {  # socket-path log-file: as the attacker, waits until it listens
  "${as_attacker[@]}" "$python" "$stage_tmp/listener.py" "$1" "$2" >/dev/null 2>&1 &
  xsession_track $!
  xsession_wait_for grep -q listening "$2" || fail "the attacker's listener did not start"
}

real_data=$(realpath -m "$data")
key=quillot-$victim_uid-$(printf '%s' "$real_data" | sha256sum | cut -c1-24)

# --- 1. Names in /tmp taken by the attacker.
attacker_tmp=$stage_tmp/attacker
mkdir -m 777 "$attacker_tmp"
chown "$attacker:" "$attacker_tmp"
: >"$stage_tmp/listeners.log"
chmod 666 "$stage_tmp/listeners.log"
"${as_attacker[@]}" mkdir -m 777 "/tmp/quillot-$victim_uid"
start_listener "/tmp/quillot-$victim_uid/$key" "$stage_tmp/listeners.log"
# Where earlier versions kept them: a lock nobody can take over, and a listener.
"${as_attacker[@]}" ln -s /nonexistent "/tmp/$key.lock"
start_listener "/tmp/$key" "$stage_tmp/listeners.log"

"${as_victim[@]}" DISPLAY="$DISPLAY" "$stage_tmp/quillot" --data "$data" \
  >"$stage_tmp/first.log" 2>&1 &
first=$!
xsession_track $first
sleep 3
if ! kill -0 "$first" 2>/dev/null; then
  fail "1: the victim's copy ended: $(cat "$stage_tmp/first.log")"
else
  status=0
  timeout 20 "${as_victim[@]}" DISPLAY="$DISPLAY" "$stage_tmp/quillot" --data "$data" \
    >"$stage_tmp/second.log" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "1: the victim's second start ended with $status"
  kill -0 "$first" 2>/dev/null || fail "1: the victim's first copy ended after the second start"
  # The copy's lock is not the writers' lock: --list and a writer still get through.
  timeout 20 "${as_victim[@]}" "$stage_tmp/quillot" --list --data "$data" >/dev/null 2>&1 ||
    fail "1: --list did not work beside the running copy"
  timeout 20 "${as_victim[@]}" flock "$data.lock" true ||
    fail "1: the writers' lock could not be taken beside the running copy"
fi
grep -q connected "$stage_tmp/listeners.log" && fail "1: the victim asked the attacker's listener"
socket=$(head -n1 "$data.running" 2>/dev/null || true)
echo "1: the victim's socket: ${socket:-none}"
case $socket in
  /tmp/quillot-$victim_uid-*/"$key") ;;
  *) fail "1: the victim's socket is not in a folder of its own: '$socket'" ;;
esac

# --- 2. The attacker at the victim's socket, its folder opened by root.
if [ -S "$socket" ]; then
  chmod 711 "$(dirname "$socket")"
  chmod 666 "$socket"
  answer=$("${as_attacker[@]}" "$python" "$stage_tmp/ask.py" "$socket" 2>&1 || true)
  echo "2: the attacker was answered $answer"
  [ "$answer" = "b''" ] || fail "2: the victim's copy answered another user: $answer"
  kill -0 "$first" 2>/dev/null || fail "2: the victim's copy ended"
  chmod 700 "$(dirname "$socket")"
fi
kill "$first" 2>/dev/null || true
wait "$first" 2>/dev/null || true

# --- 3. A lock of the victim's that leads to the attacker's listener.
stage=/tmp/quillot-$victim_uid-staged
mkdir -m 700 "$stage"
: >"$stage_tmp/staged.log"
chmod 666 "$stage_tmp/staged.log"
start_listener "$attacker_tmp/socket" "$stage_tmp/staged.log"
mv "$attacker_tmp/socket" "$stage/$key"
chown "$victim:" "$stage" "$stage/$key"
printf '%s\n' "$stage/$key" >"$data.running"
exec 9<"$data.running"
flock 9
# With a display, a box says it; it stays until answered.
"${as_victim[@]}" DISPLAY="$DISPLAY" "$stage_tmp/quillot" --data "$data" \
  >"$stage_tmp/refused.log" 2>&1 &
refused=$!
xsession_track $refused
wait_for 错误提示 300 >/dev/null || fail "3: no message box"
kill -0 "$refused" 2>/dev/null || fail "3: the start with a display did not wait for its box"
kill "$refused" 2>/dev/null || true
# Without one, the standard error alone, and the status.
status=0
timeout 20 "${as_victim[@]}" "$stage_tmp/quillot" --data "$data" >"$stage_tmp/refused.log" 2>&1 ||
  status=$?
echo "3: the refused start ended with $status and said: $(cat "$stage_tmp/refused.log")"
[ "$status" = 1 ] || fail "3: the refused start ended with $status, not 1"
grep -q "not this user's" "$stage_tmp/refused.log" || fail "3: no reason on standard error"
grep -q "got b'show" "$stage_tmp/staged.log" && fail "3: the victim sent its request to the attacker"
exec 9<&-
rm -rf "$stage"

# --- 4. One data folder seen through a bind mount, with two runtime folders.
mkdir "$work/bound"
if mount --bind "$victim_home/data" "$work/bound" 2>"$stage_tmp/mount.log"; then
  for runtime in run1 run2; do
    mkdir -m 700 "$stage_tmp/$runtime"
    chown "$victim:" "$stage_tmp/$runtime"
  done
  "${as_victim[@]}" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$stage_tmp/run1" "$stage_tmp/quillot" \
    --data "$data" >"$stage_tmp/bound1.log" 2>&1 &
  first=$!
  xsession_track $first
  sleep 3
  status=0
  timeout 20 "${as_victim[@]}" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$stage_tmp/run2" \
    "$stage_tmp/quillot" --data "$work/bound/System.ini" >"$stage_tmp/bound2.log" 2>&1 ||
    status=$?
  echo "4: a start through the bind mount ended with $status"
  [ "$status" = 0 ] || fail "4: a second copy ran through the bind mount (status $status)"
  kill -0 "$first" 2>/dev/null || fail "4: the first copy ended"
  kill "$first" 2>/dev/null || true
  wait "$first" 2>/dev/null || true
  umount "$work/bound"
else
  echo "4: skipped, bind mounts are not allowed here: $(cat "$stage_tmp/mount.log")"
fi

[ "$failures" = 0 ] && echo ok
