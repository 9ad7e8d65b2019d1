#!/usr/bin/env bash
# The real program's command line: --help and --version answer on standard output and end with 0
# without a window, and without a display the program says so in one plain sentence and ends with 1
# (not the toolkit's abort). Usage: command_line_test.sh <program> <data folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"

title="Bildkranz 2005 Ver.0.3"
out=$(mktemp)
err=$(mktemp)

for option in --help -h --version; do
    status=0
    timeout 10 "$program" "$option" >"$out" 2>"$err" || status=$?
    [[ $status == 0 ]] || fail "$option ended with $status"
    [[ ! -s $err ]] || fail "$option wrote to standard error: $(cat "$err")"
    case $option in
    --version) grep -qx "bildkranz [0-9][0-9.]*" "$out" || fail "--version printed: $(cat "$out")" ;;
    *) grep -q "^Usage: bildkranz" "$out" && grep -q -- "--version" "$out" || fail "$option printed: $(cat "$out")" ;;
    esac
    [[ -z $(xdotool search --name "^${title}\$" 2>/dev/null) ]] || fail "$option opened the window"
done

# An argument that is not an option is ignored: the window opens.
start_program "$program" unknown-argument
click_close_box "$window"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "the window with an ignored argument ended with $status"

# Without a display: DISPLAY unset, and DISPLAY naming a server that does not run.
unused=$(( ${DISPLAY#:} + 1 ))
while [[ -e /tmp/.X11-unix/X$unused || -e /tmp/.X$unused-lock ]]; do unused=$((unused + 1)); done
for case in unset ":$unused"; do
    status=0
    if [[ $case == unset ]]; then
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$program" >"$out" 2>"$err" || status=$?
        expected="no display was found: DISPLAY is not set"
    else
        env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$case" timeout 10 "$program" >"$out" 2>"$err" || status=$?
        expected="no display was found: the X server of DISPLAY=$case cannot be reached"
    fi
    [[ $status == 1 ]] || fail "without a display ($case) the program ended with $status: $(cat "$err")"
    grep -q "^bildkranz: $expected" "$err" || fail "without a display ($case) it said: $(cat "$err")"
    [[ $(wc -l <"$err") == 1 ]] || fail "without a display ($case) it said more than one line: $(cat "$err")"
done
echo "command line test passed"
