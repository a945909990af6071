#!/usr/bin/env bash
# Pictures of the mobile number lookup window as X draws it (under Xvfb): an offline
# answer with no service set, an online answer from a fixture server on 127.0.0.1
# inside the driver program, the offline answer when that server does not answer, and
# a malformed service address.
#
#   scripts/screenshots_mobile.sh [build-dir]  builds ui_MobileLookupDialogTest and writes the
#                                              pictures to $QUILLOT_SCREENSHOT_DIR
#                                              (default <build>/screenshots)
#   QUILLOT_MOBILE_DRIVER=path/to/ui_MobileLookupDialogTest scripts/screenshots_mobile.sh
#                                              uses that program as it is, without building
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/screenshots.sh" "$@"
driver=${QUILLOT_MOBILE_DRIVER:-$(screenshot_driver ui_MobileLookupDialogTest)}
xsession_display 1024x768

rm -f "$out"/mobile-*.png
# The driver saves one picture per step and exits with the number of steps that failed.
QT_QPA_PLATFORM=xcb QUILLOT_MOBILE_SCREENSHOTS=$out "$driver"
shopt -s nullglob
pictures=("$out"/mobile-*.png)
(( ${#pictures[@]} == 4 )) || { echo "expected 4 pictures, got ${#pictures[@]}" >&2; exit 1; }
printf '%s\n' "${pictures[@]}"
