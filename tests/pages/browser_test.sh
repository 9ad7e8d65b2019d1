#!/usr/bin/env bash
# The index pages as a headless browser shows them: the background colour that was asked for, a grid
# of columns x rows thumbnails (the rest on the next page), file names under the thumbnails or none,
# and the navigation above or below the grid.
# Usage: browser_test.sh <make_gallery> <page_probe>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

# Thumbnails all of one colour that neither page colour comes near, so the probe can find them.
thumbnail=e000e0
mkdir "$work/pictures"
for i in 1 2 3 4 5 6 7; do picture "$work/pictures/p$i.jpg" 200 150 "$thumbnail"; done
picture "$work/pictures/p8.jpg" 150 200 "$thumbnail"   # a portrait one, on the second page

# Checks the measures of one screenshot: expect FACTS KEY VALUE [KEY VALUE ...].
expect() {
    local facts=$1 label=$2
    shift 2
    while (($#)); do
        local seen
        seen=$(measure "$facts" "$1")
        [[ "$seen" == "$2" ]] || fail "$label: $1 is $seen, expected $2 (all measures: $(tr '\n' ' ' <<<"$facts"))"
        shift 2
    done
}

# Captions on, navigation on top, 3 x 2: page 1 holds six, page 2 the other two.
mkdir "$work/a"
make_gallery --thumb 80x60 --size 200x150 --grid 3x2 --captions on --nav top \
    --background 204060 --text ffff00 --title "Browser" --folder "$work/pictures" "$work/a"
screenshot "$work/a/index.html" "$work/a1.png" 800 700
a1=$("$probe" screenshot "$work/a1.png" "$thumbnail")
expect "$a1" "captions on, page 1" background 204060 corner_bottom_right 204060 thumbnails 6 columns 3 rows 2 \
    captioned 6
screenshot "$work/a/index-2.html" "$work/a2.png" 800 700
a2=$("$probe" screenshot "$work/a2.png" "$thumbnail")
expect "$a2" "captions on, page 2" background 204060 thumbnails 2 columns 2 rows 1 captioned 2

# Captions off, 4 x 2, other colours: once with the navigation below the grid, once above it.
mkdir "$work/below" "$work/above"
make_gallery --thumb 80x60 --size 200x150 --grid 4x2 --captions off --nav bottom \
    --background f0e0c0 --text 102030 --title "Browser" --folder "$work/pictures" "$work/below"
make_gallery --thumb 80x60 --size 200x150 --grid 4x2 --captions off --nav top \
    --background f0e0c0 --text 102030 --title "Browser" --folder "$work/pictures" "$work/above"
screenshot "$work/below/index.html" "$work/below.png" 800 700
screenshot "$work/above/index.html" "$work/above.png" 800 700
below=$("$probe" screenshot "$work/below.png" "$thumbnail")
above=$("$probe" screenshot "$work/above.png" "$thumbnail")
expect "$above" "captions off, navigation on top" background f0e0c0 corner_bottom_left f0e0c0 \
    thumbnails 8 columns 4 rows 2 captioned 0 ink_below 0
expect "$below" "navigation below" background f0e0c0 thumbnails 8 columns 4 rows 2
(($(measure "$below" ink_below) > 50)) || fail "navigation below: nothing drawn under the grid"
# The navigation on top pushes the grid down by its own height.
(($(measure "$above" grid_top) > $(measure "$below" grid_top) + 10)) ||
    fail "navigation on top: the grid starts at $(measure "$above" grid_top), without it at $(measure "$below" grid_top)"
echo "browser pages: ok"
