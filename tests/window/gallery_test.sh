#!/usr/bin/env bash
# The real program makes a gallery as a user would: fill the list from a folder in the real folder
# dialog, type a title, pick sizes, 3 x 2 per page with the spin arrows, captions with file names,
# both colours in the real colour dialog, the target with "..." in the real folder dialog, then
# press "Galerie erstellen" and wait for the gallery; then switch to English and make it again,
# the pages' own words now English. Last, the window is closed in the middle of a run: the program
# ends at once and leaves nothing of that run.
# Usage: gallery_test.sh <program> <data folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"
pictures=$(mktemp -d)
for colour in red green blue orange purple yellow grey; do
    convert -size 800x600 "xc:$colour" -quality 90 "$pictures/bild-$colour.jpg"
done
target=$(mktemp -d)
gates=$(mktemp -d)
export BILDKRANZ_TEST_GATES=$gates

start_program "$program"

# Places in the client area, from the window's layout (tab page at 3, 25 inside the tab panel).
click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.4; }
in_folder_dialog() {  # path
    wait_for_window "Verzeichnis" >/dev/null || fail "the folder dialog did not open"
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    xdotool key Return
    sleep 0.8
    xdotool search --onlyvisible --name "^Verzeichnis\$" >/dev/null && fail "the folder dialog stayed open"
    return 0
}
in_colour_dialog() {  # #rrggbb
    local dialog dx dy
    dialog=$(wait_for_window "Farbauswahl") || fail "the colour dialog did not open"
    read -r dx dy _ < <(client_geometry "$dialog")
    xdotool mousemove $((dx + 406)) $((dy + 347)) click 1  # its HTML field
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    xdotool key Return
    sleep 0.6
    xdotool search --onlyvisible --name "^Farbauswahl\$" >/dev/null && fail "the colour dialog stayed open"
    return 0
}
# Waits for the record of a finished run newer than the file given.
wait_for_gallery() {  # newer-than
    local tries
    for tries in $(seq 300); do
        if [[ -f "$target/.bildkranz-gallery" && "$target/.bildkranz-gallery" -nt "$1" ]] &&
            grep -q '^state	complete$' "$target/.bildkranz-gallery"; then
            sleep 0.5
            return 0
        fi
        sleep 0.1
    done
    fail "no gallery after 30 s"
}

click 308 329  # "Verzeichnis"
in_folder_dialog "$pictures"
click 228 388  # the title field
xdotool type --delay 10 "Farben am See"
click 678 455  # picture size: the second entry, 640 x 480
xdotool key Down Return
sleep 0.3
click 678 480  # thumbnail size: the third entry, 100 x 75
xdotool key Down Down Return
sleep 0.3
click 227 592  # spin 102, down: 3
click 334 592  # spin 103, down twice: 2
click 334 592
click 160 522  # "mit Dateinamen"
click 610 532  # background colour
in_colour_dialog "#204060"
click 610 552  # text colour
in_colour_dialog "#f0e0d0"

click 389 12  # the tab "Gallery-Erstellen"
click 325 171  # "..."
in_folder_dialog "$target"
started=$(mktemp)
sleep 1.1  # file times: the record must come out newer than the mark
click 228 213  # "Galerie erstellen"
wait_for_gallery "$started"

check() { [[ $1 ]] || fail "$2"; }
index="$target/index.html"
[[ -f "$index" && -f "$target/index-2.html" && ! -e "$target/index-3.html" ]] || fail "7 pictures at 3 x 2 make two index pages"
grep -q '<html lang="de">' "$index" || fail "the pages are not German"
grep -q '<h1>Farben am See</h1>' "$index" || fail "no title heading"
(( $(grep -c '<img ' "$index") == 6 )) || fail "the first page does not show 6 thumbnails"
grep -q 'max-width: 332px;' "$target/style.css" || fail "the grid is not three columns of 100 pixels wide"
grep -q '<span class="caption">bild-blue</span>' "$index" || fail "no file-name captions"
grep -q -- '--back: #204060;' "$target/style.css" || fail "background colour missing: $(cat "$target/style.css")"
grep -q -- '--ink: #f0e0d0;' "$target/style.css" || fail "text colour missing"
grep -q '>Weiter</a>' "$target/pictures/bild-blue.html" || fail "no German navigation"
# Pictures and thumbnails are named by their page and a short digest of their content.
red_picture=$(echo "$target"/pictures/bild-red-????????.jpg)
# The thumbnail the index shows (its version for twice the density, 200 x 150, lies beside it).
red_thumbnail=$target/$(grep -ho 'src="thumbs/bild-red-[0-9a-f]*\.jpg' "$target"/index*.html | head -1 | cut -d'"' -f2)
red_thumbnail_2x=$target/$(grep -ho 'thumbs/bild-red-[0-9a-f]*\.jpg 2x' "$target"/index*.html | head -1 | cut -d' ' -f1)
[[ $(identify -format '%wx%h' "$red_picture") == 640x480 ]] || fail "pictures not 640 x 480"
[[ $(identify -format '%wx%h' "$red_thumbnail") == 100x75 ]] || fail "thumbnails not 100 x 75"
[[ $(identify -format '%wx%h' "$red_thumbnail_2x") == 200x150 ]] || fail "larger thumbnails not 200 x 150"
(( $(ls "$target/pictures"/*.jpg | wc -l) == 7 )) || fail "not 7 pictures"
red=$(convert "$red_picture" -format '%[fx:int(255*p{320,240}.r)]' info:)
(( red > 240 )) || fail "the red picture is not red ($red)"
shot=$(mktemp --suffix=.png)
import -window root "$shot"

click 58 12  # back to the first tab
click 129 61  # the English flag
click 389 12
started=$(mktemp)
sleep 1.1
click 228 213  # "Create gallery"
wait_for_gallery "$started"
grep -q '<html lang="en">' "$index" || fail "the pages are not English after the switch"
grep -q '>Next</a>' "$target/pictures/bild-blue.html" || fail "no English navigation"
grep -q 'Weiter' "$target/pictures/bild-blue.html" && fail "German words left on an English page"
(( $(ls "$target/pictures"/*.jpg | wc -l) == 7 )) || fail "not 7 pictures after the second run"
import -window root "$shot"

# The last run is held at the program's test gate after its first pictures, so that the close
# surely comes in the middle of it: the program ends at once and leaves nothing of that run.
second_target=$(mktemp -d)
click 58 12
click 308 329  # "Folder"
in_folder_dialog "$pictures"
click 389 12
click 325 171
in_folder_dialog "$second_target"
touch "$gates/gallery-picture"
click 228 213  # "Create gallery"
wait_for_file "$gates/gallery-picture.reached" || fail "the run never reached the gate"
[[ -n "$(find "$second_target" -name '.bildkranz-tmp-*' -print -quit)" ]] ||
    fail "the held run has written no temporary file"
[[ -e "$second_target/index.html" ]] && fail "the held run ended before the close"
closed=$(date +%s%N)
click_close_box "$window"
status=0
wait "$pid" || status=$?
took=$((($(date +%s%N) - closed) / 1000000))
[[ $status == 0 ]] || fail "ended with $status"
echo "closed during a run: the program ended after $took ms"
((took < 1500)) || fail "the program took $took ms to end after the close"
left=$(find "$second_target" -mindepth 1)
[[ -z "$left" ]] || fail "the stopped run left files: $(head -3 <<<"$left")"
rm -rf "$pictures" "$target" "$second_target" "$gates"
echo "gallery test passed"
