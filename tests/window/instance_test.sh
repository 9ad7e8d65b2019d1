#!/usr/bin/env bash
# One user, one window, whatever the environment says: while the program runs, a second start of the
# same user ends at once with 0 and shows nothing, with the runtime folder the first had, with
# another one, or with none; and the same when the first ran without one.
# Usage: instance_test.sh <program> <data folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"

title="Bildkranz 2005 Ver.0.3"
other_runtime=$(mktemp -d)
chmod 700 "$other_runtime"

# Runs the program with the runtime folder "same", "other" or "none".
with_runtime() {
    local runtime=$1
    shift
    case $runtime in
    same) "$@" ;;
    other) XDG_RUNTIME_DIR=$other_runtime "$@" ;;
    none) env -u XDG_RUNTIME_DIR "$@" ;;
    esac
}

for first in same none; do
    with_runtime "$first" "$program" 2>/dev/null &
    pid=$!
    window=$(wait_for_window "$title") || fail "no window (first copy, runtime folder: $first)"
    [[ -f "$TEST_USER_HOME/.cache/bildkranz/Bildkranz2005 v.0.lock" ]] ||
        fail "no guard in the home's place (runtime folder: $first)"
    for second in same other none; do
        status=0
        with_runtime "$second" timeout 10 "$program" 2>/dev/null || status=$?
        [[ $status == 0 ]] || fail "a second copy (runtime folder: $second) ended with $status"
        [[ $(xdotool search --name "^${title}\$" | wc -l) == 1 ]] ||
            fail "a second window appeared (first: $first, second: $second)"
        kill -0 "$pid" || fail "the first copy ended"
    done
    click_close_box "$window"
    status=0
    wait "$pid" || status=$?
    [[ $status == 0 ]] || fail "the first copy ended with $status"
done
echo "instance test passed"
