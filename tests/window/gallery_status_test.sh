#!/usr/bin/env bash
# The gallery's status line and its buttons in the real window, read as assistive technology reads
# them (AT-SPI): a double-click on "Galerie erstellen" makes one gallery into a target typed as
# "~/web"; the status line names the folder and its tooltip the picture left out; "Galerie öffnen"
# hands index.html to the desktop (a stand-in xdg-open on PATH records the address); the English
# flag says the status line and its tooltip again in English; a target typed as the picture folder
# is noted before any run.
# Usage: gallery_status_test.sh <program> <data folder>
set -euo pipefail
program=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
# The accessibility bus hangs off a session bus of the test's own, which ends with the test.
if [[ -z ${BILDKRANZ_OWN_SESSION_BUS:-} ]]; then
    BILDKRANZ_OWN_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@" 2> >(grep -v '^dbus-daemon\[' >&2)
fi
source "$here/display.sh"
start_virtual_display
probe() { /usr/bin/python3 "$here/accessible_probe.py" "$@"; }
# A text as a regular expression that matches it literally.
literally() { /usr/bin/python3 -c 'import re, sys; print(re.escape(sys.argv[1]), end="")' "$1"; }

# 20 names of one picture, and one broken picture that the run leaves out. The run is held at the
# program's test gate until the second click of the double-click is seen to leave it going.
pictures=$(mktemp -d)
convert -size 800x600 gradient:red-blue -quality 90 "$pictures/b000.jpg"
for i in $(seq -w 1 19); do ln "$pictures/b000.jpg" "$pictures/b$i.jpg"; done
gates=$(mktemp -d)
export BILDKRANZ_TEST_GATES=$gates
printf '\xff\xd8\xff' >"$pictures/kaputt.jpg"
home=$(mktemp -d)
mkdir "$home/web"
stand_in=$(mktemp -d)
opened="$stand_in/opened"
cat >"$stand_in/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$*" >"$opened.part" && mv "$opened.part" "$opened"
SCRIPT
chmod +x "$stand_in/xdg-open"
enter_program_folder "$data"

probe wake
HOME=$home PATH="$stand_in:$PATH" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program "$program"

# Places in the client area, from the window's layout (tab page at 3, 25 inside the tab panel).
click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.4; }
type_target() {
    click 228 171  # field 25
    xdotool key ctrl+a BackSpace
    xdotool type --delay 10 "$1"
}
in_folder_dialog() {  # path
    wait_for_window "Verzeichnis" >/dev/null || fail "the folder dialog did not open"
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    xdotool key Return
    sleep 0.8
    xdotool search --onlyvisible --name "^Verzeichnis\$" >/dev/null && fail "the folder dialog stayed open"
    return 0
}
record="$home/web/.bildkranz-gallery"

click 308 329  # "Verzeichnis"
in_folder_dialog "$pictures"
click 389 12  # the tab "Gallery-Erstellen"
probe "push button" "Galerie öffnen" >/dev/null || fail "no button to open the gallery"
type_target "~/web"
touch "$gates/gallery-picture"
xdotool mousemove $((x + 228)) $((y + 213)) click --repeat 2 --delay 80 1  # "Galerie erstellen"
wait_for_file "$gates/gallery-picture.reached" || fail "the double-click started no run"
probe "push button" "Abbrechen" >/dev/null || fail "the second click of the double-click ended the run"
rm "$gates/gallery-picture"

folder=$(literally "$home/web")
probe label "20 Bilder, 2 Seiten in [0-9]+,[0-9] s, 1 Bild nicht lesbar; Galerie in „${folder}“" \
    "${folder}/index\.html\n\nNicht aufgenommen:\n$(literally "$pictures/kaputt.jpg"): beschädigt" ||
    fail "the double-click did not make the gallery into ~/web, or the status does not say so"
grep -q '^state	complete$' "$record" || fail "the record of the run is not complete"
(( $(ls "$home/web/pictures"/*.html | wc -l) == 20 )) || fail "not 20 picture pages"
shot=${BILDKRANZ_SHOT_FOLDER:-$(mktemp -d)}
import -window root "$shot/gallery-status-german.png"

click 388 213  # "Galerie öffnen"
for tries in $(seq 100); do
    [[ -f "$opened" ]] && break
    sleep 0.1
done
[[ -f "$opened" ]] || fail "the desktop was not asked to open the gallery"
[[ $(cat "$opened") == "file://$home/web/index.html" ]] || fail "the desktop was asked to open $(cat "$opened")"

click 58 12  # the first tab
click 129 61  # the English flag
click 389 12
probe label "20 pictures, 2 pages in [0-9]+\.[0-9] s, 1 picture could not be read; gallery in “${folder}”" \
    "${folder}/index\.html\n\nLeft out:\n$(literally "$pictures/kaputt.jpg"): damaged" ||
    fail "the status line and its tooltip stayed German after the switch"
probe "push button" "Open gallery" >/dev/null || fail "the open button stayed German"
import -window root "$shot/gallery-status-english.png"

type_target "$pictures"
probe label "The gallery writes into the pictures' own folder “$(literally "$pictures")”; the originals stay untouched\." ||
    fail "no note that the target is the picture folder"
import -window root "$shot/gallery-status-note.png"

click_close_box "$window"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "ended with $status"
[[ ! -e "$pictures/index.html" ]] || fail "a gallery was written without a press"
rm -rf "$pictures" "$home" "$stand_in" "$gates"
echo "gallery status test passed"
