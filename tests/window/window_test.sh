#!/usr/bin/env bash
# The real program in a virtual X server with a window manager: its window (title, client size,
# centring, colours), a second copy that ends silently, and the close box.
# Usage: window_test.sh <program> <data folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"

title="Bildkranz 2005 Ver.0.3"

pixel_at() {  # prints "r,g,b" of the screenshot's pixel
    convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 2p | sed -e 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/'
}

"$program" &
first=$!
window=$(wait_for_window "$title") || fail "no window appeared"
sleep 1

read -r x y w h < <(client_geometry "$window")
[[ "$w" == 782 && "$h" == 650 ]] || fail "client area is ${w}x${h}, not 782x650"
read -r left right top bottom < <(frame_extents "$window")
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
outer_w=$((w + left + right))
outer_h=$((h + top + bottom))
[[ $((x - left)) == $((screen_w / 2 - outer_w / 2)) ]] || fail "not centred across: frame at $((x - left))"
[[ $((y - top)) == $((screen_h / 2 - outer_h / 2)) ]] || fail "not centred down: frame at $((y - top))"
xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -q MINIMIZE || fail "no minimise box"
xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "the window can be maximised"
xprop -id "$window" WM_NORMAL_HINTS | grep -q "program specified minimum size: 782 by 650" || fail "resizable"
xprop -id "$window" WM_NORMAL_HINTS | grep -q "program specified maximum size: 782 by 650" || fail "resizable"

# The libraries that only an upload, a digest, a colour profile or a turned copy needs are not loaded
# by a start that does none of these.
for library in libcurl libcrypto liblcms2 libturbojpeg; do
    grep -q "/$library\." "/proc/$first/maps" && fail "$library is loaded at start"
done
grep -q "/libQt6Widgets\." "/proc/$first/maps" || fail "the program's libraries cannot be read from /proc/$first/maps"

shot=$(mktemp --suffix=.png)
import -window root "$shot"
# The upper-left panel in the skin's light blue, the preview pane white (both inside their containers).
[[ $(pixel_at "$shot" $((x + 20)) $((y + 300))) == "112,166,248" ]] || fail "upper-left panel is $(pixel_at "$shot" $((x + 20)) $((y + 300)))"
[[ $(pixel_at "$shot" $((x + 700)) $((y + 600))) == "112,166,248" ]] || fail "lower-right panel not skin blue"
[[ $(pixel_at "$shot" $((x + 11 + 400 + 61 + 125)) $((y + 35 + 11 + 21 + 100))) == "255,255,255" ]] || fail "preview pane not white"

# A second copy shows nothing and ends with 0 within a second; the first goes on.
started=$(date +%s%N)
status=0
timeout 5 "$program" || status=$?
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
[[ $status == 0 ]] || fail "second copy ended with $status"
(( elapsed_ms < 1000 )) || fail "second copy took ${elapsed_ms} ms"
[[ $(xdotool search --name "^${title}\$" | wc -l) == 1 ]] || fail "a second window appeared"
kill -0 "$first" || fail "the first copy ended"

# The close box ends the program with 0 at once.
click_close_box "$window"
status=0
for tries in $(seq 50); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
kill -0 "$first" 2>/dev/null && fail "still running 5 s after the close box"
wait "$first" || status=$?
[[ $status == 0 ]] || fail "ended with $status after the close box"

# Starting again after the first copy has ended works.
"$program" &
again=$!
window=$(wait_for_window "$title") || fail "no window on the second start"
click_close_box "$window"
status=0
wait "$again" || status=$?
[[ $status == 0 ]] || fail "second start ended with $status"
echo "window test passed"
