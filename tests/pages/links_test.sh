#!/usr/bin/env bash
# Every page of a gallery made of awkwardly named pictures (spaces, '#', '%', '&', quotes, '<>', '?',
# a leading dot, non-ASCII, a 200-character name, the same name in two folders, a bitmap and a PNG)
# links only to files that are there, and passes the HTML validator without a warning.
# Usage: links_test.sh <make_gallery> <page_probe>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

mkdir -p "$work/one" "$work/two" "$work/gallery"
long=$(printf 'L%.0s' {1..200})
for name in 'a b#c%' 'ä ö' "x&y'z" '.hidden' '<tag>' 'q"uote' 'what?' "$long" IMG_0001; do
    picture "$work/one/$name.jpg" 120 90 40a040
done
picture "$work/two/IMG_0001.jpg" 90 120 4040a0
picture "BMP3:$work/one/bitmap.bmp" 64 48 a04040
picture "$work/one/png.png" 64 48 a0a040
make_gallery --grid 3x2 --title 'Title "<&>' --description $'two\nlines & <b>' --language en \
    --folder "$work/one" --folder "$work/two" "$work/gallery"

links=$("$probe" links "$work/gallery") || fail "broken links: $links"
(($(awk '$1 == "pages" {print $2}' <<<"$links") >= 14)) || fail "fewer pages than expected: $links"

pages=0
while IFS= read -r -d '' page; do
    pages=$((pages + 1))
    report=$(tidy_findings "$page") || fail "tidy finds fault with ${page#"$work/"}: $report"
done < <(find "$work/gallery" -name '*.html' -print0)
((pages >= 14)) || fail "only $pages pages"

# The checker itself: a missing thumbnail and a page cut short are found.
cp -r "$work/gallery" "$work/damaged"
rm "$work"/damaged/thumbs/IMG_0001-????????.jpg
if "$probe" links "$work/damaged" >"$work/damaged.txt"; then
    fail "the link checker missed a missing thumbnail"
fi
grep -q 'thumbs/IMG_0001-[0-9a-f]\{8\}.jpg.*no such file' "$work/damaged.txt" || fail "unexpected report: $(cat "$work/damaged.txt")"
head -c 600 "$work/gallery/index.html" >"$work/cut.html"
if tidy_findings "$work/cut.html" >/dev/null; then
    fail "tidy passed a page cut short"
fi
echo "links and HTML: ok ($pages pages)"
