#!/usr/bin/env bash
# Builds of the engine against each other: engines_in_turn.sh [--build FOLDER] ROUNDS NAME=MAKE_GALLERY...
#
# Runs each named make_gallery in turn, round after round, on the benchmark's 200 pictures of 12 MP
# (`gallery_benchmark.sh pictures` makes them) into a fresh folder each time, with all cores, and
# prints each run's wall time and processor time (user + system), then the medians and, against the
# first engine named, the median of the rounds' ratios. Running the engines in turn lets them share
# whatever load the machine has; the load average is printed with each round. An engine of another
# commit is built into a folder of its own, e.g.
#   git worktree add /tmp/before COMMIT && scripts/build.sh ... (or: git archive COMMIT | tar -x -C DIR)
#   bench/engines_in_turn.sh 7 before=/tmp/before/build/make_gallery now=build/make_gallery
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
if [[ ${1:-} == --build ]]; then
    build=$(cd "$2" && pwd)
    shift 2
fi
if (($# < 2)); then
    echo "usage: engines_in_turn.sh [--build FOLDER] ROUNDS NAME=MAKE_GALLERY..." >&2
    exit 2
fi
rounds=$1
shift
pictures="$build/bench/gallery/pictures-12mp"
[[ -d "$pictures" ]] || { echo "$pictures is missing: run bench/gallery_benchmark.sh pictures" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$pictures"/* >/dev/null  # in the page cache for every run alike

names=()
declare -A tools walls cpus
for pair in "$@"; do
    name=${pair%%=*}
    names+=("$name")
    tools[$name]=${pair#*=}
done

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

for ((round = 1; round <= rounds; ++round)); do
    line="round $round:"
    for name in "${names[@]}"; do
        mkdir "$work/out"
        /usr/bin/time -f '%e %U %S' -o "$work/time" "${tools[$name]}" --quiet --size 1024x768 --thumb 160x120 \
            --grid 4x4 --folder "$pictures" "$work/out" >/dev/null
        read -r wall user system <"$work/time"
        cpu=$(echo "$user + $system" | bc)
        walls[$name]+="$wall "
        cpus[$name]+="$cpu "
        line+=" $name $wall s ($cpu s processor)"
        rm -rf "$work/out"
    done
    echo "$line; load average $(cut -d' ' -f1 /proc/loadavg)"
done

first=${names[0]}
for name in "${names[@]}"; do
    read -ra wall <<<"${walls[$name]}"
    read -ra cpu <<<"${cpus[$name]}"
    read -ra firstWall <<<"${walls[$first]}"
    ratios=()
    for ((i = 0; i < ${#wall[@]}; ++i)); do ratios+=("$(echo "scale=4; ${wall[i]} / ${firstWall[i]}" | bc)"); done
    printf '%-10s median wall %s s, processor %s s; against %s: median of the rounds %.2f\n' "$name" \
        "$(median "${wall[@]}")" "$(median "${cpu[@]}")" "$first" "$(median "${ratios[@]}")"
done
