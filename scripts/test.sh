#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests, the tests of the real
# program in a virtual X server, and the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

"$root/scripts/build.sh" build
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" -LE window
ctest --test-dir "$root/build" --output-on-failure -L window

"$root/scripts/build.sh" build-sanitize -DBILDKRANZ_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$(nproc)" -L unit
echo "All tests passed."
