#!/usr/bin/env bash
# The gallery tool's process is killed (SIGKILL) at 30 random moments of runs into one folder, the
# runs switching between three sets of sizes (one of them the pictures' own size, copied losslessly)
# and between all pictures and a part of them, so that each replaces files and removes some. After every kill: no file under a final name is partial (each JPEG
# decodes whole without a warning, each page passes the HTML validator, the style sheet is whole),
# and the record covers what is there (a complete record lists exactly the files there, a pending one
# at least all of them). Then 20 runs that change every picture's size are killed while they move
# their files into place: every page's <img> sizes match the files they point at. Then one run without a kill completes the gallery: it leaves no temporary
# file, its record is complete, and it is the same, file for file, as the same gallery made afresh.
# Usage: crash_test.sh <make_gallery> <page_probe> [seed]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
seed=${3:-$(date +%s)}
RANDOM=$seed
echo "seed $seed"

mkdir -p "$work/all" "$work/part" "$work/target" "$work/fresh"
for i in $(seq -w 1 40); do
    convert -size 640x480 gradient:'#c04020-#2040c0' -attenuate 2 +noise Gaussian "$work/all/c$i.jpg" &
done
wait
convert -size 400x300 gradient:'#20c040-#c02040' "BMP3:$work/all/bitmap.bmp"
convert -size 400x300 gradient:'#2040c0-#c0c040' "$work/all/png.png"
for i in $(seq -w 1 25); do ln "$work/all/c$i.jpg" "$work/part/c$i.jpg"; done
settings_a=(--workers 2 --size 320x240 --thumb 80x60 --grid 4x4 --title "Crash")
settings_b=(--workers 2 --size 300x200 --thumb 100x75 --grid 3x3 --title "Crash, again" --captions off)
settings_c=(--workers 2 --size original --thumb 80x60 --grid 5x2 --title "Crash, originals" --nav bottom)
record="$work/target/.bildkranz-gallery"

# The files under final names: all but the record and the temporary files.
final_files() {
    (cd "$work/target" && find . -type f ! -name .bildkranz-gallery ! -name '.bildkranz-tmp-*' -printf '%P\n' | sort)
}

# The "file" entries of the record, unescaped.
recorded_files() {
    awk -F'\t' '$1 == "file" {print $2}' "$record" | sed 's/\\t/\t/g; s/\\\\/\\/g' | sort
}

check_whole() {  # label
    local file
    while IFS= read -r file; do
        case $file in
            *.jpg) djpeg -outfile /dev/null "$work/target/$file" 2>/dev/null || fail "$1: $file does not decode whole" ;;
            *.html) tidy_findings "$work/target/$file" >/dev/null || fail "$1: $file is not a whole page" ;;
            *.css) [[ $(tail -c 2 "$work/target/$file" | tr -d '\n') == "}" ]] || fail "$1: $file is cut short" ;;
            *) fail "$1: an unexpected file $file" ;;
        esac
    done < <(final_files)
    if [[ ! -e "$record" ]]; then
        [[ -z "$(final_files)" ]] || fail "$1: files without a record: $(final_files | head -3)"
        return
    fi
    [[ $(head -n 1 "$record") == "bildkranz-gallery 1" ]] || fail "$1: the record is not whole"
    local state unlisted
    state=$(awk -F'\t' '$1 == "state" {print $2}' "$record")
    unlisted=$(comm -23 <(final_files) <(recorded_files))
    [[ -z "$unlisted" ]] || fail "$1: files not in the $state record: $(head -3 <<<"$unlisted")"
    case $state in
        complete) [[ "$(final_files)" == "$(recorded_files)" ]] ||
                      fail "$1: the complete record names missing files: $(comm -13 <(final_files) <(recorded_files) | head -3)" ;;
        pending) ;;
        *) fail "$1: the record's state is '$state'" ;;
    esac
}

