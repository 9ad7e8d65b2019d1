#!/usr/bin/env bash
# The credits on the real window: on the "Info!" tab the container's client area shows the credits
# picture and nothing else, the same picture at a different height in every shot (clipped at the
# container's edges, nothing left behind where it was), in the container's colour around it; another
# tab shows nothing of it and stays still. The picture itself is taken from a shot that shows all of
# it, and every other shot must equal it shifted.
# Usage: credits_test.sh <program> <data folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"
shots=$(mktemp -d)

start_program "$program"
client() { import -window root -crop "${w}x${h}+${x}+${y}" +repage -depth 8 "rgb:$1"; }

xdotool mousemove $((x + 606)) $((y + 12)) click 1  # the "Info!" tab
sleep 0.5
xdotool mousemove $((x + 5)) $((y + 640))
sleep 0.5
# Enough shots, 0.45 s apart, that some show the whole picture and others show it clipped.
for shot in $(seq 30); do
    client "$shots/info$shot.rgb"
    sleep 0.45
done
xdotool mousemove $((x + 30)) $((y + 12)) click 1  # the first tab
sleep 0.5
client "$shots/other1.rgb"
sleep 0.4
client "$shots/other2.rgb"

python3 - "$shots" "$w" "$h" <<'PY' || fail "the credits do not show as they should (see above)"
import glob, hashlib, sys

folder, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
# The Info container's client area in the window, the credits' column in it and its colour.
left, top, client_w, client_h = 13, 34, 753, 603
column_x, column_w = 277, 200
background = bytes((112, 166, 248))

def rows_of(path):
    data = open(path, "rb").read()
    assert len(data) == width * height * 3, f"{path}: {len(data)} bytes"
    return [data[((top + r) * width + left) * 3:((top + r) * width + left + client_w) * 3] for r in range(client_h)]

failures = []
blank = background * column_w
columns = []
for index in range(1, 31):
    rows = rows_of(f"{folder}/info{index}.rgb")
    for r, row in enumerate(rows):
        if row[:column_x * 3] != background * column_x or row[(column_x + column_w) * 3:] != background * (
                client_w - column_x - column_w):
            failures.append(f"shot {index}: row {r} shows something outside the credits' column")
            break
    columns.append([row[column_x * 3:(column_x + column_w) * 3] for row in rows])

def content(column):
    drawn = [r for r, row in enumerate(column) if row != blank]
    return (drawn[0], drawn[-1]) if drawn else None

# The longest drawn span is the whole picture (shots that clip it show less of it).
spans = [content(c) for c in columns]
longest = max((s[1] - s[0] for s in spans if s), default=-1)
whole = [i for i, s in enumerate(spans) if s and s[1] - s[0] == longest and 0 < s[0] and s[1] < client_h - 1]
if longest < 100 or not whole:
    sys.exit(f"no shot shows the whole picture: spans {spans}")
first, last = spans[whole[0]]
picture = columns[whole[0]][first:last + 1]

offsets = set()
for index, column in enumerate(columns, start=1):
    # The picture's first drawn row at screen row `at`: every row of the column is then fixed.
    def shows_at(at):
        return all(row == (picture[r - at] if 0 <= r - at < len(picture) else blank) for r, row in enumerate(column))
    found = [at for at in range(-len(picture) + 1, client_h) if shows_at(at)]
    if spans[index - 1] is None:
        continue  # the picture is out of sight between two passes
    if not found:
        failures.append(f"shot {index} is not the picture at any height (drawn rows {spans[index - 1]})")
    else:
        offsets.add(found[0])
if len(offsets) < 5:
    failures.append(f"the picture showed at only {len(offsets)} heights: {sorted(offsets)}")
clipped = [o for o in offsets if o < 0 or o + len(picture) > client_h]
if not clipped:
    failures.append("no shot showed the picture clipped at an edge")
# The picture holds dark text on the container's colour.
if not any(any(sum(row[i:i + 3]) < 150 for i in range(0, len(row), 3)) for row in picture):
    failures.append("the picture has no dark text")

other = [rows_of(f"{folder}/other{n}.rgb") for n in (1, 2)]
if other[0] != other[1]:
    failures.append("the first tab changed between two shots 0.4 s apart")
for r in range(client_h):
    row = other[0][r][column_x * 3:(column_x + column_w) * 3]
    if row != blank and row in picture and len(set(row)) > 3:
        failures.append(f"the first tab shows a row of the credits at {r}")
        break
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print(f"credits at {len(offsets)} heights ({len(clipped)} clipped), picture {len(picture)} rows, digest {hashlib.md5(b''.join(picture)).hexdigest()}")
sys.exit(1 if failures else 0)
PY

click_close_box "$window"
status=0
wait "$pid" || status=$?
[[ $status == 0 ]] || fail "ended with $status after the close box"
rm -rf "$shots"
