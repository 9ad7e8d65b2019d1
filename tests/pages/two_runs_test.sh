#!/usr/bin/env bash
# Two processes of the gallery tool into one folder, five times each way. The second starts while
# the first is writing (its temporary files are there): without --wait it says at once that the
# folder is busy and touches nothing, and the first completes its gallery; with --wait it waits, and
# both complete, the second's gallery last. Every gallery after them is whole: no temporary file
# left, a complete record, every link and every picture's sizes right.
# Usage: two_runs_test.sh <make_gallery> <page_probe>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

mkdir -p "$work/A" "$work/B" "$work/target"
for i in $(seq -w 1 60); do
    convert -size 800x600 gradient:'#c04020-#2040c0' -attenuate 2 +noise Gaussian "$work/A/a$i.jpg" &
done
wait
for i in 1 2 3; do picture "$work/B/b$i.jpg" 300 200 20c040; done
record="$work/target/.bildkranz-gallery"

# Starts the first run and waits until it is writing: its temporary files are in the folder. A run
# that ended before it was seen writing is started again.
start_first() {
    local tries
    for tries in $(seq 1 20); do
        rm -rf "$work/target"/* "$record"
        "$tool" --workers 2 --folder "$work/A" "$work/target" >"$work/first.txt" 2>&1 &
        first=$!
        while kill -0 "$first" 2>/dev/null; do
            compgen -G "$work/target/*/.bildkranz-tmp-*" >/dev/null && return 0
        done
        wait "$first" || true
    done
    fail "the first run always ended before it was seen writing"
}

# The gallery is whole and shows the pictures of the folder named.
check_gallery() {  # label picture-prefix count
    [[ -z "$(find "$work/target" -name '.bildkranz-tmp-*')" ]] || fail "$1: temporary files left"
    [[ $(sed -n 2p "$record") == $'state\tcomplete' ]] || fail "$1: the record is not complete"
    local shown
    shown=$(grep -o "src=\"thumbs/$2[0-9]*-[0-9a-f]*\.jpg" "$work/target"/index*.html | wc -l)
    ((shown == $3)) || fail "$1: $shown of $3 pictures of $2 shown"
    "$probe" links "$work/target" >/dev/null || fail "$1: broken links"
    "$probe" sizes "$work/target" >/dev/null || fail "$1: pages that do not match their pictures"
}

for round in 1 2 3 4 5; do
    start_first
    status=0
    output=$("$tool" --workers 2 --folder "$work/B" "$work/target" 2>&1) || status=$?
    ((status == 1)) && grep -q '^result stop=busy ' <<<"$output" ||
        fail "round $round: the second run did not say the folder is busy: $output"
    grep -q 'wird gerade eine andere Galerie geschrieben' <<<"$output" || fail "round $round: no busy status: $output"
    wait "$first" || fail "round $round: the first run failed: $(cat "$work/first.txt")"
    check_gallery "round $round" a 60
done
echo "without --wait: the second run was busy five times"

for round in 1 2 3 4 5; do
    start_first
    output=$("$tool" --wait --workers 2 --folder "$work/B" "$work/target" 2>&1) ||
        fail "round $round: the waiting run failed: $output"
    wait "$first" || fail "round $round: the first run failed: $(cat "$work/first.txt")"
    check_gallery "round $round, waited" b 3
done
echo "with --wait: both runs completed five times, the second one's gallery last"
