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
# CPU of the process and of the X server over the next $seconds: measure_cpu PID WHAT CLIENT-NAME
measure_cpu() {
    local client_start server_start client_ns server_ns
    client_start=$(cpu_ns "$1")
    server_start=$(cpu_ns "$XVFB_PID")
    sleep "$seconds"
    client_ns=$(($(cpu_ns "$1") - client_start))
    server_ns=$(($(cpu_ns "$XVFB_PID") - server_start))
    awk -v p="$client_ns" -v x="$server_ns" -v s="$seconds" -v what="$2" -v name="$3" 'BEGIN {
        printf "%s over %d s: %s %.0f ms (%.2f %% of a core), X server %.0f ms (%.2f %%), together %.2f %%\n",
            what, s, name, p / 1e6, p / 1e7 / s, x / 1e6, x / 1e7 / s, (p + x) / 1e7 / s }'
}
measure_cpu "$pid" "the Info! tab" program
click_close_box "$window"
wait "$pid"

if [[ "$floor" == --floor ]]; then
    "$root/build/measure/x_move_floor" $((seconds + 2)) &
    floor_pid=$!
    sleep 1
    measure_cpu "$floor_pid" "the floor, a bare client moving one window 50 times a second," client
    wait "$floor_pid"
fi
