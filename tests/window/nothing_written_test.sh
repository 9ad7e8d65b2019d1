#!/usr/bin/env bash
# A whole session of the real program writes nothing: it lists a folder, previews every row,
# switches the language, picks colours and a target folder, and closes. Afterwards no file of the
# picture folder or the data folder has changed, and nothing was written under the user's home but
# the system's font cache.
# Usage: nothing_written_test.sh <program> <data folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"
export HOME=$(mktemp -d)
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
pictures=$(mktemp -d)
convert -size 640x480 xc:'rgb(200,30,40)' "$pictures/red.jpg"
convert -size 300x400 xc:'rgb(20,160,40)' "BMP3:$pictures/green.bmp"
convert -size 64x64 xc:blue "$pictures/blue.png"
mkdir "$pictures/folder.jpg"

snapshot() { find "$@" -printf '%p %s %T@ %m\n' | sort; find "$@" -type f -exec sha256sum {} + | sort; }
before=$(snapshot "$PROGRAM_FOLDER" "$pictures")

"$program" 2>/dev/null &
pid=$!
window=$(wait_for_window "Bildkranz 2005 Ver.0.3") || fail "no window"
sleep 1
read -r x y w h < <(client_geometry "$window")
click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.5; }

click 308 329                       # the folder button
wait_for_window "Verzeichnis" >/dev/null || fail "no folder dialog"
xdotool type --delay 10 "$pictures"
xdotool key Return
sleep 1
for row in 107 122 137 152; do click 71 "$row"; done
click 129 65                        # English
click 106 65                        # German
click 610 533                       # the first colour swatch
wait_for_window "Farbauswahl" >/dev/null || fail "no colour dialog"
xdotool key Return                  # the colour dialog's OK
sleep 0.5
click 610 552                       # the second swatch
wait_for_window "Farbauswahl" >/dev/null || fail "no colour dialog for the second swatch"
xdotool key Escape
sleep 0.5
click 390 13                        # the tab with the target folder
click 325 173                       # "..."
wait_for_window "Verzeichnis" >/dev/null || fail "no folder dialog for the target"
xdotool type --delay 10 "$pictures"
xdotool key Return
sleep 0.5
click_close_box "$window"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "ended with $status"

after=$(snapshot "$PROGRAM_FOLDER" "$pictures")
[[ "$before" == "$after" ]] || fail "files changed: $(diff <(echo "$before") <(echo "$after") | head -5)"
written=$(find "$HOME" -type f ! -path "$HOME/.cache/fontconfig/*")
[[ -z "$written" ]] || fail "written under the home folder: $written"
echo "nothing written test passed"
