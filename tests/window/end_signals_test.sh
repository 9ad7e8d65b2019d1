#!/usr/bin/env bash
# The real program ended from outside the window: SIGTERM, SIGINT and SIGHUP end it the way the
# close box does (exit code 0, the process gone at once), when it is idle, with the file dialog or
# the folder dialog open, with the signal sent several times, and while a large picture decodes for
# the preview. A signal that the program was started with ignored (nohup) stays ignored.
# Usage: end_signals_test.sh <program> <data folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"
pictures=$(mktemp -d)
# 24 megapixels, baseline and noisy, so that the preview takes a while to decode.
convert -size 6000x4000 -seed 7 gradient:'rgb(30,90,160)-rgb(220,180,90)' -attenuate 0.4 +noise Gaussian \
    -quality 90 "$pictures/large.jpg"
gates=$(mktemp -d)
export BILDKRANZ_TEST_GATES=$gates

title="Bildkranz 2005 Ver.0.3"

# Starts the program with the three signals at their defaults (a script's background job would
# otherwise ignore SIGINT), or with the given `env` options, and waits for its window.
start() {
    local options=("$@")
    (( ${#options[@]} )) || options=(--default-signal=TERM,INT,HUP)
    env "${options[@]}" "$program" 2>/dev/null &
    pid=$!
    window=$(wait_for_window "$title") || fail "no window"
    sleep 1
    read -r x y w h < <(client_geometry "$window")
}

click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; }

# Waits up to the given milliseconds for the program to end and checks that it ended with 0.
expect_clean_end() {
    local what=$1 limit_ms=$2 started status=0 elapsed_ms
    started=$(date +%s%N)
    while kill -0 "$pid" 2>/dev/null; do
        elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
        (( elapsed_ms < limit_ms )) || fail "$what: still running after ${limit_ms} ms"
        sleep 0.05
    done
    elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
    wait "$pid" || status=$?
    [[ $status == 0 ]] || fail "$what: ended with $status"
    xdotool search --name "^${title}\$" >/dev/null 2>&1 && fail "$what: a window is left"
    echo "$what: ended with 0 after ${elapsed_ms} ms"
}

for signal in TERM INT HUP; do
    start
    kill -s "$signal" "$pid"
    expect_clean_end "SIG$signal at rest" 2000
done

# The file dialog open (the picture button), then SIGTERM.
start
click 193 329
wait_for_window "Wählen Sie einige Dateien aus" >/dev/null || fail "the file dialog did not open"
kill -s TERM "$pid"
expect_clean_end "SIGTERM with the file dialog open" 2000

# The folder dialog open, then SIGINT five times in a row.
start
click 308 329
wait_for_window "Verzeichnis" >/dev/null || fail "the folder dialog did not open"
for time in 1 2 3 4 5; do kill -s INT "$pid"; done
expect_clean_end "SIGINT five times with the folder dialog open" 2000

# SIGHUP while the preview decodes the large picture, then twice more while the program ends.
start
click 308 329
wait_for_window "Verzeichnis" >/dev/null || fail "the folder dialog did not open"
xdotool type --delay 10 "$pictures"
xdotool key Return
wait_for_no_window "Verzeichnis" || fail "the folder dialog stayed open"
# The preview's decode is held at the program's test gate until the picture worker is seen there;
# the gate then opens and the signal goes as the decode begins.
# A click that came while the dialog was going away is not taken: the row is clicked once more.
touch "$gates/preview-decode"
reached=no
for round in 1 2 3; do
    click 71 114  # the picture's row
    for tries in $(seq 100); do
        [[ -e $gates/preview-decode.reached ]] && reached=yes && break 2
        sleep 0.1
    done
    echo "the click on the row was not taken (round $round); clicking again"
done
[[ $reached == yes ]] || fail "the preview never reached its decode"
rm "$gates/preview-decode"
kill -s HUP "$pid"
sleep 0.05
kill -s HUP "$pid" 2>/dev/null || true
kill -s HUP "$pid" 2>/dev/null || true
expect_clean_end "SIGHUP while decoding a preview" 5000

# Started with SIGHUP ignored, as under nohup: it keeps running; SIGTERM still ends it.
start --default-signal=TERM,INT --ignore-signal=HUP
kill -s HUP "$pid"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "SIGHUP ended a program started with it ignored"
kill -s TERM "$pid"
expect_clean_end "SIGTERM after an ignored SIGHUP" 2000
echo "end signals test passed"
