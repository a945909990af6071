#!/usr/bin/env bash
# Builds Quillot (installing what is missing) and starts it.
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root_dir/scripts/setup.sh"
exec "${QUILLOT_BUILD_DIR:-$root_dir/build}/bin/quillot" "$@"
