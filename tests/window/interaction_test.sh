#!/usr/bin/env bash
# The real program driven like a user: choose a folder of pictures in the real folder dialog, see
# the rows, select one and see its pixels in the preview pane, switch to English and see the tab
# row change, then rest the cursor on the lit-up picture button and measure the CPU time.
# Usage: interaction_test.sh <program> <data folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"
pictures=$(mktemp -d)
convert -size 640x480 xc:'rgb(200,30,40)' -quality 95 "$pictures/red.jpg"
convert -size 600x800 xc:'rgb(20,160,40)' "BMP3:$pictures/green.bmp"
convert -size 64x64 xc:blue "$pictures/blue.png"

start_program "$program"

# Places in the client area, from the layout of the first tab.
click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.6; }
shoot() { import -window root "$1"; }
rgb_at() {
    convert "$1" -crop "1x1+$((x + $2))+$((y + $3))" -depth 8 txt:- | sed -n 2p |
        sed -e 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/'
}
near() {  # near r g b  expected-r expected-g expected-b
    local d
    for d in $(( $1 - $4 )) $(( $2 - $5 )) $(( $3 - $6 )); do (( d > -6 && d < 6 )) || return 1; done
}

click 308 329  # the folder button
dialog=$(wait_for_window "Verzeichnis") || fail "the folder dialog did not open"
xdotool type --delay 10 "$pictures"
xdotool key Return
sleep 1
xdotool search --onlyvisible --name "^Verzeichnis\$" >/dev/null && fail "the folder dialog stayed open"

before=$(mktemp --suffix=.png)
shoot "$before"
# Three rows: the JPEG first, the BMP, then the PNG; the rows are white, the empty list below too.
click 71 107  # the first row
after=$(mktemp --suffix=.png)
shoot "$after"
read -r r g b < <(rgb_at "$after" 588 158)
near "$r" "$g" "$b" 200 30 40 || fail "the preview pane shows $r $g $b, not the red picture"
read -r r g b < <(rgb_at "$after" 588 $((158 - 80)))
near "$r" "$g" "$b" 255 255 255 || fail "above the 150-pixel-high preview the pane should stay white ($r $g $b)"

click 71 122  # the second row: a BMP 600 x 800, shown 112 x 150
shoot "$after"
read -r r g b < <(rgb_at "$after" 588 158)
near "$r" "$g" "$b" 20 160 40 || fail "the preview pane shows $r $g $b, not the green bitmap"
read -r r g b < <(rgb_at "$after" $((588 - 70)) 158)
near "$r" "$g" "$b" 255 255 255 || fail "the 112-pixel-wide preview is too wide ($r $g $b)"

click 71 137  # the PNG: the pane empties
shoot "$after"
read -r r g b < <(rgb_at "$after" 588 158)
near "$r" "$g" "$b" 255 255 255 || fail "a PNG row should empty the pane ($r $g $b)"

# English: the tab titles change.
tabs_before=$(mktemp --suffix=.png)
convert "$after" -crop "780x20+$x+$((y + 2))" "$tabs_before"
click 129 65  # the English flag
shoot "$after"
tabs_after=$(mktemp --suffix=.png)
convert "$after" -crop "780x20+$x+$((y + 2))" "$tabs_after"
changed=$(compare -metric AE "$tabs_before" "$tabs_after" null: 2>&1 || true)
(( ${changed%% *} > 100 )) || fail "the tab titles did not change on the English flag (${changed} pixels)"

# Resting on the lit-up picture button: the program takes (next to) no CPU.
xdotool mousemove $((x + 193)) $((y + 329))
sleep 1
used_ms=$(cpu_milliseconds_over "$pid" 10)
echo "CPU time over 10 s with the cursor on the lit-up button: ${used_ms} ms"
(( used_ms < 200 )) || fail "the resting program used ${used_ms} ms of CPU in 10 s"

click_close_box "$window"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "ended with $status"
echo "interaction test passed"
