#!/usr/bin/env bash
# Pictures of the calendar window as X draws it (under Xvfb), to compare with its layout by
# eye: December 2026, and January 2034, most of which lies in the leap 11th month.
#
#   scripts/screenshots_calendar.sh            builds ui_CalendarWindowTest in $QUILLOT_BUILD_DIR
#                                              (default build/) and writes the pictures to
#                                              $QUILLOT_SCREENSHOT_DIR (default build/screenshots)
#   QUILLOT_CALENDAR_DRIVER=path/to/ui_CalendarWindowTest scripts/screenshots_calendar.sh
#                                              uses that program as it is, without building
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUILLOT_BUILD_DIR:-$root_dir/build}
out_dir=${QUILLOT_SCREENSHOT_DIR:-$root_dir/build/screenshots}
driver=${QUILLOT_CALENDAR_DRIVER:-}

if [[ -z $driver ]]; then
    if [[ ! -f $build_dir/CMakeCache.txt ]]; then
        cmake -S "$root_dir" -B "$build_dir" -G Ninja
    fi
    cmake --build "$build_dir" --target ui_CalendarWindowTest --parallel 2
    driver=$build_dir/tests/ui/ui_CalendarWindowTest
fi
command -v Xvfb >/dev/null || { echo "Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }
source "$root_dir/scripts/lib/xsession.sh"
xsession_display 1024x768

mkdir -p "$out_dir"
# The day the window opens on (framed), and the picture's name.
shots=(
    "2026-12-16 calendar-2026-12"
    "2034-01-10 calendar-2034-01"
)
for shot in "${shots[@]}"; do
    read -r day name <<<"$shot"
    picture=$out_dir/$name.png
    rm -f "$picture"
    QT_QPA_PLATFORM=xcb QUILLOT_CALENDAR_DATE=$day QUILLOT_CALENDAR_SCREENSHOT=$picture "$driver"
    [[ -s $picture ]] || { echo "no picture for $day" >&2; exit 1; }
    echo "$picture"
done
