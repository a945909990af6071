#!/usr/bin/env bash
# Runs the password store's test program in each desktop it may meet, each in a throwaway
# home folder with a D-Bus session bus of its own, so that the user's keyring is never
# touched:
#   keyring         gnome-keyring's Secret Service, unlocked with a password on stdin
#   no-service      a bus on which nothing offers a secret store (nor can be started)
#   silent-service  a bus on which the Secret Service's name is held by a process that
#                   never answers
#   no-bus          no session bus at all
#   dead-bus        a bus address with nothing behind it
# Usage: secret_store_session.sh [--unprivileged] PROGRAM
# QUILLOT_TEST_SETUPS, when set, names the setups to run (all by default).
# --unprivileged runs it all as user nobody when started as root, and exits 77 (skipped)
# otherwise: as another user the plain run already is that.
set -euo pipefail

if [ "${1:-}" = --unprivileged ]; then
  shift
  [ "$(id -u)" = 0 ] || { echo "not root: the plain run covers this"; exit 77; }
  command -v setpriv >/dev/null || { echo "setpriv is missing: skipped"; exit 77; }
  # Copies in a folder the user can reach, whatever the build folder's permissions.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  chmod 755 "$scratch"
  cp "${BASH_SOURCE[0]}" "$scratch/session.sh"
  cp "$1" "$scratch/test"
  mkdir "$scratch/tmp"
  chmod 1777 "$scratch/tmp"
  TMPDIR="$scratch/tmp" setpriv --reuid=65534 --regid=65534 --clear-groups \
    bash "$scratch/session.sh" "$scratch/test"
  exit
fi

program=$1
for tool in dbus-daemon gnome-keyring-daemon secret-tool /usr/bin/python3; do
  command -v "$tool" >/dev/null || {
    echo "$tool is missing (packages dbus, gnome-keyring, libsecret-tools, python3-dbus)" >&2
    exit 1
  }
done

bus_pid=
service_pid=
root=
cleanup() {
  # The daemons started here, by their own ids.
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; fi
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  if [ -n "$root" ]; then rm -rf "$root"; fi
  bus_pid= service_pid= root=
}
trap cleanup EXIT

# A session bus that starts nothing by itself: the machine's own service files would
# start the real gnome-keyring on demand.
start_bus() {
  mkdir -m 700 "$root/bus"
  cat >"$root/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  local started
  started=$(dbus-daemon --config-file="$root/bus.conf" --fork --print-address=1 --print-pid=1)
  DBUS_SESSION_BUS_ADDRESS=$(echo "$started" | sed -n 1p)
  bus_pid=$(echo "$started" | sed -n 2p)
  export DBUS_SESSION_BUS_ADDRESS
}

wait_for_name() {
  local name=$1 tries=0
  until [ "$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | tr -d ' ')" = "booleantrue" ]; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "$name did not appear on the bus" >&2; return 1; }
    sleep 0.1
  done
}

run_case() {
  local setup=$1
  echo "=== $setup"
  root=$(mktemp -d)
  # Everything a desktop program or a keyring daemon could write goes in here.
  export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share
  export XDG_CACHE_HOME=$root/home/.cache XDG_RUNTIME_DIR=$root/run
  mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
  # Nothing of the desktop this runs in: no display to start a bus through, no keyring
  # daemon to reach by its control socket, no desktop that would choose KWallet.
  unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL XDG_CURRENT_DESKTOP DESKTOP_SESSION \
    KDE_SESSION_VERSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID DBUS_SESSION_BUS_ADDRESS
  case $setup in
    keyring)
      start_bus
      printf '%s' "keyring password of the test" |
        gnome-keyring-daemon --unlock --components=secrets >/dev/null
      wait_for_name org.freedesktop.secrets
      # It forked away from us; its id comes from the bus, to end it by that.
      service_pid=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets |
        awk '{ print $2 }')
      ;;
    no-service)
      start_bus
      ;;
    silent-service)
      start_bus
      # dbus-python without a main loop reads nothing, so nothing sent to it is answered.
      /usr/bin/python3 -c 'import dbus, time
bus = dbus.SessionBus()
bus.request_name("org.freedesktop.secrets")
time.sleep(600)' &
      service_pid=$!
      wait_for_name org.freedesktop.secrets
      ;;
    no-bus) ;;
    dead-bus)
      export DBUS_SESSION_BUS_ADDRESS=unix:path=$root/no-bus-here
      ;;
  esac
  local status=0
  QUILLOT_TEST_SECRET_STORE=$setup "$program" || status=$?
  cleanup
  return $status
}

failed=0
for setup in ${QUILLOT_TEST_SETUPS:-keyring no-service silent-service no-bus dead-bus}; do
  run_case "$setup" || { echo "FAIL: $setup" >&2; failed=1; }
done
exit $failed
