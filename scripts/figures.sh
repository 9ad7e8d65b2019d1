#!/usr/bin/env bash
# Start-up, memory and idle-CPU figures of the real program against a bare Qt window of the same
# size, both started the same way on a virtual X server with a window manager, in one run.
# Usage: scripts/figures.sh [runs]   (default 15 start-ups of each, interleaved)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build >/dev/null
build="$root/build"
source "$root/tests/window/display.sh"
start_virtual_display
enter_program_folder "$root/data"

pictures="$build/measure-pictures"
mkdir -p "$pictures"
big="$pictures/photo-48mp.jpg"
[[ -f "$big" ]] || convert -size 8000x6000 -seed 7 gradient:'rgb(30,90,160)-rgb(220,180,90)' \
    -attenuate 0.4 +noise Gaussian -quality 90 "$big"

title="Bildkranz 2005 Ver.0.3"
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
rss_kb() { awk '/VmRSS/ {print $2}' /proc/"$1"/status; }

program_times=() bare_times=() program_rss=() bare_rss=()
for i in $(seq "$runs"); do
    read -r ms pid < <("$build/measure/time_to_window" "$title" "$build/bildkranz" 2>/dev/null)
    program_times+=("$ms"); sleep 1; program_rss+=("$(rss_kb "$pid")"); kill "$pid"; wait "$pid" 2>/dev/null || true
    read -r ms pid < <("$build/measure/time_to_window" "Bare window" "$build/measure/bare_window" 2>/dev/null)
    bare_times+=("$ms"); sleep 1; bare_rss+=("$(rss_kb "$pid")"); kill "$pid"; wait "$pid" 2>/dev/null || true
done
program_start=$(printf '%s\n' "${program_times[@]}" | median)
bare_start=$(printf '%s\n' "${bare_times[@]}" | median)
program_idle=$(printf '%s\n' "${program_rss[@]}" | median)
bare_idle=$(printf '%s\n' "${bare_rss[@]}" | median)

# One session: list the picture folder, preview the 48-megapixel picture, switch to English and rest
# the cursor on the lit-up picture button while the credits scroll.
"$build/bildkranz" 2>/dev/null &
pid=$!
window=$(wait_for_window "$title")
sleep 1
read -r x y w h < <(client_geometry "$window")
xdotool mousemove $((x + 308)) $((y + 329)) click 1
wait_for_window "Verzeichnis" >/dev/null
xdotool type --delay 10 "$pictures"
xdotool key Return
sleep 1
xdotool mousemove $((x + 71)) $((y + 114)) click 1
sleep 3
after_preview=$(rss_kb "$pid")
xdotool mousemove $((x + 129)) $((y + 65)) click 1
sleep 0.5
xdotool mousemove $((x + 193)) $((y + 329))
sleep 1
idle_cpu_ms=$(cpu_milliseconds_over "$pid" 30)
click_close_box "$window"
wait "$pid"

awk -v ps="$program_start" -v bs="$bare_start" -v pi="$program_idle" -v bi="$bare_idle" \
    -v ap="$after_preview" -v cpu="$idle_cpu_ms" -v runs="$runs" 'BEGIN {
    printf "| figure | program | bare Qt window | ratio / note | goal |\n|---|---|---|---|---|\n"
    printf "| start-up to window shown (median of %d) | %.1f ms | %.1f ms | %.2f | <= 1.5 |\n", runs, ps, bs, ps / bs
    printf "| resident memory, idle | %.1f MB | %.1f MB | %.2f | <= 1.5 |\n", pi / 1024, bi / 1024, pi / bi
    printf "| resident memory after a 48-MP preview | %.1f MB | | %+.1f MB against idle | <= 10 MB |\n", ap / 1024, (ap - pi) / 1024
    printf "| CPU over 30 s, English, cursor on the lit-up button, credits scrolling | %d ms | | %.2f %% of one core | <= 1 %% |\n", cpu, cpu / 300
}'
