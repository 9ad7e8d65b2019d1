#!/usr/bin/env bash
# Drives the real program on a virtual X server for a while (default ten minutes): the cursor sweeps
# over the picture buttons, the flags switch the language again and again (a thousand times in ten
# minutes), the rows of a folder are previewed over and over, and the credits scroll throughout.
# It fails on a crash, a hang, an exit code other than 0 at the close, or resident memory at the end
# more than 5 MB above its value after the first minute.
# Usage: scripts/soak.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build >/dev/null
source "$root/tests/window/display.sh"
start_virtual_display
enter_program_folder "$root/data"

pictures=$(mktemp -d)
convert -size 1600x1200 -seed 3 gradient:'rgb(20,60,140)-rgb(240,200,80)' +noise Gaussian -quality 90 "$pictures/a-photo.jpg"
convert -size 600x800 plasma:fractal "$pictures/b-portrait.jpg"
convert -size 640x480 xc:'rgb(30,140,60)' "BMP3:$pictures/c-green.bmp"
convert -size 64x64 xc:blue "$pictures/d-blue.png"
head -c 5000 /dev/urandom > "$pictures/e-broken.jpg"

"$root/build/bildkranz" 2>/dev/null &
pid=$!
window=$(wait_for_window "Bildkranz 2005 Ver.0.3") || fail "no window"
sleep 1
read -r x y w h < <(client_geometry "$window")
click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; }
alive() { kill -0 "$pid" 2>/dev/null || fail "the program ended during the soak"; }
rss_kb() { awk '/VmRSS/ {print $2}' /proc/"$pid"/status; }

click 308 329
wait_for_window "Verzeichnis" >/dev/null || fail "no folder dialog"
xdotool type --delay 10 "$pictures"
xdotool key Return
sleep 1

started=$SECONDS
switches=0 previews=0 first_minute_rss=""
rows=(114 131 148 165 182)
while (( SECONDS - started < seconds )); do
    for step in 0 20 40 60 80 100 120 140 160 180 200 220; do
        xdotool mousemove $((x + 150 + step)) $((y + 329))
    done
    click 129 65      # English
    click 106 65      # German
    switches=$((switches + 2))
    click 71 "${rows[previews % ${#rows[@]}]}"
    previews=$((previews + 1))
    sleep 0.25
    alive
    if [[ -z "$first_minute_rss" ]] && (( SECONDS - started >= 60 || SECONDS - started >= seconds / 2 )); then
        first_minute_rss=$(rss_kb)
    fi
done
end_rss=$(rss_kb)
click_close_box "$window"
status=0
for tries in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program hangs at the close"
wait "$pid" || status=$?
echo "soak: ${seconds} s, ${switches} language switches, ${previews} previews;" \
    "resident memory ${first_minute_rss} kB after the first minute, ${end_rss} kB at the end; exit code ${status}"
[[ $status == 0 ]] || fail "exit code ${status}"
(( end_rss - first_minute_rss <= 5120 )) || fail "memory grew by $((end_rss - first_minute_rss)) kB"
echo "soak passed"
