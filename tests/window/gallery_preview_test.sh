#!/usr/bin/env bash
# The tab "Vorschau" in the real window: after a folder fills the list, the tab shows the gallery's
# thumbnails (pictures of solid colours, found by their colours on a screenshot); a new background
# colour shows on it when the tab is reached from the keyboard; the phone look reflows the grid into
# fewer columns; a click on a thumbnail opens its picture page and Escape goes back to the index;
# a picture page on screen whose picture leaves the list gives way to the index page. Each step waits for its state on
# screenshots, in a bounded loop. A screenshot of the tab is kept where BILDKRANZ_SHOT names.
# Usage: gallery_preview_test.sh <program> <data folder>
set -euo pipefail
program=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
start_virtual_display
pictures=$(mktemp -d)
# Named so that the list (and the gallery) has them in this order.
colours=(a-red:255,0,0 b-lime:0,255,0 c-blue:0,0,255 d-yellow:255,255,0 e-magenta:255,0,255)
for entry in "${colours[@]}"; do
    convert -size 800x600 "xc:rgb(${entry#*:})" -quality 95 "$pictures/${entry%%:*}.jpg"
done
enter_program_folder "$data"
export HOME=$TEST_USER_HOME
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
shots=$(mktemp -d)

start_program "$program"

click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.4; }
in_dialog() {  # title, text to type
    wait_for_window "$1" >/dev/null || fail "the dialog \"$1\" did not open"
    xdotool key ctrl+a
    xdotool type --delay 10 "$2"
    xdotool key Return
    wait_for_no_window "$1" || fail "the dialog \"$1\" stayed open"
}
in_colour_dialog() {  # #rrggbb
    local dialog dx dy
    dialog=$(wait_for_window "Farbauswahl") || fail "the colour dialog did not open"
    read -r dx dy _ < <(client_geometry "$dialog")
    xdotool mousemove $((dx + 406)) $((dy + 347)) click 1  # its HTML field
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    xdotool key Return
    wait_for_no_window "Farbauswahl" || fail "the colour dialog stayed open"
}
colour_of() { local entry; for entry in "${colours[@]}"; do [[ ${entry%%:*} == "$1" ]] && echo "${entry#*:}"; done; }
shot() { import -window "$window" "$shots/now.png"; }
# The box (width height x y, in the window's client area) of the pixels near that colour on the
# last screenshot, and how many of them there are.
box_of() {  # r,g,b
    convert "$shots/now.png" -fuzz 12% -fill black +opaque "rgb($1)" -trim -format '%w %h %X %Y\n' info: 2>/dev/null |
        sed 's/+//g'
}
pixels_of() {  # r,g,b
    convert "$shots/now.png" -fuzz 12% -fill black +opaque "rgb($1)" -fill white -opaque "rgb($1)" -colorspace Gray \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Takes screenshots until the condition (a command) holds, for at most 300 of them.
wait_until() {  # what, command...
    local what=$1 tries
    shift
    for tries in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for this: $what"
        shot
        "$@" && return 0
        sleep 0.1
    done
    cp "$shots/now.png" "${BILDKRANZ_SHOT:-$shots/failed.png}"
    fail "$what"
}
# Each of the colours shows as a thumbnail: a box of that colour between 60 and 200 pixels wide.
thumbnails_shown() {
    local entry width
    for entry in "${colours[@]}"; do
        read -r width _ < <(box_of "${entry#*:}")
        [[ -n ${width:-} ]] && ((width >= 60 && width <= 200)) || return 1
    done
}
top_of() { local b; b=($(box_of "$(colour_of "$1")")); echo "${b[3]:--1}"; }
left_of() { local b; b=($(box_of "$(colour_of "$1")")); echo "${b[2]:--1}"; }
one_row() { [[ $(top_of a-red) == "$(top_of d-yellow)" && $(top_of a-red) -ge 0 ]]; }
two_columns() {
    thumbnails_shown && [[ $(left_of a-red) == "$(left_of c-blue)" && $(top_of a-red) == "$(top_of b-lime)" ]] &&
        (($(top_of c-blue) > $(top_of a-red)))
}
# The tab "Vorschau" is up: its container's skin colour where the first tab has none (between its
# two upper containers).
tab_shown() { [[ $(convert "$shots/now.png" -format '%[pixel:p{398,40}]' info:) == "srgb(112,166,248)" ]]; }
# Brings the tab up. A click that the window did not take (it came while a dialog was going away)
# is made once more; that the tab came up is the toolkit's part, what it then shows the program's.
show_preview_tab() {
    local tries
    click 195 12
    for tries in $(seq 20); do
        shot
        tab_shown && return 0
        sleep 0.1
    done
    echo "the tab did not come up on the first click; clicking again"
    click 195 12
    wait_until "the tab Vorschau did not come up" tab_shown
}
# Brings the tab up from the keyboard: from the first tab, Ctrl+Tab twice. Made once more from the
# first tab when the keys came while a dialog was going away.
show_preview_tab_by_keys() {
    local round tries
    for round in 1 2; do
        click 58 12
        xdotool key ctrl+Tab ctrl+Tab
        for tries in $(seq 20); do
            shot
            tab_shown && return 0
            sleep 0.1
        done
        echo "the tab did not come up from the keyboard; once more from the first tab"
    done
    fail "the tab Vorschau did not come up with Ctrl+Tab"
}
background_shown() { (($(pixels_of 32,64,96) > 100000)); }
# The picture page of c-blue: a blue picture far larger than its thumbnail, none of the others.
picture_page_shown() {
    local width
    read -r width _ < <(box_of 0,0,255)
    ((${width:-0} > 300)) && (($(pixels_of 255,0,0) < 50))
}

click 308 329  # "Verzeichnis"
in_dialog "Verzeichnis" "$pictures"
show_preview_tab
wait_until "the preview did not show the five thumbnails" thumbnails_shown
one_row || fail "the five thumbnails are not in one row on the desktop look"
cp "$shots/now.png" "${BILDKRANZ_SHOT:-$shots/preview.png}"

click 58 12    # back to the first tab: the background colour
click 610 532
in_colour_dialog "#204060"
show_preview_tab_by_keys  # the preview follows a change of tab from the keyboard too
wait_until "the new background colour did not show" background_shown
thumbnails_shown || fail "the thumbnails went with the colour change"

click 170 48   # the phone look
wait_until "the phone look did not reflow the grid into two columns" two_columns
(($(left_of a-red) > 150)) || fail "the phone's page is not centred"

click 29 48    # back to the desktop look: one row again
wait_until "the desktop look did not come back" one_row
read -r width height left top < <(box_of 0,0,255)
click $((left + width / 2)) $((top + height / 2))
wait_until "a click on the blue thumbnail did not open its picture page" picture_page_shown
xdotool key Escape
wait_until "Escape did not go back to the index page" thumbnails_shown

# The picture page on screen loses its picture: the preview shows the index page without it.
click $((left + width / 2)) $((top + height / 2))
wait_until "a second click on the blue thumbnail did not open its picture page" picture_page_shown
click 58 12
click 60 $((106 + 16 * 2))  # the row of c-blue
xdotool key Delete
show_preview_tab
index_without_blue() {
    local entry width
    for entry in a-red:255,0,0 b-lime:0,255,0 d-yellow:255,255,0; do
        read -r width _ < <(box_of "${entry#*:}")
        [[ -n ${width:-} ]] && ((width >= 60 && width <= 200)) || return 1
    done
    (($(pixels_of 0,0,255) < 50))
}
wait_until "the preview did not go to the index page when the picture on screen left the list" index_without_blue

click_close_box "$window"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "ended with $status"
written=$(find "$HOME" -type f ! -path "$HOME/.cache/fontconfig/*" ! -path "$HOME/.cache/bildkranz/*")
[[ -z "$written" ]] || fail "the preview wrote under the home folder: $written"
echo "gallery preview test passed"
