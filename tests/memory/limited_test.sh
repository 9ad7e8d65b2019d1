#!/usr/bin/env bash
# The gallery under an address-space limit (prlimit --as), with many workers, at original size, where
# every JPEG is copied losslessly and the copy holds all its coefficients at once: big pictures are
# all made, a few at a time; a picture whose copy cannot fit at all is left out as too large for the
# memory; a run that makes none of its pictures fails and writes nothing.
#
# Usage: limited_test.sh <make_gallery>
# Exits 77 (skipped) for a make_gallery built with AddressSanitizer, whose shadow memory needs far
# more address space than any such limit leaves.
set -euo pipefail
tool=$1
if ldd "$tool" | grep -q libasan; then
    echo "skipped: an AddressSanitizer build cannot run under a low address-space limit"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A black picture of width x height: its file is small, its coefficients take what any photo of that
# size takes.
flat() {  # file width height [cjpeg options]
    { printf 'P6\n%d %d\n255\n' "$2" "$3"; head -c $(($2 * $3 * 3)) /dev/zero; } | cjpeg -quality 90 "${@:4}" >"$1"
}
mkdir "$work/big" "$work/tiny-out"
flat "$work/tiny.jpg" 64 48
flat "$work/big/p01.jpg" 6000 4500  # about 80 MB of coefficients
for i in 2 3 4 5 6 7 8; do cp "$work/big/p01.jpg" "$work/big/p0$i.jpg"; done
flat "$work/huge.jpg" 16000 12000 -sample 2x1  # about 770 MB of coefficients (half-width chroma)

field() {  # name line: the value of name=VALUE in line
    sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"
}
# The address space the tool maps for a gallery of one tiny picture, with its threads: the limit
# leaves 300 MiB above that, room for two or three of the big pictures' copies at once but not for
# eight, and not for the huge one's alone.
baseline=$(field peak-address-space "$("$tool" --workers 1 --size original "$work/tiny-out" "$work/tiny.jpg" | grep '^memory')")
[[ -n $baseline ]] || fail "make_gallery printed no memory line"
limit=$((baseline + (300 << 20)))

output=""
status=0
run() {  # target, then pictures and options
    local target=$1
    shift
    mkdir -p "$target"
    status=0
    output=$(prlimit --as="$limit" "$tool" --workers 8 --size original "$target" "$@" 2>&1) || status=$?
}

run "$work/all" --folder "$work/big"
result=$(grep '^result' <<<"$output") || fail "no result line: $output"
memory=$(grep '^memory' <<<"$output")
echo "8 pictures of 6000 x 4500 under $((limit >> 20)) MiB: $result"
echo "  $memory"
[[ $status == 0 && $(field stop "$result") == none && $(field written "$result") == 8 &&
    $(field leftout "$result") == 0 ]] || fail "not every picture was made: $output"
[[ $(find "$work/all/pictures" -name 'p0*.jpg' | wc -l) == 8 ]] || fail "pictures missing in $work/all"
# The estimates the run admitted at once stayed within the budget it computed, or, where the budget
# (which follows the memory the system has free at the start) is below one picture's estimate, were
# that one picture's alone.
run "$work/one" "$work/big/p01.jpg"
single=$(field admitted "$(grep '^memory' <<<"$output")")
[[ -n $single ]] || fail "no memory line for one picture: $output"
budget=$(field budget "$memory")
(($(field admitted "$memory") <= (budget > single ? budget : single))) ||
    fail "admitted beyond the budget and beyond one picture's estimate ($single): $memory"

run "$work/mixed" --folder "$work/big" "$work/huge.jpg"
result=$(grep '^result' <<<"$output") || fail "no result line: $output"
echo "the same and one of 16000 x 12000: $result"
[[ $status == 0 && $(field written "$result") == 8 && $(field leftout "$result") == 1 ]] ||
    fail "the big ones were not all made or the huge one not left out: $output"
grep -qx "left-out $work/huge.jpg" <<<"$output" || fail "huge.jpg not named as left out: $output"
grep -q ", 1 Bild zu groß für den Speicher$" <<<"$output" || fail "the status does not say why: $output"

run "$work/none" "$work/huge.jpg"
result=$(grep '^result' <<<"$output") || fail "no result line: $output"
echo "the huge one alone: $result (exit $status)"
[[ $status == 1 && $(field stop "$result") == nothing-made && $(field written "$result") == 0 ]] ||
    fail "a run that made no picture passed for a success: $output"
grep -q "zu groß für den Speicher" <<<"$output" || fail "the status does not say why: $output"
[[ -z $(ls -A "$work/none") ]] || fail "a run that made nothing wrote: $(ls -A "$work/none")"
echo "PASS"
