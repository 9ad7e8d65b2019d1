#!/usr/bin/env bash
# The window keeps answering while large pictures decode: Down is held through a folder of 20 large
# progressive JPEGs, and a click on the English flag in the middle of it must change the tab titles
# within 200 ms. Then a close while a picture decodes must end the program at once.
# Usage: responsive_test.sh <program> <data folder>
set -euo pipefail
program=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
wait_for_change="$(dirname "$program")/measure/wait_for_change"
[[ -x "$wait_for_change" ]] || { echo "FAIL: $wait_for_change is missing: build the project" >&2; exit 1; }
source "$here/display.sh"
start_virtual_display
pictures=$(mktemp -d)
trap 'rm -rf "$pictures" "${watched:-}"; stop_virtual_display' EXIT

# 24 megapixels, noisy so that they decode slowly; 20 crops of different widths, made side by side.
convert -size 6000x4000 -seed 7 gradient:'rgb(30,90,160)-rgb(220,180,90)' -attenuate 0.4 +noise Gaussian \
    -interlace JPEG -quality 90 "$pictures/source.jpeg"
makers=()
for i in $(seq -w 1 20); do
    jpegtran -progressive -crop "$((6000 - 10#$i * 40))x4000+0+0" "$pictures/source.jpeg" >"$pictures/large-$i.jpg" &
    makers+=($!)
done
wait "${makers[@]}"
rm "$pictures/source.jpeg"
enter_program_folder "$data"

start_program "$program"

xdotool mousemove $((x + 308)) $((y + 329)) click 1  # the folder button
wait_for_window "Verzeichnis" >/dev/null || fail "the folder dialog did not open"
xdotool type --delay 10 "$pictures"
xdotool key Return
sleep 1.5
xdotool mousemove $((x + 71)) $((y + 114)) click 1  # the first row: the list has the focus
sleep 0.5

# Down held at 25 presses a second through the rows; the flag is clicked after about the ninth (it
# takes the focus, so the presses after it no longer move the list).
xdotool key --delay 40 Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down &
keys=$!
sleep 0.35
watched=$(mktemp)
"$wait_for_change" "$x" $((y + 2)) 780 20 2000 >"$watched" &
watcher=$!
for tries in $(seq 200); do [[ -s "$watched" ]] && break; sleep 0.01; done
[[ $(head -n 1 "$watched") == ready ]] || fail "wait_for_change did not start"
xdotool mousemove $((x + 129)) $((y + 65)) click 1  # the English flag
wait "$watcher" || true
took=$(sed -n 2p "$watched")
echo "the tab titles changed ${took} ms after the flag click, in the middle of the previews"
[[ -n $took && $took != -1 ]] || fail "the tab titles did not change within 2 s of the flag click"
awk -v t="$took" 'BEGIN { exit !(t <= 200) }' || fail "the language switched only after ${took} ms"
wait "$keys"

# The window goes on: the last rows, then a close while the picture of a row decodes.
sleep 1
xdotool mousemove $((x + 71)) $((y + 131)) click 1
xdotool key --delay 40 Down Down Down Down Down
start=$(date +%s%N)
click_close_box "$window"
status=0
wait "$pid" || status=$?
ended_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "ended ${ended_ms} ms after the close click"
[[ $status == 0 ]] || fail "ended with $status"
(( ended_ms < 1000 )) || fail "the close took ${ended_ms} ms"
echo "responsive test passed"
