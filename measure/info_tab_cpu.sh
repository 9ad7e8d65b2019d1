#!/usr/bin/env bash
# CPU time of the program and of the X server while the "Info!" tab shows the scrolling credits and
# nothing else happens. Usage: measure/info_tab_cpu.sh [seconds] [--floor] (default 20 s), after a
# build in build/. With --floor it then measures, the same way, the floor of that work: a bare X
# client that only wakes fifty times a second and moves one child window (measure/x_move_floor.c).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
floor=${2:-}
source "$root/tests/window/display.sh"
start_virtual_display
enter_program_folder "$root/data"
"$root/build/bildkranz" 2>/dev/null &
pid=$!
window=$(wait_for_window "Bildkranz 2005 Ver.0.3")
sleep 1
read -r x y w h < <(client_geometry "$window")
xdotool mousemove $((x + 606)) $((y + 12)) click 1  # the "Info!" tab
sleep 1
xdotool mousemove $((x + 5)) $((y + 640))  # the cursor out of the way, inside the window
sleep 1
cpu_ns() { awk '{s += $1} END {print s}' /proc/"$1"/task/*/schedstat; }
program_start=$(cpu_ns "$pid")
server_start=$(cpu_ns "$XVFB_PID")
sleep "$seconds"
program_ns=$(($(cpu_ns "$pid") - program_start))
server_ns=$(($(cpu_ns "$XVFB_PID") - server_start))
awk -v p="$program_ns" -v x="$server_ns" -v s="$seconds" 'BEGIN {
    printf "over %d s on the Info! tab: program %.0f ms (%.2f %% of a core), X server %.0f ms (%.2f %%), together %.2f %%\n",
        s, p / 1e6, p / 1e7 / s, x / 1e6, x / 1e7 / s, (p + x) / 1e7 / s }'
click_close_box "$window"
wait "$pid"

if [[ "$floor" == --floor ]]; then
    "$root/build/measure/x_move_floor" $((seconds + 2)) &
    floor_pid=$!
    sleep 1
    client_start=$(cpu_ns "$floor_pid")
    server_start=$(cpu_ns "$XVFB_PID")
    sleep "$seconds"
    client_ns=$(($(cpu_ns "$floor_pid") - client_start))
    server_ns=$(($(cpu_ns "$XVFB_PID") - server_start))
    awk -v p="$client_ns" -v x="$server_ns" -v s="$seconds" 'BEGIN {
        printf "floor over %d s, a bare client moving one window 50 times a second: client %.0f ms (%.2f %%), X server %.0f ms (%.2f %%), together %.2f %%\n",
            s, p / 1e6, p / 1e7 / s, x / 1e6, x / 1e7 / s, (p + x) / 1e7 / s }'
    wait "$floor_pid"
fi
