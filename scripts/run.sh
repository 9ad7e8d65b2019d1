#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program in data/. Without a display, the program
# runs on a virtual one: a screenshot of its window is saved, then the window is closed by its close
# box.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build
program="$root/build/bildkranz"
cd "$root/data"

if [[ -n "${DISPLAY:-}" ]]; then
    exec "$program"
fi

source "$root/tests/window/display.sh"
start_virtual_display
"$program" &
pid=$!
window=$(wait_for_window "Bildkranz 2005 Ver.0.3")
sleep 1
screenshot="$root/build/screenshot.png"
import -window root "$screenshot"
click_close_box "$window"
status=0
wait "$pid" || status=$?
echo "The program ran on a virtual display; its window is in $screenshot (exit code $status)."
