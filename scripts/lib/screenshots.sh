# Sourced by the screenshot scripts, after `set -euo pipefail`: where the build and the
# pictures are, and a private X session (scripts/lib/xsession.sh) with everything
# stopped on exit.
#
#   source scripts/lib/screenshots.sh [build-dir]
#       root_dir   the source tree
#       build_dir  $1, else $QUILLOT_BUILD_DIR, else build/
#       out        the pictures' folder: $QUILLOT_SCREENSHOT_DIR, else <build>/screenshots
#       program    the built program
#   screenshot_driver TARGET    the path of a window test of the build that draws its
#                                window for pictures, built first

root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-${QUILLOT_BUILD_DIR:-$root_dir/build}}
out=${QUILLOT_SCREENSHOT_DIR:-$build_dir/screenshots}
program=$build_dir/bin/quillot
mkdir -p "$out"
command -v Xvfb >/dev/null || { echo "Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }

screenshot_driver() {
  [ -f "$build_dir/CMakeCache.txt" ] || cmake -S "$root_dir" -B "$build_dir" -G Ninja >&2
  cmake --build "$build_dir" --target "$1" --parallel 2 >&2
  echo "$build_dir/tests/ui/$1"
}

source "$root_dir/scripts/lib/xsession.sh"
