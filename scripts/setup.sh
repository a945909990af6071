#!/usr/bin/env bash
# Installs what building and running Quillot needs on Debian 12 (with --test, also what
# the tests need), then configures and builds. Safe to run again: it installs only what
# is missing. Without root and without a usable sudo it names the missing packages and
# the command that installs them, and stops.
set -euo pipefail

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUILLOT_BUILD_DIR:-$root_dir/build}

with_tests=0
for arg in "$@"; do
  case $arg in
    --test) with_tests=1 ;;
    *) echo "Usage: $0 [--test]" >&2; exit 2 ;;
  esac
done

# Building and running the program.
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-translations-l10n libgstreamer1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav
  libgumbo-dev libphonenumber-dev libicu-dev libical-dev libxcb1-dev fonts-wqy-microhei
  libcurl4-openssl-dev libssl-dev qtkeychain-qt6-dev libsecret-1-0
)
# Only the tests: GoogleTest and Google Benchmark, a virtual X server with a tray and a
# window manager, window automation and screenshots, a desktop's font setting (qt6ct)
# for the screenshots, a fake logind, the desktop-file, AppStream and manual-page
# validators, the Debian package tools that compute the package's dependencies and
# check it (lintian), faketime for runs across midnight, what makes throwaway users
# and bind mounts for the test of another local user, a real secret store for the
# password's (gnome-keyring's Secret Service, libsecret's secret-tool to look into it, and
# dbus-python for a store that never answers), and Debian's Radicale for the sync tests
# with openssl for the certificates they give it and python3-caldav as a client of its
# own beside Quillot.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth trayer openbox xdotool x11-utils imagemagick qt6ct
  python3 python3-dbusmock dbus libglib2.0-bin
  desktop-file-utils appstream man-db groff-base dpkg-dev file lintian faketime
  passwd mount
  gnome-keyring libsecret-tools python3-dbus radicale openssl python3-caldav
)
if [ "$with_tests" = 1 ]; then packages+=("${test_packages[@]}"); fi

missing_packages() {
  local package
  for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$package"
    fi
  done
}

cannot_install() {
  echo "$(basename "$0"): missing packages: $*" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  apt-get install --no-install-recommends $*" >&2
  exit 1
}

install_missing() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "$(basename "$0"): this script installs Debian packages and needs dpkg and apt;" \
      "on another system install the equivalents of: ${packages[*]}" >&2
    exit 1
  fi
  local missing
  mapfile -t missing < <(missing_packages)
  [ ${#missing[@]} -eq 0 ] && return 0

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    # sudo that would need a password nobody can type counts as no sudo.
    if ! command -v sudo >/dev/null 2>&1; then cannot_install "${missing[@]}"; fi
    if ! sudo -n true 2>/dev/null && ! [ -t 0 ]; then cannot_install "${missing[@]}"; fi
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
    ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
    # apt has said why; as root there is nothing more to suggest.
    if [ ${#as_root[@]} -gt 0 ]; then cannot_install "${missing[@]}"; fi
    exit 1
  fi
}

install_missing

# Without --test only the program is built (and the tests and benchmarks are left out,
# as their libraries may not be installed); with it, everything.
if [ "$with_tests" = 1 ]; then
  build_options=(-DBUILD_TESTING=ON -DQUILLOT_BENCH=ON)
else
  build_options=(-DBUILD_TESTING=OFF -DQUILLOT_BENCH=OFF)
fi
cmake -S "$root_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${build_options[@]}"
cmake --build "$build_dir" --parallel "$(nproc)"
