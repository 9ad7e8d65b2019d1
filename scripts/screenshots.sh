#!/usr/bin/env bash
# Screenshots of the real window on a virtual display: each of the seven tabs in German, then in
# English, with a folder of pictures listed (sizes up to "99999.99" KB) and the first one previewed.
# Also renews the README's picture of the first tab. Usage: screenshots.sh [output folder]
# (default build/screenshots). Builds nothing: run scripts/build.sh build first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/screenshots}")
program="$root/build/bildkranz"
[[ -x "$program" ]] || { echo "no program at $program: run scripts/build.sh build" >&2; exit 1; }
mkdir -p "$out"

source "$root/tests/window/display.sh"
start_virtual_display

pictures=$(mktemp -d)
convert -size 640x480 gradient:'#2a6fd0-#f0c040' -quality 92 "$pictures/Abendhimmel.jpg"
convert -size 600x800 xc:'rgb(20,160,40)' "BMP3:$pictures/Wiese.bmp"
convert -size 64x64 xc:blue "$pictures/logo.png"
# Large files cost no disk: only their sizes are shown.
truncate -s 16777217 "$pictures/Panorama.jpg"
truncate -s 102399990 "$pictures/Scan_600dpi.bmp"
enter_program_folder "$root/data"

start_program "$program"
read -r left right top bottom < <(frame_extents "$window")
click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.5; }
# The window with its frame, as a user sees it.
shoot() {
    import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" +repage "$1"
}

click 308 329  # the folder button
wait_for_window "Verzeichnis" >/dev/null || fail "the folder dialog did not open"
xdotool type --delay 10 "$pictures"
xdotool key Return
sleep 1
click 71 107  # the first row

for language in german english; do
    click 30 10  # the first tab
    if [[ $language == english ]]; then click 129 65; fi  # the English flag
    for tab in 0 1 2 3 4 5 6; do
        shoot "$out/${language}-tab${tab}.png"
        # The wheel over the tab row steps to the next tab, whatever the tabs' widths.
        xdotool mousemove $((x + 30)) $((y + 10)) click 5
        sleep 0.4
    done
done
cp "$out/german-tab0.png" "$root/docs/screenshot.png"

click_close_box "$window"
status=0
wait "$pid" || status=$?
rm -rf "$pictures"
echo "screenshots in $out (exit code $status); docs/screenshot.png renewed"
