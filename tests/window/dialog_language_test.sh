#!/usr/bin/env bash
# The real program's standard dialogs speak the language on screen: the colour dialog of a swatch
# is titled in German at start, in English after the English flag, in German again after the
# German flag. Usage: dialog_language_test.sh <program> <data folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"

start_program "$program" 2>/dev/null
click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.5; }

colour_dialog_is() { # title
    click 610 533 # the first swatch
    wait_for_window "$1" >/dev/null || fail "no colour dialog titled \"$1\""
    xdotool key Escape
    for tries in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the colour dialog \"$1\" stayed open"
}

colour_dialog_is "Farbauswahl"
click 129 65 # English
colour_dialog_is "Select Color"
click 106 65 # German
colour_dialog_is "Farbauswahl"

click_close_box "$window"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "ended with $status"
echo "dialog language test passed"
