#!/usr/bin/env bash
# An installed Quillot, started as a user would start it, keeps its data in the user's
# XDG data folder. Usage: saves_in_xdg_folder.sh MODE SOURCE_DIR BUILD_DIR
#   prefix   cmake --install into a temporary prefix, run from there
#   package  the .deb from cpack installed with dpkg -i, /usr/bin/quillot run, then the
#            package removed again (needs root; skipped otherwise, status 77)
# As root the program runs as nobody with HOME in a temporary folder; under Xvfb the
# settings window's OK is the one save, and System.ini must appear in that user's data
# folder, nowhere else.
set -euo pipefail
mode=$1
source_dir=$2
build_dir=$3
skip=77

source "$source_dir/scripts/lib/xsession.sh"
chmod 755 "$work"
installed_package=0
cleanup() {
  if [ "$installed_package" = 1 ]; then
    dpkg -r quillot >/dev/null 2>&1 || echo "WARNING: dpkg -r quillot failed" >&2
  fi
  xsession_cleanup
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -f "$work/program.log" ] && { echo "--- program output"; cat "$work/program.log"; }
  exit 1
}

home=$work/home
mkdir -p "$home"
environment=(HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8)
case $mode in
  prefix)
    cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
    program=$work/prefix/bin/quillot
    # Set, the variable decides; the package run checks the default ~/.local/share.
    data_home=$work/xdg-data
    mkdir -p "$data_home"
    environment+=(XDG_DATA_HOME="$data_home" XDG_DATA_DIRS="$work/prefix/share")
    ;;
  package)
    if [ "$(id -u)" != 0 ]; then
      echo "SKIP: installing the package needs root (dpkg -i); run the tests as root, as CI does"
      exit $skip
    fi
    if dpkg-query -W -f='${Status}' quillot 2>/dev/null | grep -q 'install ok installed' ||
      [ -e /usr/bin/quillot ]; then
      echo "SKIP: quillot is installed on this machine already; the test leaves it alone"
      exit $skip
    fi
    cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
      { cat "$work/cpack.log"; fail "cpack failed"; }
    deb=$(ls "$work"/package/quillot_*.deb)
    installed_package=1
    dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i $deb failed"; }
    program=/usr/bin/quillot
    data_home=$home/.local/share
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac

# Not as root: the data folder must be one an ordinary user can write.
as_user=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody:nogroup "$home"
  if [ -d "$data_home" ]; then chown -R nobody:nogroup "$data_home"; fi
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
run_dir=$work/run
mkdir -m 700 "$run_dir"
[ ${#as_user[@]} -gt 0 ] && chown nobody:nogroup "$run_dir"
environment+=(XDG_RUNTIME_DIR="$run_dir")

# The program's --version needs no display and names the release in core/Version.h.
version=$("${as_user[@]}" env -i "${environment[@]}" "$program" --version)
expected=$(sed -n 's/.*kQuillotVersion = "\(.*\)".*/\1/p' "$source_dir/core/Version.h")
[ "$version" = "quillot $expected" ] || fail "--version says '$version'"

xsession_display 1024x768
"${as_user[@]}" env -i "${environment[@]}" DISPLAY="$DISPLAY" "$program" >"$work/program.log" 2>&1 &
xsession_track $!
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quillot$' | head -n1) ||
  fail "no main window within 30 s"
echo "main window $main"
data_file=$data_home/quillot/System.ini
[ ! -e "$data_file" ] || fail "System.ini was written before anything was saved"

# 设置 at the foot of the list (below the menu bar), then the settings window's 确定.
settle
click "$main" 250 252
settings=$(wait_for 设置) || fail "the settings window did not open"
settle
click "$settings" 589 336
wait_gone "$settings"
for _ in $(seq 100); do [ -s "$data_file" ] && break; sleep 0.1; done
[ -s "$data_file" ] || {
  find "$work" -name System.ini
  fail "no System.ini in $data_home/quillot after saving the settings"
}
grep -q '^\[SysSet\]' "$data_file" || fail "System.ini holds no settings: $(cat "$data_file")"
if [ ${#as_user[@]} -gt 0 ]; then
  [ "$(stat -c %U "$data_file")" = nobody ] || fail "System.ini is not the user's"
fi
# Nothing beside the program.
[ ! -e "$(dirname "$program")/System.ini" ] || fail "a System.ini appeared beside $program"
echo "saved into $data_file"

# The listing reads the same file.
"${as_user[@]}" env -i "${environment[@]}" "$program" --list >/dev/null ||
  fail "--list cannot read $data_file"
echo ok
