#!/usr/bin/env bash
# The picture list edited in the real window: a folder fills it, Delete removes the selected row,
# Alt+Down moves a row down, Ctrl+Z takes the move back, files dragged from a second program's
# window (as from a file manager) go in where they are dropped, the file that is no picture counted
# in a message, and a row dragged inside the list moves there. After each step the gallery made with "Galerie erstellen" follows the list's order.
# A screenshot of the window with the message is kept where BILDKRANZ_SHOT names, if it is set.
# Usage: list_edit_test.sh <program> <data folder>
set -euo pipefail
program=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
drag_source=$(dirname "$program")/tests/drag_source
[[ -x $drag_source ]] || { echo "FAIL: no $drag_source" >&2; exit 1; }
source "$here/display.sh"
start_virtual_display
pictures=$(mktemp -d)
for picture in a-red b-green c-blue d-yellow; do
    convert -size 64x48 "xc:${picture#*-}" "$pictures/$picture.jpg"
done
elsewhere=$(mktemp -d)
convert -size 64x48 xc:purple "$elsewhere/e-purple.jpg"
echo "no picture" >"$elsewhere/notes.txt"
target=$(mktemp -d)
enter_program_folder "$data"

start_program "$program"

click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.4; }
# The rows of the list on the first tab: 16 pixels high, the first one's middle at 106.
row_y() { echo $((106 + 16 * $1)); }
click_row() { click 60 "$(row_y "$1")"; }
in_folder_dialog() {  # path
    wait_for_window "Verzeichnis" >/dev/null || fail "the folder dialog did not open"
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    xdotool key Return
    wait_for_no_window "Verzeichnis" || fail "the folder dialog stayed open"
}
record="$target/.bildkranz-gallery"
# Makes the gallery and waits until its record is that of a finished run other than the last one;
# prints the gallery's pictures in the order of its index page.
make_gallery() {
    local before tries
    before=$(cat "$record" 2>/dev/null || true)
    click 389 12   # the tab "Gallery-Erstellen"
    click 228 213  # "Galerie erstellen"
    for tries in $(seq 600); do
        if [[ -f $record ]] && grep -q '^state	complete$' "$record" && [[ "$(cat "$record")" != "$before" ]]; then
            click 58 12  # back to the first tab
            grep -o 'href="pictures/[^"]*\.html"' "$target/index.html" | sed -e 's|.*pictures/||' -e 's|\.html"||' |
                tr '\n' ' ' | sed 's/ $//'
            return 0
        fi
        sleep 0.1
    done
    fail "no new gallery after 60 s"
}
expect_order() {  # what the gallery shows, in order
    local order
    order=$(make_gallery)
    [[ $order == "$1" ]] || fail "the gallery shows '$order', not '$1'"
    echo "gallery: $order"
}

click 308 329  # "Verzeichnis"
in_folder_dialog "$pictures"
click 389 12
click 325 171  # "..."
in_folder_dialog "$target"
click 58 12
expect_order "a-red b-green c-blue d-yellow"

click_row 1
xdotool key Delete
expect_order "a-red c-blue d-yellow"

click_row 0
xdotool key alt+Down
expect_order "c-blue a-red d-yellow"

click_row 0
xdotool key ctrl+z
expect_order "a-red c-blue d-yellow"

# Whether the list draws the line that marks where a drop goes between the client rows given: two
# or more near-black pixels in the empty column "Breite", where nothing else is that dark.
drop_line_shown() {  # from-y to-y
    local dark
    dark=$(import -window root -crop "1x$(($2 - $1))+$((x + 280))+$((y + $1))" +repage -depth 8 txt:- |
        grep -c '#[0-3][0-9A-F][0-3][0-9A-F][0-3][0-9A-F]' || true)
    ((dark >= 2))
}
# A drag with the left button from a screen point to another, moved in steps as a hand moves it;
# there the pointer stirs by a pixel until the list shows where the drop goes (whatever motions a
# busy program took together), and is let go.
drag() {  # from-x from-y to-x to-y line-from-y line-to-y
    local step tries
    drop_line_shown "$5" "$6" && fail "a drop line shows before the drag"
    xdotool mousemove "$1" "$2"
    xdotool mousedown 1
    for step in $(seq 1 20); do
        xdotool mousemove $(($1 + ($3 - $1) * step / 20)) $(($2 + ($4 - $2) * step / 20))
        sleep 0.05
    done
    for tries in $(seq 200); do
        drop_line_shown "$5" "$6" && break
        xdotool mousemove $(($3 + tries % 2)) "$4"
    done
    drop_line_shown "$5" "$6" || fail "the list never showed where the drop goes"
    xdotool mouseup 1
}

# The drag from the second window, let go in the upper half of the list's second row, so the files
# go in between the first two rows.
result=$(mktemp -u)
"$drag_source" "$result" "$elsewhere/e-purple.jpg" "$elsewhere/notes.txt" &
source_pid=$!
source_window=$(wait_for_window "drag-source") || fail "no drag source window"
read -r sx sy sw sh < <(client_geometry "$source_window")
drag $((sx + sw / 2)) $((sy + sh / 2)) $((x + 60)) $((y + $(row_y 1) - 4)) $(($(row_y 0) + 2)) $(($(row_y 1) + 4))
wait_for_file "$result" || fail "the drag never ended"
[[ $(cat "$result") == copy ]] || fail "the drop was taken as '$(cat "$result")', not as a copy"
[[ -f "$elsewhere/e-purple.jpg" && -f "$elsewhere/notes.txt" ]] || fail "the dragged files are gone"
message=$(wait_for_window "Bilderliste") || fail "no message about the file left out"
sleep 0.5
shot=${BILDKRANZ_SHOT:-$(mktemp --suffix=.png)}
import -window root "$shot"
xdotool windowactivate --sync "$message" key Return
wait_for_no_window "Bilderliste" || fail "the message stayed open"
kill "$source_pid" 2>/dev/null || true
expect_order "a-red e-purple c-blue d-yellow"

# The first row dragged to the lower half of the last one goes to the end.
drag $((x + 60)) $((y + $(row_y 0))) $((x + 60)) $((y + $(row_y 3) + 4)) $(($(row_y 3) + 2)) $(($(row_y 4) - 2))
expect_order "e-purple c-blue d-yellow a-red"

click_close_box "$window"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "ended with $status"
rm -rf "$pictures" "$elsewhere" "$target" "$result"
echo "list edit test passed"
