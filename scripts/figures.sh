#!/usr/bin/env bash
# Start-up, memory and idle-CPU figures of the real program against a bare Qt window of the same
# size, and against the same window showing one line of text, all started the same way on a virtual
# X server with a window manager, in one run, in turn, pinned to one core.
# Usage: scripts/figures.sh [runs] [cpu]   (default 15 start-ups of each, on cpu 2)
#
# Start-up counts from the start of the process to the finished window: the drawing from which on
# the window shows only the pixels it rests with (measure/time_to_painted), and whether every frame
# drawn, the first among them, was already the finished window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
cpu=${2:-2}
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

# One start-up: prints "<ms to the finished window> <first frame was the finished one: 0|1> <rss KB>".
start_up() {  # title command...
    local line pid rss
    line=$(taskset -c "$cpu" "$build/measure/time_to_painted" "$@" 2>/dev/null)
    pid=${line##*pid=}
    sleep 1
    rss=$(rss_kb "$pid")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    line=${line#*finished=}
    local finished=${line%% *}
    line=${line#*first_is_last=}
    echo "$finished ${line%% *} $rss"
}

program_times=() bare_times=() text_times=() program_rss=() bare_rss=() text_rss=() program_first=0
ratios=() text_ratios=()
# The three start in turn, and which of them starts first turns from round to round: a start right
# after another one is slower by a millisecond or two (caches, the X server and the window manager
# still busy with the window before), and no one of the three is to take that every time.
start_program() {
    read -r ms first rss < <(start_up "$title" "$build/bildkranz")
    program_times+=("$ms") program_rss+=("$rss") program_first=$((program_first + first))
}
start_bare() {
    read -r bare_ms _ rss < <(start_up "Bare window" "$build/measure/bare_window")
    bare_times+=("$bare_ms") bare_rss+=("$rss")
}
start_text() {
    read -r text_ms _ rss < <(start_up "Bare window" "$build/measure/bare_window" --text)
    text_times+=("$text_ms") text_rss+=("$rss")
}
starts=(start_program start_bare start_text)
for i in $(seq "$runs"); do
    for turn in 0 1 2; do
        "${starts[$(((i + turn) % 3))]}"
    done
    ratios+=("$(awk -v a="$ms" -v b="$bare_ms" 'BEGIN {print a / b}')")
    text_ratios+=("$(awk -v a="$ms" -v b="$text_ms" 'BEGIN {print a / b}')")
done
program_start=$(printf '%s\n' "${program_times[@]}" | median)
bare_start=$(printf '%s\n' "${bare_times[@]}" | median)
text_start=$(printf '%s\n' "${text_times[@]}" | median)
pair_ratio=$(printf '%s\n' "${ratios[@]}" | median)
text_pair_ratio=$(printf '%s\n' "${text_ratios[@]}" | median)
program_idle=$(printf '%s\n' "${program_rss[@]}" | median)
bare_idle=$(printf '%s\n' "${bare_rss[@]}" | median)
text_idle=$(printf '%s\n' "${text_rss[@]}" | median)

# One session: list the picture folder, preview the 48-megapixel picture, switch to English and rest
# the cursor on the lit-up picture button (the credits, on another tab, rest).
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

awk -v ps="$program_start" -v bs="$bare_start" -v ts="$text_start" -v pr="$pair_ratio" -v tr="$text_pair_ratio" \
    -v first="$program_first" -v pi="$program_idle" -v bi="$bare_idle" -v ti="$text_idle" \
    -v ap="$after_preview" -v cpu="$idle_cpu_ms" -v runs="$runs" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
    printf "| figure | program | bare Qt window | ratio | the same with one line of text | ratio | goal |\n|---|---|---|---|---|---|---|\n"
    printf "| start-up to the finished window (median of %d, pinned; ratio: median of the pairs) | %.1f ms | %.1f ms | %.2f | %.1f ms | %.2f | <= 1.2 x the bare window |\n", runs, ps, bs, pr, ts, tr
    printf "| first frame drawn is the finished window | %d of %d | | | | | every start |\n", first, runs
    printf "| resident memory, idle | %.1f MB | %.1f MB | %.2f | %.1f MB | %.2f | <= 1.25 x the bare window |\n", pi / 1024, bi / 1024, pi / bi, ti / 1024, pi / ti
    printf "| resident memory after a 48-MP preview | %.1f MB | | %+.1f MB against idle | | | <= 10 MB |\n", ap / 1024, (ap - pi) / 1024
    printf "| CPU over 30 s, English, cursor on the lit-up button (the credits, not on screen, rest) | %d ms | | %.2f %% of one core | | | <= 1 %% |\n", cpu, cpu / 300
    printf "\nload average at the end: %s\n", load
}'
