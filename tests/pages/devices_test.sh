#!/usr/bin/env bash
# The pages in a headless Chromium driven through its DevTools protocol (devices.mjs): on a phone
# (390 x 844), a desktop screen (1366 x 650) and a HiDPI screen (2x) the index pages never scroll
# sideways, keep their columns where they fit and show thumbnails at least 100 CSS pixels wide where
# they reflow; a picture page shows the whole picture and its navigation bar; the arrow keys and
# Escape lead to the next, the previous picture and the index page (the photo's description and the
# link to its original shown under the picture in the big gallery); the next picture is fetched
# ahead; the thumbnails below the first screen load lazily; and every page passes the validator.
# Usage: devices_test.sh <make_gallery> <page_probe>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

mkdir -p "$work/in-big" "$work/in-small" "$work/big" "$work/small" "$work/profile"
for i in $(seq -w 1 12); do
    convert -size 1600x1200 gradient:'#c04020-#2040c0' -rotate "$((10#$i * 7))" -gravity center -extent 1600x1200 \
        -set comment "Bild $i: Abendlicht über dem Wasser, vom Steg aus, kurz bevor der Regen kam" \
        "$work/in-big/a$i.jpg" &
done
convert -size 900x1200 gradient:'#20c040-#c02040' "$work/in-big/a13.jpg" &
convert -size 600x1600 gradient:'#2040c0-#c0c040' "$work/in-big/a14.jpg" &
for i in $(seq -w 1 20); do picture "$work/in-small/s$i.jpg" 400 300 "$(printf "%02x6040" $((10#$i * 10)))" & done
wait
make_gallery --size 1024x768 --thumb 160x120 --grid 4x3 --title "Sommer an der See" \
    --photo-date on --photo-description on --original-link on \
    --description $'Ein Wochenende im Juli,\nmit Freunden.' --folder "$work/in-big" "$work/big"
make_gallery --size 640x480 --thumb 80x60 --grid 4x4 --captions off --nav bottom --language en \
    --title "Small" --folder "$work/in-small" "$work/small"

while IFS= read -r -d '' page; do
    report=$(tidy_findings "$page") || fail "tidy finds fault with ${page#"$work/"}: $report"
done < <(find "$work/big" "$work/small" -name '*.html' -print0)

node "$here/devices.mjs" "$work/profile" "$work/big" "$work/small"
