#!/usr/bin/env bash
# Pictures of the mobile number lookup window as X draws it (under Xvfb), to compare with
# its layout by eye: opened, waiting, a successful lookup and each failure, all answered by
# a fixture server on 127.0.0.1 inside the driver program.
#
#   scripts/screenshots_mobile.sh              builds ui_BaiDuMobile_SearchTest in
#                                              $QUILLOT_BUILD_DIR (default build/) and writes
#                                              the pictures to $QUILLOT_SCREENSHOT_DIR
#                                              (default build/screenshots)
#   QUILLOT_MOBILE_DRIVER=path/to/ui_BaiDuMobile_SearchTest scripts/screenshots_mobile.sh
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
    cmake --build "$build_dir" --target ui_BaiDuMobile_SearchTest --parallel 2
    driver=$build_dir/tests/ui/ui_BaiDuMobile_SearchTest
fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 1; }

mkdir -p "$out_dir"
rm -f "$out_dir"/mobile-*.png
# The driver saves one picture per step and exits with the number of steps that failed.
QT_QPA_PLATFORM=xcb QUILLOT_MOBILE_SCREENSHOTS=$out_dir \
    xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" "$driver"
shopt -s nullglob
pictures=("$out_dir"/mobile-*.png)
(( ${#pictures[@]} == 9 )) || { echo "expected 9 pictures, got ${#pictures[@]}" >&2; exit 1; }
printf '%s\n' "${pictures[@]}"
