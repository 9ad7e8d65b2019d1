#!/usr/bin/env bash
# CPU time of the program and of the X server while the "Info!" tab shows the scrolling credits and
# nothing else happens, against its floor: a bare X client that only wakes fifty times a second and
# moves one child window (measure/x_move_floor.c). Also the program resting on its first tab, where
# nothing moves. All on one X server, in alternating rounds, so that the load of the machine falls
# on both alike. Usage: measure/info_tab_cpu.sh [seconds] [rounds] (default 10 s, 5 rounds), after a
# build in build/ (BILDKRANZ_BUILD names another build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
rounds=${2:-5}
build=${BILDKRANZ_BUILD:-$root/build}
program=$build/bildkranz
source "$root/tests/window/display.sh"
start_virtual_display
enter_program_folder "$root/data"

cpu_ns() { awk '{s += $1} END {print s}' /proc/"$1"/task/*/schedstat; }
wakeups() { awk '{s += $3} END {print s}' /proc/"$1"/task/*/schedstat; }
threads() { ls /proc/"$1"/task | sort; }
# CPU of a process and of the X server over the next $seconds, in ns: "client server wake-ups". The
# counts are the threads' own (to the nanosecond, where the process's total counts whole ticks): a
# thread that ends meanwhile takes its time with it, so such a measurement is said on stderr.
measure_cpu() {
    local client_start server_start wakes_start threads_start gone
    threads_start=$(threads "$1")
    client_start=$(cpu_ns "$1")
    server_start=$(cpu_ns "$XVFB_PID")
    wakes_start=$(wakeups "$1")
    sleep "$seconds"
    echo "$(($(cpu_ns "$1") - client_start)) $(($(cpu_ns "$XVFB_PID") - server_start)) $(($(wakeups "$1") - wakes_start))"
    gone=$(comm -23 <(echo "$threads_start") <(threads "$1") | wc -l)
    ((gone == 0)) || echo "note: $gone thread(s) of process $1 ended during the measurement; their time is missing" >&2
}

# One round: the program on "Info!", the program on its first tab, the floor. Prints
# "info-ns first-tab-ns floor-ns first-tab-wake-ups" (program + X server for the three).
round() {
    local c s n info first floor first_wakes floor_pid
    "$program" 2>/dev/null &
    pid=$!
    window=$(wait_for_window "Bildkranz 2005 Ver.0.3")
    sleep 1
    read -r x y w h < <(client_geometry "$window")
    xdotool mousemove $((x + 5)) $((y + 640))  # the cursor out of the way, inside the window
    sleep 1
    read -r c s n < <(measure_cpu "$pid")
    first=$((c + s)) first_wakes=$n
    xdotool mousemove $((x + 606)) $((y + 12)) click 1  # the "Info!" tab
    sleep 0.3
    xdotool mousemove $((x + 5)) $((y + 640))
    sleep 1
    read -r c s n < <(measure_cpu "$pid")
    info=$((c + s))
    click_close_box "$window"
    wait "$pid"
    pid=
    "$build/measure/x_move_floor" $((seconds + 2)) &
    floor_pid=$!
    sleep 1
    read -r c s n < <(measure_cpu "$floor_pid")
    floor=$((c + s))
    wait "$floor_pid"
    echo "$info $first $floor $first_wakes"
}

ratios=()
for r in $(seq "$rounds"); do
    read -r info first floor first_wakes < <(round)
    ratio=$(awk -v a="$info" -v b="$floor" 'BEGIN {printf "%.3f", a / b}')
    ratios+=("$ratio")
    awk -v i="$info" -v f="$floor" -v t="$first" -v w="$first_wakes" -v s="$seconds" -v r="$r" -v q="$ratio" 'BEGIN {
        printf "round %d over %d s (program + X server): Info! %.1f ms (%.2f %%), floor %.1f ms (%.2f %%), ratio %s; first tab %.1f ms, %d wake-ups of the program\n",
            r, s, i / 1e6, i / 1e7 / s, f / 1e6, f / 1e7 / s, q, t / 1e6, w }'
done
printf '%s\n' "${ratios[@]}" | sort -g | awk -v load="$(cut -d' ' -f1-3 /proc/loadavg)" '
    {a[NR] = $1} END {printf "Info! against the floor: min %s, median %s, max %s (load %s)\n", a[1],
        (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2, a[NR], load}'
