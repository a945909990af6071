#!/usr/bin/env bash
# Pictures of the mobile number lookup window as X draws it (under Xvfb): an offline
# answer with no service set, an online answer from a fixture server on 127.0.0.1
# inside the driver program, the offline answer when that server does not answer, and
# a malformed service address.
#
#   scripts/screenshots_mobile.sh              builds ui_MobileLookupDialogTest in
#                                              $QUILLOT_BUILD_DIR (default build/) and
#                                              writes the pictures to
#                                              $QUILLOT_SCREENSHOT_DIR (default build/screenshots)
#   QUILLOT_MOBILE_DRIVER=path/to/ui_MobileLookupDialogTest scripts/screenshots_mobile.sh
#                                              uses that program as it is, without building
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUILLOT_BUILD_DIR:-$root_dir/build}
out_dir=${QUILLOT_SCREENSHOT_DIR:-$root_dir/build/screenshots}
driver=${QUILLOT_MOBILE_DRIVER:-}

if [[ -z $driver ]]; then
    if [[ ! -f $build_dir/CMakeCache.txt ]]; then
        cmake -S "$root_dir" -B "$build_dir" -G Ninja
    fi
    cmake --build "$build_dir" --target ui_MobileLookupDialogTest --parallel 2
    driver=$build_dir/tests/ui/ui_MobileLookupDialogTest
fi
command -v Xvfb >/dev/null || { echo "Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }

# Xvfb picks a free display itself and writes its number to us.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 300); do [[ -s $display_file ]] && break; sleep 0.1; done
[[ -s $display_file ]] || { echo "Xvfb did not start" >&2; exit 1; }

mkdir -p "$out_dir"
rm -f "$out_dir"/mobile-*.png
# The driver saves one picture per step and exits with the number of steps that failed.
DISPLAY=:$(head -n1 "$display_file") QT_QPA_PLATFORM=xcb QUILLOT_MOBILE_SCREENSHOTS=$out_dir \
    "$driver"
shopt -s nullglob
pictures=("$out_dir"/mobile-*.png)
(( ${#pictures[@]} == 4 )) || { echo "expected 4 pictures, got ${#pictures[@]}" >&2; exit 1; }
printf '%s\n' "${pictures[@]}"
