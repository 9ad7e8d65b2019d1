#!/usr/bin/env bash
# The tab "Design" of the real program: the picture pages' options, off at start, with their labels
# in the skin's colours in German and, after the switch, in English; a press turns one on and leaves
# the others; the choice holds across the switch and reaches the gallery (the photo's description
# under the picture and a link to its original, no date, as chosen).
# Usage: design_tab_test.sh <program> <data folder>   (DESIGN_SHOTS=FOLDER keeps its screenshots there)
set -euo pipefail
# A folder asked for the shots is taken as given from where the test was started.
[[ -z ${DESIGN_SHOTS:-} ]] || DESIGN_SHOTS=$(realpath -m "$DESIGN_SHOTS")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"
pictures=$(mktemp -d)
target=$(mktemp -d)
shots=${DESIGN_SHOTS:-$(mktemp -d)}
convert -size 400x300 xc:orange -set comment "Kite over the dunes" -quality 90 "$pictures/kite.jpg"
start_program "$program"

click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.4; }
shoot() { import -window root "$shots/$1.png"; }
pixel_at() {  # SHOT X Y: "r,g,b" of the screenshot's pixel at that place of the client area
    convert "$shots/$1.png" -crop "1x1+$((x + $2))+$((y + $3))" -depth 8 txt:- | sed -n 2p |
        sed -e 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/'
}
# The width of the text drawn in a label's row: from its left edge, what is not skin background.
text_width() {  # SHOT X Y
    convert "$shots/$1.png" -crop "400x14+$((x + $2))+$((y + $3))" +repage -fill '#70a6f8' -fuzz 8% \
        -opaque '#70a6f8' -trim -format '%[fx:page.x+w]' info:
}
# Marks in the client area: the tab page starts at 3, 25; container 8 at 10, 10 in it, inside its
# one-pixel border; each mark's centre is 7, 7 into it.
marks=("41 93" "41 118" "41 143")
mark_dot() {  # SHOT INDEX: "on" when the mark's middle is dark (the chosen mark's dot), else "off"
    local mx my darkest
    read -r mx my <<<"${marks[$2]}"
    darkest=$(convert "$shots/$1.png" -crop "5x5+$((x + mx - 2))+$((y + my - 2))" +repage -colorspace Gray \
        -format '%[fx:int(255*minima)]' info:)
    if ((darkest < 60)); then echo on; elif ((darkest > 120)); then echo off; else echo "unclear ($darkest)"; fi
}
heading="34 56"
labels=("54 86" "54 111" "54 136")

wait_for_gallery() {
    local tries
    for tries in $(seq 300); do
        [[ -f "$target/.bildkranz-gallery" ]] && grep -q '^state	complete$' "$target/.bildkranz-gallery" && return 0
        sleep 0.1
    done
    fail "no gallery after 30 s"
}

click 120 12  # the tab "Design"
shoot german
for index in 0 1 2; do
    [[ $(mark_dot german $index) == off ]] || fail "option $index is not off at start: $(mark_dot german $index)"
done
[[ $(pixel_at german 30 50) == 112,166,248 ]] || fail "container 8 is not in the skin colour"
german_heading=$(text_width german $heading)
german_widths=()
for label in "${labels[@]}"; do german_widths+=("$(text_width german $label)"); done
((german_heading > 30)) || fail "no German heading drawn ($german_heading pixels)"
for width in "${german_widths[@]}"; do ((width > 60)) || fail "a German option label is $width pixels wide"; done

read -r mx my <<<"${marks[1]}"
click "$mx" "$my"  # the description
read -r mx my <<<"${marks[2]}"
click "$mx" "$my"  # the original
shoot chosen
[[ $(mark_dot chosen 0) == off ]] || fail "the date was turned on by another mark"
[[ $(mark_dot chosen 1) == on ]] || fail "the description's mark shows $(mark_dot chosen 1)"
[[ $(mark_dot chosen 2) == on ]] || fail "the original's mark shows $(mark_dot chosen 2)"

click 58 12   # back to the first tab
click 129 61  # the English flag
click 120 12
shoot english
english_heading=$(text_width english $heading)
((english_heading > german_heading + 10)) ||
    fail "the heading did not become English ($german_heading pixels in German, $english_heading now)"
for index in 0 1 2; do
    width=$(text_width english ${labels[$index]})
    ((width > 60 && width != german_widths[index])) ||
        fail "option label $index did not change with the language ($width pixels, German ${german_widths[$index]})"
done
[[ $(mark_dot english 1) == on && $(mark_dot english 2) == on && $(mark_dot english 0) == off ]] ||
    fail "the options changed with the language"

click 58 12
click 308 329  # "Directory"
wait_for_window "Verzeichnis" >/dev/null || fail "the folder dialog did not open"
xdotool key ctrl+a
xdotool type --delay 10 "$pictures"
xdotool key Return
sleep 0.8
click 389 12   # the tab "Gallery-Erstellen"
click 325 171  # "..."
wait_for_window "Verzeichnis" >/dev/null || fail "the folder dialog did not open"
xdotool key ctrl+a
xdotool type --delay 10 "$target"
xdotool key Return
sleep 0.8
click 228 213  # "Create gallery"
wait_for_gallery
page="$target/pictures/kite.html"
[[ -f "$page" ]] || fail "no picture page"
grep -q '<span class="about">Kite over the dunes</span>' "$page" || fail "the description is not on the page"
grep -q '<time' "$page" && fail "a date on the page, which was not asked for"
original=$(sed -n 's/.*<a class="original" href="\([^"]*\)" download>Download original<\/a>.*/\1/p' "$page")
[[ -n "$original" && -f "$target/pictures/$original" ]] || fail "no link to the original, or no file behind it"
identify -format '%c' "$target/pictures/$original" | grep -q . && fail "the original copy kept its comment"
[[ $(identify -format '%wx%h' "$target/pictures/$original") == 400x300 ]] || fail "the original is not at its own size"
click_close_box "$window"
wait "$pid" || fail "the program ended with $?"
rm -rf "$pictures" "$target"
[[ -n ${DESIGN_SHOTS:-} ]] || rm -rf "$shots"
echo "design tab test passed"