# How long one whole run takes here (the shortest of three), to spread the kills over it.
span=1000000
for _ in 1 2 3; do
    rm -rf "$work/fresh"
    mkdir "$work/fresh"
    started=$(date +%s%N)
    "$tool" --quiet "${settings_a[@]}" --folder "$work/all" "$work/fresh" >/dev/null
    span=$(((took = ($(date +%s%N) - started) / 1000000) < span ? took : span))
done
rm -rf "$work/fresh"
mkdir "$work/fresh"
echo "one run takes $span ms"

killed=0
for round in $(seq 1 30); do
    case $((round % 3)) in
        0) settings=("${settings_a[@]}") ;;
        1) settings=("${settings_b[@]}") ;;
        2) settings=("${settings_c[@]}") ;;
    esac
    if ((round % 4 == 0)); then source_folder="$work/part"; else source_folder="$work/all"; fi
    delay=$((RANDOM % (span * 9 / 10 + 1)))
    "$tool" --quiet "${settings[@]}" --folder "$source_folder" "$work/target" >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '0.%03d' "$delay")"
    kill -9 "$pid" 2>/dev/null || true
    status=0
    wait "$pid" 2>/dev/null || status=$?
    ((status == 137)) && killed=$((killed + 1))
    check_whole "kill $round after $delay ms"
done
echo "$killed of 30 runs killed before they ended"
((killed >= 12)) || fail "only $killed runs were killed while running: the runs end too early"

# Late kills in runs that change every picture's size: each run is killed as soon as it has written
# its pending record (from then on it moves its files into place and removes the old ones), after
# 0 to 3 more looks at the record. At no moment may a page show a picture of other sizes than its
# <img> gives, or one that is not there: every page's sizes match the files it points at.
settings_d=(--workers 2 --size 256x192 --thumb 64x48 --grid 4x4 --title "Crash, late")
"$tool" --quiet "${settings_a[@]}" --folder "$work/all" "$work/target" >/dev/null 2>&1 ||
    fail "the run before the late kills did not complete"
stamp="$work/stamp"
late_killed=0
for round in $(seq 1 20); do
    if ((round % 2)); then settings=("${settings_d[@]}"); else settings=("${settings_a[@]}"); fi
    looks=$((RANDOM % 4))
    touch "$stamp"
    "$tool" --quiet "${settings[@]}" --folder "$work/all" "$work/target" >/dev/null 2>&1 &
    pid=$!
    # Shell built-ins only, so that each look is quick: the record newer than the stamp and pending.
    while kill -0 "$pid" 2>/dev/null; do
        if [[ "$record" -nt "$stamp" ]] && { read -r _ && read -r state_line; } <"$record" 2>/dev/null &&
            [[ $state_line == $'state\tpending' ]]; then
            ((looks-- > 0)) || break
        fi
    done
    kill -9 "$pid" 2>/dev/null || true
    status=0
    wait "$pid" 2>/dev/null || status=$?
    ((status == 137)) && late_killed=$((late_killed + 1))
    check_whole "late kill $round"
    report=$("$probe" sizes "$work/target") || fail "late kill $round: pages that do not match their pictures: $report"
done
echo "$late_killed of 20 runs killed while moving their files into place"
((late_killed >= 5)) || fail "only $late_killed runs were killed while moving their files into place"

# The run that completes the gallery, and the same gallery made afresh.
output=$("$tool" --quiet "${settings_a[@]}" --folder "$work/all" "$work/target" 2>&1) ||
    fail "the run after the kills did not complete: $output"
"$tool" --quiet "${settings_a[@]}" --folder "$work/all" "$work/fresh" >/dev/null
check_whole "after the completing run"
[[ $(awk -F'\t' '$1 == "state" {print $2}' "$record") == complete ]] || fail "the record is not complete"
leftovers=$(find "$work/target" -name '.bildkranz-tmp-*')
[[ -z "$leftovers" ]] || fail "temporary files left: $(head -3 <<<"$leftovers")"
differences=$(diff -r -x .bildkranz-gallery "$work/fresh" "$work/target" 2>&1) ||
    fail "the completed gallery differs from a fresh one: $(head -5 <<<"$differences")"
links=$("$probe" links "$work/target") || fail "broken links: $links"
echo "crash consistency: ok"
