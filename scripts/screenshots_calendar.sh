#!/usr/bin/env bash
# Pictures of the calendar window as X draws it (under Xvfb), to compare with its layout by
# eye: June 2011 on the dragon boat festival (the longest information-bar text), December
# 2026, and January 2034, most of which lies in the leap 11th month; in the default look
# and under Fusion with a dark palette, at the desktop's 9 and 11 pt fonts.
#
#   scripts/screenshots_calendar.sh [build-dir]  builds ui_CalendarWindowTest and writes the
#                                              pictures to $QUILLOT_SCREENSHOT_DIR
#                                              (default <build>/screenshots)
#   QUILLOT_CALENDAR_DRIVER=path/to/ui_CalendarWindowTest scripts/screenshots_calendar.sh
#                                              uses that program as it is, without building
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh" "$@"
driver=${QUILLOT_CALENDAR_DRIVER:-$(screenshot_driver ui_CalendarWindowTest)}
xsession_display 1024x768
# Under a window manager, as users see it: the calendar must take the focus and stay open.
if command -v openbox >/dev/null; then
    xsession_window_manager || exit 1
fi

# The day the window opens on (framed), the look, the desktop font's points, the picture.
shots=(
    "2011-06-06 default 9 calendar-2011-06"
    "2011-06-06 dark 11 calendar-2011-06-dark-11pt"
    "2026-12-16 default 9 calendar-2026-12"
    "2026-12-16 default 11 calendar-2026-12-11pt"
    "2026-12-16 dark 9 calendar-2026-12-dark"
    "2034-01-10 default 9 calendar-2034-01"
)
for shot in "${shots[@]}"; do
    read -r day look points name <<<"$shot"
    picture=$out/$name.png
    rm -f "$picture"
    dark=0
    [[ $look == dark ]] && dark=1
    QT_QPA_PLATFORM=xcb QT_FONT_DPI=96 QUILLOT_CALENDAR_DARK=$dark QUILLOT_CALENDAR_POINTS=$points \
        QUILLOT_CALENDAR_DATE=$day QUILLOT_CALENDAR_SCREENSHOT=$picture "$driver" &
    driver_pid=$!
    # The window manager's frame too, to see the caption and its buttons.
    if command -v openbox >/dev/null && command -v import >/dev/null &&
        id=$(wait_for "万年历" 100); then
        sleep 0.5
        import -window "$id" -frame "$out/$name-frame.png" 2>/dev/null || true
    fi
    wait "$driver_pid"
    [[ -s $picture ]] || { echo "no picture for $day" >&2; exit 1; }
    echo "$picture"
done
