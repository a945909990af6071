#!/usr/bin/env bash
# With sync off, the program at start neither opens QtKeychain's backends (libsecret,
# the old libgnome-keyring) nor asks the session bus for a secret store: a store asked
# for would be started by the bus, which here only leaves a mark.
# Usage: start_without_secret_store.sh PROGRAM
set -euo pipefail
program=$1

root=$(mktemp -d)
bus_pid=
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- program output"
  cat "$root/program.log"
  exit 1
}

mkdir -p "$root/home" "$root/services" && mkdir -m 700 "$root/bus" "$root/run"
for name in org.freedesktop.secrets org.kde.kwalletd5 org.kde.kwalletd; do
  printf '[D-BUS Service]\nName=%s\nExec=/usr/bin/touch %s\n' "$name" "$root/asked-$name" \
    >"$root/services/$name.service"
done
cat >"$root/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$root/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
started=$(dbus-daemon --config-file="$root/bus.conf" --fork --print-address=1 --print-pid=1)
bus_pid=$(echo "$started" | sed -n 2p)

env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$root/home" XDG_RUNTIME_DIR="$root/run" \
  QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS="$(echo "$started" | sed -n 1p)" \
  "$program" >"$root/program.log" 2>&1 &
program_pid=$!
# Up once it listens for a second start; then a few seconds more, the time a sync at
# start would take to begin.
for _ in $(seq 300); do
  [ -n "$(find "$root/run" -type s 2>/dev/null)" ] && break
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended at start"
  sleep 0.1
done
[ -n "$(find "$root/run" -type s)" ] || fail "the program did not come up within 30 s"
sleep 5
kill -0 "$program_pid" 2>/dev/null || fail "the program ended at start"

loaded=$(grep -o -E '/lib(secret-1|gnome-keyring|qt6keychain)[^ ]*' "/proc/$program_pid/maps" | sort -u || true)
echo "mapped at start: $(grep -c '' "/proc/$program_pid/maps") regions"
[ -z "$(echo "$loaded" | grep -E 'libsecret|libgnome-keyring')" ] ||
  fail "a keychain backend is loaded at start: $loaded"
asked=$(ls "$root" | sed -n 's/^asked-//p')
[ -z "$asked" ] || fail "the program asked the bus for $asked at start"
echo "no keychain backend loaded, no secret store asked for${loaded:+ (loaded: $loaded)}"
