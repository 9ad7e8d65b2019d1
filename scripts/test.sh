#!/usr/bin/env bash
# Installs what is missing, checks the includes against the layers and the sources' format, builds,
# and runs every test: the unit tests, the tests of the real program in a virtual X server, the unit
# tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, the thread tests (those that
# make no widget) under ThreadSanitizer, and the fuzz targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/check_layers.sh"
"$root/scripts/check_format.sh"

"$root/scripts/build.sh" build
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" -LE window
ctest --test-dir "$root/build" --output-on-failure -L window

"$root/scripts/build.sh" build-sanitize -DBILDKRANZ_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$(nproc)" -L unit

# The first race or lock-order report ends the test program with an exit code of its own, so any
# report fails the test; only Qt's own frames are left out (tests/thread_tests.supp says why).
"$root/scripts/build.sh" build-thread -DBILDKRANZ_SANITIZE_THREAD=ON
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/tests/thread_tests.supp" \
    ctest --test-dir "$root/build-thread" --output-on-failure -j "$(nproc)" -L thread

# The fuzz targets for a minute each, then every input kept from earlier findings.
"$root/fuzz/run.sh" 60
echo "All tests passed."
