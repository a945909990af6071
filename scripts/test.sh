#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs every test: the normal
# build's core, window and end-to-end tests, then the core tests again built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
set -euo pipefail
root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QUILLOT_BUILD_DIR:-$root_dir/build}
sanitize_dir=${QUILLOT_SANITIZE_BUILD_DIR:-$root_dir/build-sanitize}

"$root_dir/scripts/setup.sh" --test

status=0
ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" || status=1

cmake -S "$root_dir" -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DQUILLOT_BUILD_UI=OFF -DQUILLOT_BENCH=OFF -DQUILLOT_SANITIZE=ON
cmake --build "$sanitize_dir" --parallel "$(nproc)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$sanitize_dir" --output-on-failure --parallel "$(nproc)" || status=1

exit $status
