#!/usr/bin/env bash
# Writes the picture corpus into files/ and its manifest into manifest.tsv, both beside this script.
#
# Good pictures come from ImageMagick and libjpeg-turbo's cjpeg and jpegtran; the damaged ones are
# those pictures cut, patched or rewrapped here, plus a few files written byte by byte. Each file is
# listed with what loading it from a file and decoding it from memory must give: "ok WxH" (a picture
# of exactly that size) or "fail" (no picture, an empty slot). Decoding from memory takes only bitmap
# and JPEG data, so icons fail there. The "random" bytes are a fixed hash chain, so every run writes
# the same hand-made files.
#
# Needs: bash, coreutils, grep, ImageMagick (convert), libjpeg-turbo-progs (cjpeg, jpegtran).
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
out=$here/files
manifest=$here/manifest.tsv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in convert cjpeg jpegtran sha256sum; do
    command -v "$tool" >/dev/null || { echo "make_corpus.sh: $tool is missing" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
printf 'file\tfrom_file\tfrom_memory\twhat\n' >"$manifest"

# --- byte helpers -----------------------------------------------------------------------------------

# Writes the bytes that a string of hex digits spells (blanks allowed).
from_hex() {
    local hex="$*"
    hex=${hex// /}
    printf '%b' "$(sed 's/../\\x&/g' <<<"$hex")"
}

le16() { printf '%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
be16() { printf '%02x%02x' $((($1 >> 8) & 255)) $(($1 & 255)); }

# Overwrites bytes of a file in place: poke FILE OFFSET HEX.
poke() {
    from_hex "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

byte_at() { od -A n -t u1 -j "$2" -N 1 "$1" | tr -d ' '; }
be16_at() { echo $(($(byte_at "$1" "$2") * 256 + $(byte_at "$1" $(($2 + 1))))); }
le32_at() { od -A n -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
size_of() { stat -c %s "$1"; }

# A fixed sequence of bytes that looks random: pseudo_random COUNT SEED.
pseudo_random() {
    local count=$1 seed=$2 hex="" i=0
    while ((${#hex} < count * 2)); do
        hex+=$(printf '%s-%d' "$seed" "$i" | sha256sum | cut -c1-64)
        i=$((i + 1))
    done
    from_hex "${hex:0:count*2}"
}

# The offset of the first marker FF xx of a JPEG, found by walking its segments up to the first scan.
marker_offset() {
    local file=$1 wanted=$2 at=2 marker
    while :; do
        marker=$(printf '%02x' "$(byte_at "$file" $((at + 1)))")
        [[ $marker == "$wanted" ]] && { echo "$at"; return; }
        [[ $marker == da ]] && { echo "marker $wanted not found in $file" >&2; return 1; }
        at=$((at + 2 + $(be16_at "$file" $((at + 2)))))
    done
}

# Offsets of every FF xx byte pair in a file (a scan's data never holds one, byte stuffing sees to it).
all_markers() {
    grep -obUaP "\\xFF\\x$2" "$1" | cut -d: -f1
}

# COUNT bytes of a file from offset BEGIN on: slice FILE BEGIN COUNT.
slice() {
    dd if="$1" bs=64K iflag=skip_bytes,count_bytes skip="$2" count="$3" status=none
}

# The file with bytes [from, from + count) taken out: cut_out FILE FROM COUNT OUT.
cut_out() {
    { head -c "$2" "$1"; tail -c +$(($2 + $3 + 1)) "$1"; } >"$4"
}

add() {  # add NAME FROM_FILE FROM_MEMORY WHAT
    [[ -e $out/$1 ]] || { echo "make_corpus.sh: $1 was not written" >&2; exit 1; }
    printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$manifest"
}

# --- source pictures --------------------------------------------------------------------------------

# 61 x 47: odd in both directions, so no format's blocks or rows fit it exactly.
convert -size 61x47 xc: -sparse-color bilinear '0,0 red 60,0 yellow 0,46 blue 60,46 white' \
    -fill black -draw 'circle 30,23 30,8' -strip "$work/source.png"
convert "$work/source.png" "$work/source.ppm"
convert "$work/source.png" -colorspace gray "$work/source.pgm"

# --- JPEG: good files -------------------------------------------------------------------------------

jpeg_good() {  # jpeg_good NAME WHAT cjpeg-options...
    local name=$1 what=$2
    shift 2
    cjpeg "$@" -outfile "$out/$name" "$work/source.ppm"
    add "$name" "ok 61x47" "ok 61x47" "$what"
}

jpeg_good jpeg-baseline-420.jpg "baseline, 4:2:0" -sample 2x2
jpeg_good jpeg-baseline-422.jpg "baseline, 4:2:2" -sample 2x1
jpeg_good jpeg-baseline-444.jpg "baseline, 4:4:4" -sample 1x1
jpeg_good jpeg-baseline-440.jpg "baseline, 4:4:0" -sample 1x2
jpeg_good jpeg-baseline-411.jpg "baseline, 4:1:1" -sample 4x1
jpeg_good jpeg-optimised-huffman.jpg "baseline with optimised Huffman tables" -optimize
jpeg_good jpeg-progressive-420.jpg "progressive, 4:2:0" -progressive
jpeg_good jpeg-progressive-444.jpg "progressive, 4:4:4" -progressive -sample 1x1
jpeg_good jpeg-rgb.jpg "RGB components without colour transform" -rgb
jpeg_good jpeg-restart-every-row.jpg "restart marker after every MCU row" -restart 1
jpeg_good jpeg-restart-every-mcu.jpg "restart marker after every MCU" -restart 1B
jpeg_good jpeg-arithmetic.jpg "arithmetic coding" -arithmetic
jpeg_good jpeg-arithmetic-progressive.jpg "arithmetic coding, progressive" -arithmetic -progressive
jpeg_good jpeg-quality-100.jpg "quality 100" -quality 100

cjpeg -grayscale -outfile "$out/jpeg-greyscale.jpg" "$work/source.ppm"
add jpeg-greyscale.jpg "ok 61x47" "ok 61x47" "one component from colour input"
cjpeg -outfile "$out/jpeg-greyscale-from-pgm.jpg" "$work/source.pgm"
add jpeg-greyscale-from-pgm.jpg "ok 61x47" "ok 61x47" "one component from grey input"
cjpeg -progressive -outfile "$out/jpeg-greyscale-progressive.jpg" "$work/source.pgm"
add jpeg-greyscale-progressive.jpg "ok 61x47" "ok 61x47" "one component, progressive"

jpegtran -optimize -progressive -outfile "$out/jpeg-jpegtran-progressive.jpg" "$out/jpeg-baseline-420.jpg"
add jpeg-jpegtran-progressive.jpg "ok 61x47" "ok 61x47" "baseline turned progressive by jpegtran"
jpegtran -rotate 90 -outfile "$out/jpeg-rotated-90.jpg" "$out/jpeg-baseline-444.jpg"
add jpeg-rotated-90.jpg "ok 47x61" "ok 47x61" "rotated losslessly; the cut-off edge blocks are kept"
convert -size 1x1 xc:red "$work/one.ppm"
cjpeg -outfile "$out/jpeg-1x1.jpg" "$work/one.ppm"
add jpeg-1x1.jpg "ok 1x1" "ok 1x1" "the smallest picture"

# ImageMagick writes four-component JPEGs as YCCK with Adobe's inverted storage; changing the
# transform byte of its APP14 marker makes the same file CMYK, and dropping the marker makes it CMYK
# stored plainly, which libjpeg assumes for four components without it.
convert "$work/source.png" -colorspace CMYK -strip "$out/jpeg-ycck.jpg"
add jpeg-ycck.jpg "ok 61x47" "ok 61x47" "YCCK, Adobe marker with transform 2"
cp "$out/jpeg-ycck.jpg" "$out/jpeg-cmyk-adobe.jpg"
adobe=$(marker_offset "$out/jpeg-cmyk-adobe.jpg" ee)
poke "$out/jpeg-cmyk-adobe.jpg" $((adobe + 15)) 00
add jpeg-cmyk-adobe.jpg "ok 61x47" "ok 61x47" "CMYK, Adobe marker with transform 0 (inverted inks)"
cut_out "$out/jpeg-cmyk-adobe.jpg" "$adobe" $((2 + $(be16_at "$out/jpeg-cmyk-adobe.jpg" $((adobe + 2))))) \
    "$out/jpeg-cmyk-no-adobe.jpg"
add jpeg-cmyk-no-adobe.jpg "ok 61x47" "ok 61x47" "CMYK without Adobe marker (plain inks)"

# A Motion-JPEG frame leaves out the Huffman tables; libjpeg then uses the standard ones, which is
# what cjpeg wrote without -optimize.
base=$out/jpeg-baseline-420.jpg
cp "$base" "$work/no-dht.jpg"
while dht=$(marker_offset "$work/no-dht.jpg" c4 2>/dev/null); do
    cut_out "$work/no-dht.jpg" "$dht" $((2 + $(be16_at "$work/no-dht.jpg" $((dht + 2))))) "$work/cut.jpg"
    mv "$work/cut.jpg" "$work/no-dht.jpg"
done
cp "$work/no-dht.jpg" "$out/jpeg-no-huffman-tables.jpg"
add jpeg-no-huffman-tables.jpg "ok 61x47" "ok 61x47" "no DHT segment: the standard tables apply"

# Larger pictures, for the time limit.
convert -size 4000x3000 xc: -sparse-color bilinear '0,0 red 3999,0 yellow 0,2999 blue 3999,2999 white' \
    "$work/large.ppm"
cjpeg -quality 75 -outfile "$out/jpeg-4000x3000.jpg" "$work/large.ppm"
add jpeg-4000x3000.jpg "ok 4000x3000" "ok 4000x3000" "12 megapixels, baseline"
cjpeg -quality 75 -progressive -outfile "$out/jpeg-4000x3000-progressive.jpg" "$work/large.ppm"
add jpeg-4000x3000-progressive.jpg "ok 4000x3000" "ok 4000x3000" "12 megapixels, progressive"

# --- JPEG: scan counts ------------------------------------------------------------------------------

# Where each scan after the first begins (with the Huffman table written for it, if any) and where
# it ends, one "begin end" pair a line.
scan_segments() {
    local file=$1 begin i
    local -a scans tables
    mapfile -t scans < <(all_markers "$file" DA)
    mapfile -t tables < <(all_markers "$file" C4)
    local -a begins=()
    for ((i = 1; i < ${#scans[@]}; ++i)); do
        begin=${scans[i]}
        for table in "${tables[@]}"; do
            ((table > scans[i - 1] && table < scans[i])) && begin=$table
        done
        begins+=("$begin")
    done
    begins+=($(($(size_of "$file") - 2)))
    for ((i = 0; i + 1 < ${#begins[@]}; ++i)); do
        echo "${begins[i]} ${begins[i + 1]}"
    done
}

# A progressive JPEG of COUNT scans: the DC scan, then each AC coefficient of each component in its
# own band, first at point transform 10 and then refined one bit at a time. Every scan is a valid
# progression, so only their number can stop a decoder. cjpeg takes at most 100 scans a script, so
# the scans are encoded in groups of whole coefficients, each with the same DC scan in front, and
# spliced together; the same picture and settings give the same coefficients in every group.
many_scans() {  # many_scans OUT SOURCE COMPONENTS COUNT cjpeg-options...
    local result=$1 source=$2 components=$3 count=$4
    shift 4
    local dc="0: 0 0 0 0;" group=0 written=1 in_group=0 component coefficient bit
    ((components == 3)) && dc="0,1,2: 0 0 0 0;"
    local script=$work/group-0.scans
    echo "$dc" >"$script"
    for ((coefficient = 1; coefficient <= 63 && written < count; ++coefficient)); do
        for ((component = 0; component < components && written < count; ++component)); do
            if ((in_group == 9)); then
                group=$((group + 1)) in_group=0
                script=$work/group-$group.scans
                echo "$dc" >"$script"
            fi
            in_group=$((in_group + 1))
            echo "$component: $coefficient $coefficient 0 10;" >>"$script"
            written=$((written + 1))
            for ((bit = 10; bit > 0 && written < count; --bit)); do
                echo "$component: $coefficient $coefficient $bit $((bit - 1));" >>"$script"
                written=$((written + 1))
            done
        done
    done
    local g begin end
    for ((g = 0; g <= group; ++g)); do
        cjpeg "$@" -scans "$work/group-$g.scans" -outfile "$work/group-$g.jpg" "$source"
    done
    {
        first=$(scan_segments "$work/group-0.jpg")
        head -c "${first%% *}" "$work/group-0.jpg"
        for ((g = 0; g <= group; ++g)); do
            while read -r begin end; do
                slice "$work/group-$g.jpg" "$begin" $((end - begin))
            done < <(scan_segments "$work/group-$g.jpg")
        done
        from_hex ffd9
    } >"$result"
    [[ $(all_markers "$result" DA | wc -l) -eq $count ]] || { echo "make_corpus.sh: $result lost scans" >&2; exit 1; }
}

many_scans "$out/jpeg-progressive-2080-scans.jpg" "$work/source.ppm" 3 2080 -sample 1x1
add jpeg-progressive-2080-scans.jpg fail fail "a valid progression of 2080 scans: more than a picture may have"
many_scans "$out/jpeg-progressive-694-scans.jpg" "$work/source.pgm" 1 694
add jpeg-progressive-694-scans.jpg fail fail "one component, a valid progression of all its 694 scans"
many_scans "$out/jpeg-progressive-501-scans.jpg" "$work/source.pgm" 1 501
add jpeg-progressive-501-scans.jpg fail fail "501 scans, one more than a picture may have"
last=$(scan_segments "$out/jpeg-progressive-501-scans.jpg" | tail -n 1)
cut_out "$out/jpeg-progressive-501-scans.jpg" "${last% *}" $((${last#* } - ${last% *})) "$out/jpeg-progressive-500-scans.jpg"
add jpeg-progressive-500-scans.jpg "ok 61x47" "ok 61x47" "500 scans, the most a picture may have"

# A scan costs time in proportion to the picture, so on a 16-megapixel grey picture even 500 scans,
# each a few bytes, are hundreds of passes over 262144 blocks where an encoder's progression needs
# about six: far more work than such a small file may cost.
convert -size 4096x4096 xc: -sparse-color bilinear '0,0 gray10 4095,0 gray40 0,4095 gray60 4095,4095 gray90' \
    -depth 8 "$work/grey-large.pgm"
many_scans "$out/jpeg-4096x4096-501-scans.jpg" "$work/grey-large.pgm" 1 501
add jpeg-4096x4096-501-scans.jpg fail fail "501 scans over 16 megapixels"
last=$(scan_segments "$out/jpeg-4096x4096-501-scans.jpg" | tail -n 1)
cut_out "$out/jpeg-4096x4096-501-scans.jpg" "${last% *}" $((${last#* } - ${last% *})) "$out/jpeg-4096x4096-500-scans.jpg"
add jpeg-4096x4096-500-scans.jpg fail fail "500 scans over 16 megapixels from 87 KB"

# The smallest AC scan, with the Huffman table in front of it, written over and over: libjpeg only
# warns about the repeated progression.
prog=$out/jpeg-greyscale-progressive.jpg
smallest=""
while read -r begin end; do
    if [[ -z $smallest ]] || ((end - begin < ${smallest#* } - ${smallest% *})); then
        smallest="$begin $end"
    fi
done < <(scan_segments "$prog")
slice "$prog" "${smallest% *}" $((${smallest#* } - ${smallest% *})) >"$work/one-scan"
first=$(scan_segments "$prog")
{
    head -c "${first%% *}" "$prog"
    for ((i = 0; i < 2000; ++i)); do
        cat "$work/one-scan"
    done
    from_hex ffd9
} >"$out/jpeg-one-scan-repeated-2000-times.jpg"
add jpeg-one-scan-repeated-2000-times.jpg fail fail "one AC scan after the DC scan, repeated 2000 times"

# --- JPEG: cut short --------------------------------------------------------------------------------

sof=$(marker_offset "$base" c0)
dqt=$(marker_offset "$base" db)
sos=$(marker_offset "$base" da)
scan_data=$((sos + 2 + $(be16_at "$base" $((sos + 2)))))
base_size=$(size_of "$base")
truncated() {  # truncated NAME BYTES WHAT
    head -c "$2" "$base" >"$out/$1"
    add "$1" fail fail "$3"
}
truncated jpeg-cut-after-soi.jpg 2 "only the start-of-image marker"
truncated jpeg-cut-in-quantisation-table.jpg $((dqt + 20)) "ends inside the first DQT segment"
truncated jpeg-cut-after-frame-header.jpg $((sof + 2 + $(be16_at "$base" $((sof + 2))))) "ends after the SOF segment"
truncated jpeg-cut-in-scan-header.jpg $((sos + 6)) "ends inside the SOS segment"
truncated jpeg-cut-at-scan-start.jpg "$scan_data" "ends where the entropy-coded data begins"
truncated jpeg-cut-in-first-row.jpg $((scan_data + 40)) "ends in the first MCU row"
truncated jpeg-cut-halfway.jpg $(((scan_data + base_size) / 2)) "ends halfway through the scan"
truncated jpeg-cut-before-last-bytes.jpg $((base_size - 40)) "the last 40 bytes of the scan missing"
# Complete data without its end marker: the Huffman decoder needs no bit past the end, so the picture
# is whole, unlike every file above that is cut inside its data.
head -c $((base_size - 2)) "$base" >"$out/jpeg-no-end-marker.jpg"
add jpeg-no-end-marker.jpg "ok 61x47" "ok 61x47" "every byte of the picture but the end-of-image marker"

pscan=$(all_markers "$out/jpeg-progressive-420.jpg" DA | sed -n 2p)
head -c "$pscan" "$out/jpeg-progressive-420.jpg" >"$out/jpeg-progressive-first-scan-only.jpg"
add jpeg-progressive-first-scan-only.jpg fail fail "progressive, ends after its first scan"
pscan=$(all_markers "$out/jpeg-progressive-420.jpg" DA | tail -n 1)
head -c "$pscan" "$out/jpeg-progressive-420.jpg" >"$out/jpeg-progressive-last-scan-missing.jpg"
add jpeg-progressive-last-scan-missing.jpg fail fail "progressive, ends before its last scan"
head -c $(($(size_of "$out/jpeg-arithmetic.jpg") / 2)) "$out/jpeg-arithmetic.jpg" >"$out/jpeg-arithmetic-cut-halfway.jpg"
add jpeg-arithmetic-cut-halfway.jpg fail fail "arithmetic coding, ends halfway"

# --- JPEG: damaged bytes ----------------------------------------------------------------------------

patched() {  # patched NAME SOURCE OFFSET HEX FROM_FILE FROM_MEMORY WHAT
    cp "$2" "$out/$1"
    poke "$out/$1" "$3" "$4"
    add "$1" "$5" "$6" "$7"
}

# Damaged entropy-coded data still decodes: libjpeg warns, resynchronises and fills in what it lost.
cp "$base" "$out/jpeg-scan-bytes-scrambled.jpg"
pseudo_random 64 scramble | tr -d '\377' >"$work/noise"
slice "$work/noise" 0 48 |
    dd of="$out/jpeg-scan-bytes-scrambled.jpg" bs=1 seek=$((scan_data + 100)) conv=notrunc status=none
add jpeg-scan-bytes-scrambled.jpg "ok 61x47" "ok 61x47" "48 bytes of the scan overwritten with noise"
patched jpeg-scan-hits-end-marker.jpg "$base" $((scan_data + 200)) ffd9 fail fail \
    "an end-of-image marker in the middle of the scan: the data ends before the picture does"
rst=$(all_markers "$out/jpeg-restart-every-row.jpg" D1)
rst=${rst%%$'\n'*}
patched jpeg-restart-markers-out-of-order.jpg "$out/jpeg-restart-every-row.jpg" "$rst" ffd5 "ok 61x47" "ok 61x47" \
    "a restart marker with the wrong number"

patched jpeg-width-0.jpg "$base" $((sof + 7)) 0000 fail fail "frame header with width 0"
patched jpeg-height-0.jpg "$base" $((sof + 5)) 0000 fail fail "frame header with height 0 (a DNL marker would be needed)"
patched jpeg-precision-12.jpg "$base" $((sof + 4)) 0c fail fail "12-bit samples"
patched jpeg-precision-0.jpg "$base" $((sof + 4)) 00 fail fail "0-bit samples"
patched jpeg-sampling-factor-0.jpg "$base" $((sof + 11)) 00 fail fail "a component with sampling factor 0"
patched jpeg-sampling-factor-5.jpg "$base" $((sof + 11)) 55 fail fail "a component with sampling factor 5"
patched jpeg-quantisation-table-index-9.jpg "$base" $((sof + 12)) 09 fail fail "a component using quantisation table 9"
patched jpeg-lossless.jpg "$base" $((sof + 1)) c3 fail fail "a lossless frame (SOF3)"
patched jpeg-hierarchical.jpg "$base" $((sof + 1)) c5 fail fail "a differential frame (SOF5)"
patched jpeg-dqt-length-0.jpg "$base" $((dqt + 2)) 0000 fail fail "a DQT segment of length 0"
patched jpeg-dqt-length-past-end.jpg "$base" $((dqt + 2)) ffff fail fail "a DQT segment longer than the file"
patched jpeg-dqt-index-7.jpg "$base" $((dqt + 4)) 07 fail fail "a DQT segment defining table 7"
patched jpeg-scan-unknown-component.jpg "$base" $((sos + 5)) 09 fail fail "a scan naming a component not in the frame"
patched jpeg-scan-4-components.jpg "$base" $((sos + 4)) 04 fail fail "a scan claiming four components"
dht=$(marker_offset "$base" c4)
patched jpeg-huffman-counts-overflow.jpg "$base" $((dht + 5)) ffffffffffffffffffffffffffffffff fail fail \
    "a Huffman table with more codes than bits allow"
patched jpeg-second-start-of-image.jpg "$base" "$sof" ffd8 fail fail "a second SOI where the frame header was"
patched jpeg-scan-before-frame.jpg "$base" $((sof + 1)) fe fail fail "the frame header turned into a comment: a scan without a frame"

# Four and five components in the frame header, with their scans left as they were.
patched jpeg-frame-5-components.jpg "$base" $((sof + 9)) 05 fail fail "a frame of five components in a file with three"

{ from_hex ffd8 ffd9; } >"$out/jpeg-start-and-end-only.jpg"
add jpeg-start-and-end-only.jpg fail fail "SOI followed at once by EOI"
{ from_hex ffd8; pseudo_random 2000 garbage | tr -d '\377'; } >"$out/jpeg-start-then-noise.jpg"
add jpeg-start-then-noise.jpg fail fail "SOI followed by noise without any marker"
{ head -c "$sos" "$base"; from_hex ffd9; } >"$out/jpeg-tables-only.jpg"
add jpeg-tables-only.jpg fail fail "tables and frame header, then EOI: no scan"
cp "$base" "$work/no-dqt.jpg"
while dqt_at=$(marker_offset "$work/no-dqt.jpg" db 2>/dev/null); do
    cut_out "$work/no-dqt.jpg" "$dqt_at" $((2 + $(be16_at "$work/no-dqt.jpg" $((dqt_at + 2))))) "$work/cut.jpg"
    mv "$work/cut.jpg" "$work/no-dqt.jpg"
done
cp "$work/no-dqt.jpg" "$out/jpeg-no-quantisation-tables.jpg"
add jpeg-no-quantisation-tables.jpg fail fail "no DQT segment"
{ head -c "$sof" "$base"; from_hex ffe1 ffff; slice "$base" "$sof" 100; } \
    >"$out/jpeg-app1-past-end.jpg"
add jpeg-app1-past-end.jpg fail fail "an APP1 segment that claims more bytes than follow"

# Frame headers that claim a large picture over the 61 x 47 picture's data.
big_header() {  # big_header NAME SOURCE WIDTH HEIGHT WHAT
    local frame
    cp "$2" "$out/$1"
    frame=$(marker_offset "$2" c0 2>/dev/null || marker_offset "$2" c2)
    poke "$out/$1" $((frame + 5)) "$(be16 "$4")$(be16 "$3")"
    add "$1" fail fail "$5"
}
big_header jpeg-header-65500x65500.jpg "$base" 65500 65500 "a frame header claiming 65500 x 65500"
big_header jpeg-header-65535x65535.jpg "$base" 65535 65535 "a frame header claiming 65535 x 65535, beyond libjpeg's limit"
big_header jpeg-header-20000x20000.jpg "$base" 20000 20000 "a frame header claiming 20000 x 20000: 400 megapixels, 1.6 GB of bitmap"
big_header jpeg-header-16000x16000.jpg "$base" 16000 16000 "a frame header claiming 16000 x 16000: just inside the limits, data for 61 x 47"
big_header jpeg-progressive-header-16000x16000.jpg "$out/jpeg-progressive-420.jpg" 16000 16000 \
    "progressive, a frame header claiming 16000 x 16000 over data for 61 x 47"
big_header jpeg-header-65500x1.jpg "$base" 65500 1 "a frame header claiming 65500 x 1 over data for 61 x 47"

# --- BMP: good files --------------------------------------------------------------------------------

# Pixel data and colour tables come from ImageMagick's BMP3 files; the headers are written here, so
# the same pixels appear under each header kind.
convert "$work/source.png" -colors 2 -type palette -compress none BMP3:"$work/p1.bmp"
convert "$work/source.png" -colors 16 -type palette -compress none BMP3:"$work/p4.bmp"
convert "$work/source.png" -colors 200 -type palette -compress none BMP3:"$work/p8.bmp"
convert "$work/source.png" -colors 200 -type palette -compress RLE BMP3:"$work/r8.bmp"
convert "$work/source.png" -type truecolor -compress none BMP3:"$work/t24.bmp"
convert "$work/source.png" -define bmp:subtype=RGB565 BMP3:"$work/b565.bmp"

# The parts of a BMP3 file: pixels from its offset on, the colour table (or masks) before it.
pixels_of() { tail -c +$(($(le32_at "$1" 10) + 1)) "$1"; }
table_of() { slice "$1" 54 $(($(le32_at "$1" 10) - 54)); }

# bmp NAME HEADER_SIZE WIDTH HEIGHT BPP COMPRESSION COLOURS TABLE_FILE PIXEL_FILE [MASKS_HEX]
# A Windows header of 40, 52, 56, 64, 108 or 124 bytes; the masks of a 52-byte or longer header
# go into the header, otherwise after it.
bmp() {
    local name=$1 header=$2 width=$3 height=$4 bpp=$5 compression=$6 colours=$7 table=$8 pixels=$9
    local masks=${10:-}
    local table_bytes pixel_bytes offset info extra=""
    table_bytes=$(size_of "$table")
    pixel_bytes=$(size_of "$pixels")
    [[ -n $masks && $header -lt 52 ]] && extra=$masks
    offset=$((14 + header + ${#extra} / 2 + table_bytes))
    info="$(le32 "$header")$(le32 "$width")$(le32 "$height")$(le16 1)$(le16 "$bpp")$(le32 "$compression")"
    info+="$(le32 "$pixel_bytes")$(le32 2835)$(le32 2835)$(le32 "$colours")$(le32 0)"
    ((header >= 52)) && info+=${masks:-000000000000000000000000}
    ((header >= 56)) && info+=$(le32 0)                       # alpha mask
    ((header == 64)) && info=${info:0:80}$(printf '%048d' 0)  # OS/2 2.x: 24 bytes of its own
    ((header >= 108)) && info+=$(le32 0x73524742)$(printf '%072d' 0)$(printf '%024d' 0)  # sRGB, endpoints, gamma
    ((header == 124)) && info+=$(le32 4)$(le32 0)$(le32 0)$(le32 0)
    {
        from_hex 424d "$(le32 $((offset + pixel_bytes)))" 00000000 "$(le32 "$offset")" "$info" "$extra"
        cat "$table" "$pixels"
    } >"$out/$name"
}

split_bmp() {  # split_bmp SOURCE STEM: writes STEM.table and STEM.pixels
    table_of "$1" >"$2.table"
    pixels_of "$1" >"$2.pixels"
}
for source in p1 p4 p8 r8 t24 b565; do
    split_bmp "$work/$source.bmp" "$work/$source"
done
: >"$work/none.table"
mask565=$(le32 0xf800)$(le32 0x07e0)$(le32 0x001f)

bmp bmp-1bit.bmp 40 61 47 1 0 2 "$work/p1.table" "$work/p1.pixels"
add bmp-1bit.bmp "ok 61x47" "ok 61x47" "1 bit, two colours"
bmp bmp-4bit.bmp 40 61 47 4 0 16 "$work/p4.table" "$work/p4.pixels"
add bmp-4bit.bmp "ok 61x47" "ok 61x47" "4 bits, 16 colours"
bmp bmp-8bit.bmp 40 61 47 8 0 "$(($(size_of "$work/p8.table") / 4))" "$work/p8.table" "$work/p8.pixels"
add bmp-8bit.bmp "ok 61x47" "ok 61x47" "8 bits, up to 256 colours"
bmp bmp-8bit-colour-count-0.bmp 40 61 47 8 0 0 "$work/p8.table" "$work/p8.pixels"
add bmp-8bit-colour-count-0.bmp "ok 61x47" "ok 61x47" "8 bits, colour count 0 meaning a full table"
bmp bmp-rle8.bmp 40 61 47 8 1 256 "$work/r8.table" "$work/r8.pixels"
add bmp-rle8.bmp "ok 61x47" "ok 61x47" "8 bits, run-length encoded"
bmp bmp-24bit.bmp 40 61 47 24 0 0 "$work/none.table" "$work/t24.pixels"
add bmp-24bit.bmp "ok 61x47" "ok 61x47" "24 bits"
bmp bmp-24bit-v4-header.bmp 108 61 47 24 0 0 "$work/none.table" "$work/t24.pixels"
add bmp-24bit-v4-header.bmp "ok 61x47" "ok 61x47" "24 bits, V4 header"
bmp bmp-24bit-v5-header.bmp 124 61 47 24 0 0 "$work/none.table" "$work/t24.pixels"
add bmp-24bit-v5-header.bmp "ok 61x47" "ok 61x47" "24 bits, V5 header"
bmp bmp-8bit-v5-header.bmp 124 61 47 8 0 256 "$work/p8.table" "$work/p8.pixels"
add bmp-8bit-v5-header.bmp "ok 61x47" "ok 61x47" "8 bits, V5 header"
bmp bmp-24bit-top-down.bmp 40 61 -47 24 0 0 "$work/none.table" "$work/t24.pixels"
add bmp-24bit-top-down.bmp "ok 61x47" "ok 61x47" "24 bits, rows stored top down (negative height)"
bmp bmp-16bit-565-bitfields.bmp 40 61 47 16 3 0 "$work/none.table" "$work/b565.pixels" "$mask565"
add bmp-16bit-565-bitfields.bmp "ok 61x47" "ok 61x47" "16 bits, 5-6-5 bit fields after a V3 header"
bmp bmp-16bit-565-v4-header.bmp 108 61 47 16 3 0 "$work/none.table" "$work/b565.pixels" "$mask565"
add bmp-16bit-565-v4-header.bmp "ok 61x47" "ok 61x47" "16 bits, 5-6-5 bit fields in a V4 header"

# 16 bits without bit fields are 5-5-5; 32 bits without them are B, G, R and a spare byte. Both are
# made here from the 24-bit pixels (each row holds 61 pixels and one byte of padding).
rows_of_24bit() { od -A n -v -t u1 -w184 "$work/t24.pixels"; }
rows_of_24bit | while read -r -a row; do
    hex=""
    for ((x = 0; x < 61; ++x)); do
        b=${row[x * 3]} g=${row[x * 3 + 1]} r=${row[x * 3 + 2]}
        hex+=$(le16 $(((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))))
    done
    from_hex "$hex" 0000
done >"$work/rgb555.pixels"
rows_of_24bit | while read -r -a row; do
    hex=""
    for ((x = 0; x < 61; ++x)); do
        hex+=$(printf '%02x%02x%02x00' "${row[x * 3]}" "${row[x * 3 + 1]}" "${row[x * 3 + 2]}")
    done
    from_hex "$hex"
done >"$work/rgb32.pixels"
bmp bmp-16bit-555.bmp 40 61 47 16 0 0 "$work/none.table" "$work/rgb555.pixels"
add bmp-16bit-555.bmp "ok 61x47" "ok 61x47" "16 bits, 5-5-5 without bit fields"
bmp bmp-32bit.bmp 40 61 47 32 0 0 "$work/none.table" "$work/rgb32.pixels"
add bmp-32bit.bmp "ok 61x47" "ok 61x47" "32 bits without bit fields"
bmp bmp-32bit-bitfields.bmp 40 61 47 32 3 0 "$work/none.table" "$work/rgb32.pixels" \
    "$(le32 0x00ff0000)$(le32 0x0000ff00)$(le32 0x000000ff)"
add bmp-32bit-bitfields.bmp "ok 61x47" "ok 61x47" "32 bits, bit fields after a V3 header"
bmp bmp-32bit-v5-alpha-bitfields.bmp 124 61 47 32 3 0 "$work/none.table" "$work/rgb32.pixels" \
    "$(le32 0x00ff0000)$(le32 0x0000ff00)$(le32 0x000000ff)"
add bmp-32bit-v5-alpha-bitfields.bmp "ok 61x47" "ok 61x47" "32 bits, bit fields in a V5 header"
bmp bmp-32bit-odd-bitfields.bmp 40 61 47 32 3 0 "$work/none.table" "$work/rgb32.pixels" \
    "$(le32 0x0000ff00)$(le32 0x00ff0000)$(le32 0xff000000)"
add bmp-32bit-odd-bitfields.bmp "ok 61x47" "ok 61x47" "32 bits, bit fields in an unusual order"

# OS/2 headers: the 12-byte one of OS/2 1.x with three-byte colour entries, and the 64-byte one of 2.x.
os2_table() { od -A n -v -t x1 "$1" | tr -d ' \n' | sed 's/\(......\)../\1/g'; }
os2() {  # os2 NAME BPP TABLE_FILE PIXEL_FILE
    local table_hex offset
    table_hex=$(os2_table "$3")
    offset=$((14 + 12 + ${#table_hex} / 2))
    {
        from_hex 424d "$(le32 $((offset + $(size_of "$4"))))" 00000000 "$(le32 "$offset")"
        from_hex "$(le32 12)$(le16 61)$(le16 47)$(le16 1)$(le16 "$2")" "$table_hex"
        cat "$4"
    } >"$out/$1"
}
os2 bmp-os2-1x-8bit.bmp 8 "$work/p8.table" "$work/p8.pixels"
add bmp-os2-1x-8bit.bmp "ok 61x47" "ok 61x47" "8 bits, OS/2 1.x header"
os2 bmp-os2-1x-24bit.bmp 24 "$work/none.table" "$work/t24.pixels"
add bmp-os2-1x-24bit.bmp "ok 61x47" "ok 61x47" "24 bits, OS/2 1.x header"
bmp bmp-os2-2x-24bit.bmp 64 61 47 24 0 0 "$work/none.table" "$work/t24.pixels"
add bmp-os2-2x-24bit.bmp "ok 61x47" "ok 61x47" "24 bits, OS/2 2.x header"

# Run-length encoded by hand, 40 x 30: runs, an absolute run, line ends, and a delta that skips the
# end of row 11, all of row 12 and the start of row 13. The skipped pixels have no colour of their
# own; they must come out as colour 0 every time. RLE4 packs two colour indices per byte. 40 x 30
# is large enough for the picture to come from fresh heap memory.
repeat() { local i; for ((i = 0; i < $1; ++i)); do printf '%s ' "$2"; done; }
rle8="$(repeat 10 '1401 1402 0000') 0003 020304 00 2505 0000 0a06 0002 0502 1907 0000 $(repeat 16 '2808 0000') 0001"
from_hex "$rle8" >"$work/rle8-hand.pixels"
bmp bmp-rle8-delta.bmp 40 40 30 8 1 256 "$work/p8.table" "$work/rle8-hand.pixels"
add bmp-rle8-delta.bmp "ok 40x30" "ok 40x30" "8 bits, run-length encoded with an absolute run and a delta"
rle4="$(repeat 10 '1412 1434 0000') 0005 12345000 2356 0000 0a78 0002 0502 1989 0000 $(repeat 16 '28ab 0000') 0001"
from_hex "$rle4" >"$work/rle4.pixels"
bmp bmp-rle4.bmp 40 40 30 4 2 16 "$work/p4.table" "$work/rle4.pixels"
add bmp-rle4.bmp "ok 40x30" "ok 40x30" "4 bits, run-length encoded with an absolute run and a delta"

# Larger pictures, for the time limit.
convert -size 4000x3000 gradient:red-blue +dither -colors 200 -type palette -compress RLE \
    BMP3:"$out/bmp-4000x3000-rle8.bmp"
add bmp-4000x3000-rle8.bmp "ok 4000x3000" "ok 4000x3000" "12 megapixels, 8 bits run-length encoded"

# --- BMP: malformed ---------------------------------------------------------------------------------

good=$out/bmp-24bit.bmp
head -c 20 "$good" >"$out/bmp-cut-in-header.bmp"
add bmp-cut-in-header.bmp fail fail "ends inside the info header"
head -c 54 "$good" >"$out/bmp-header-only.bmp"
add bmp-header-only.bmp fail fail "headers only, no pixels"
head -c $(($(size_of "$good") / 2)) "$good" >"$out/bmp-cut-halfway.bmp"
add bmp-cut-halfway.bmp fail fail "24 bits, half the pixels missing"
head -c $(($(size_of "$out/bmp-8bit.bmp") - 10)) "$out/bmp-8bit.bmp" >"$out/bmp-8bit-last-bytes-missing.bmp"
add bmp-8bit-last-bytes-missing.bmp fail fail "8 bits, the last 10 bytes missing"
head -c 300 "$out/bmp-8bit.bmp" >"$out/bmp-cut-in-colour-table.bmp"
add bmp-cut-in-colour-table.bmp fail fail "ends inside the colour table"
# Run-length data says nothing about the pixels it skips, so data cut short is a picture whose
# undescribed part is the first colour, as with deltas and early line ends.
head -c $(($(size_of "$out/bmp-rle8.bmp") / 2)) "$out/bmp-rle8.bmp" >"$out/bmp-rle8-cut-halfway.bmp"
add bmp-rle8-cut-halfway.bmp "ok 61x47" "ok 61x47" "run-length encoded, ends halfway"
from_hex 424d >"$out/bmp-magic-only.bmp"
add bmp-magic-only.bmp fail fail "the two bytes BM alone"

patched bmp-width-0.bmp "$good" 18 "$(le32 0)" fail fail "width 0"
patched bmp-height-0.bmp "$good" 22 "$(le32 0)" fail fail "height 0"
patched bmp-width-negative.bmp "$good" 18 "$(le32 -61)" fail fail "width -61"
patched bmp-height-most-negative.bmp "$good" 22 "$(le32 0x80000000)" fail fail "height -2^31"
patched bmp-65536x65536.bmp "$good" 18 "$(le32 65536)$(le32 65536)" fail fail \
    "65536 x 65536: the pixel count is 2^32, 0 in 32 bits"
patched bmp-100000x50000.bmp "$good" 18 "$(le32 100000)$(le32 50000)" fail fail \
    "100000 x 50000: 5 billion pixels, wrapping in 32 bits"
patched bmp-row-bytes-overflow.bmp "$good" 18 "$(le32 0x40000000)$(le32 1)" fail fail \
    "2^30 x 1 at 24 bits: the row size overflows 32 bits"
patched bmp-width-2-billion.bmp "$good" 18 "$(le32 0x7fffffff)$(le32 1)" fail fail "width 2^31 - 1, height 1"
patched bmp-20000x20000.bmp "$good" 18 "$(le32 20000)$(le32 20000)" fail fail \
    "20000 x 20000: 400 megapixels, over the limit, with 61 x 47 pixels of data"
patched bmp-10000x10000.bmp "$good" 18 "$(le32 10000)$(le32 10000)" fail fail \
    "10000 x 10000: within the limit, with 61 x 47 pixels of data"
# The reader only ever moves forward to the pixel offset; an offset behind the headers leaves it
# reading the pixels right behind the colour table, where they are in these files. An offset past the
# end of the file leaves no pixels at all.
patched bmp-pixel-offset-past-end.bmp "$good" 10 "$(le32 0x7fff0000)" fail fail \
    "pixel offset far past the end: no pixels"
patched bmp-pixel-offset-0.bmp "$good" 10 "$(le32 0)" "ok 61x47" "ok 61x47" "pixel offset 0, not followed"
patched bmp-pixel-offset-negative.bmp "$good" 10 "$(le32 0xfffffff0)" "ok 61x47" "ok 61x47" \
    "pixel offset -16, not followed"
patched bmp-file-size-wrong.bmp "$good" 2 "$(le32 12345678)" "ok 61x47" "ok 61x47" \
    "the file size field is wrong, which readers ignore"
patched bmp-image-size-wrong.bmp "$good" 34 "$(le32 0x7fffffff)" "ok 61x47" "ok 61x47" \
    "the image size field is wrong, which readers ignore for uncompressed pixels"
patched bmp-header-size-0.bmp "$good" 14 "$(le32 0)" fail fail "info header size 0"
patched bmp-header-size-huge.bmp "$good" 14 "$(le32 0x7ffffff0)" fail fail "info header size 2^31 - 16"
patched bmp-header-size-41.bmp "$good" 14 "$(le32 41)" fail fail "info header size 41"
patched bmp-bits-0.bmp "$good" 28 "$(le16 0)" fail fail "0 bits per pixel"
patched bmp-bits-7.bmp "$good" 28 "$(le16 7)" fail fail "7 bits per pixel"
patched bmp-bits-64.bmp "$good" 28 "$(le16 64)" fail fail "64 bits per pixel"
patched bmp-planes-0.bmp "$good" 26 "$(le16 0)" fail fail "0 planes"
patched bmp-compression-9.bmp "$good" 30 "$(le32 9)" fail fail "unknown compression 9"
patched bmp-24bit-with-rle8.bmp "$good" 30 "$(le32 1)" fail fail "24 bits marked run-length encoded"
patched bmp-embedded-jpeg.bmp "$good" 30 "$(le32 4)" fail fail "compression 4 (an embedded JPEG) over plain pixels"
patched bmp-8bit-colour-count-huge.bmp "$out/bmp-8bit.bmp" 46 "$(le32 0xffffffff)" fail fail \
    "colour count 2^32 - 1"
patched bmp-8bit-colour-count-257.bmp "$out/bmp-8bit.bmp" 46 "$(le32 257)" fail fail "colour count 257"
patched bmp-bitfields-mask-0.bmp "$out/bmp-32bit-bitfields.bmp" 54 "$(le32 0)$(le32 0)$(le32 0)" \
    "ok 61x47" "ok 61x47" "32-bit bit fields that are all 0: a picture of black"
patched bmp-top-down-rle8.bmp "$out/bmp-rle8.bmp" 22 "$(le32 -47)" "ok 61x47" "ok 61x47" \
    "run-length encoded and top down, which Windows refuses and the reader takes"

# Hand-made runs that break the rules: past the end of a row, a delta beyond the picture, an absolute
# run longer than the data, no end-of-picture code.
rle_bad() {  # rle_bad NAME BPP COMPRESSION HEX FROM_FILE FROM_MEMORY WHAT
    from_hex "$4" >"$work/bad.pixels"
    if (($2 == 4)); then
        bmp "$1" 40 40 30 4 "$3" 16 "$work/p4.table" "$work/bad.pixels"
    else
        bmp "$1" 40 40 30 8 "$3" 256 "$work/p8.table" "$work/bad.pixels"
    fi
    add "$1" "$5" "$6" "$7"
}
rle_bad bmp-rle8-run-past-row.bmp 8 1 "ff01 ff02 ff03 0001" "ok 40x30" "ok 40x30" \
    "runs of 255 in rows of 40: the picture keeps what fits"
rle_bad bmp-rle8-delta-past-end.bmp 8 1 "2801 0002 ffff 2801 0001" "ok 40x30" "ok 40x30" \
    "a delta far beyond the picture"
rle_bad bmp-rle8-absolute-past-data.bmp 8 1 "00ff 0102" fail fail "an absolute run of 255 with 2 bytes left"
rle_bad bmp-rle8-no-end.bmp 8 1 "$(repeat 5 '2801 0000') 2802" "ok 40x30" "ok 40x30" \
    "no end-of-picture code after six rows: the rest is colour 0"
rle_bad bmp-rle4-run-past-row.bmp 4 2 "ff12 ff34 0001" "ok 40x30" "ok 40x30" "4 bits, runs of 255 in rows of 40"

# --- icons ------------------------------------------------------------------------------------------

# An icon entry is a bitmap without file header whose height counts the colour rows and the rows of
# the one-bit transparency mask below them. The entries here reuse the corpus's bitmap pixels.
icon_image() {  # icon_image OUT WIDTH HEIGHT BPP COLOURS TABLE_FILE PIXEL_FILE
    local width=$2 height=$3 mask_row
    mask_row=$((((width + 31) / 32) * 4))
    {
        from_hex "$(le32 40)$(le32 "$width")$(le32 $((height * 2)))$(le16 1)$(le16 "$4")$(le32 0)"
        from_hex "$(le32 0)$(le32 0)$(le32 0)$(le32 "$5")$(le32 0)"
        cat "$6" "$7"
        head -c $((mask_row * height)) /dev/zero
    } >"$1"
}

# icon NAME then, per image, WIDTH HEIGHT BPP IMAGE_FILE
icon() {
    local name=$1
    shift
    local count=$(($# / 4)) offset entries="" i
    offset=$((6 + 16 * count))
    local -a files=()
    for ((i = 0; i < count; ++i)); do
        local w=${1} h=${2} bpp=${3} file=${4}
        shift 4
        entries+="$(printf '%02x%02x' $((w & 255)) $((h & 255)))0000$(le16 1)$(le16 "$bpp")"
        entries+="$(le32 "$(size_of "$file")")$(le32 "$offset")"
        offset=$((offset + $(size_of "$file")))
        files+=("$file")
    done
    { from_hex 0000 0100 "$(le16 "$count")" "$entries"; cat "${files[@]}"; } >"$out/$name"
}

# Colour pictures of the sizes icons have, as bitmaps whose pixels the entries take.
icon_source() {  # icon_source SIZE BPP STEM
    local size=$1 options
    case $2 in
        1) options="-colors 2 -type palette" ;;
        4) options="-colors 16 -type palette" ;;
        8) options="-colors 200 -type palette" ;;
        24) options="-type truecolor" ;;
    esac
    # shellcheck disable=SC2086
    convert "$work/source.png" -resize "${size}x${size}!" $options -compress none BMP3:"$3.bmp"
    split_bmp "$3.bmp" "$3"
}
for size in 16 32 48; do
    for bpp in 1 4 8 24; do
        icon_source "$size" "$bpp" "$work/icon-$size-$bpp"
        table=$work/icon-$size-$bpp.table
        colours=0
        ((bpp <= 8)) && colours=$(($(size_of "$table") / 4))
        # ImageMagick picks the depth from the colours it found, so the entry takes the file's own.
        icon_image "$work/icon-$size-$bpp.entry" "$size" "$size" "$(od -A n -t u2 -j 28 -N 2 "$work/icon-$size-$bpp.bmp")" \
            "$colours" "$table" \
            "$work/icon-$size-$bpp.pixels"
    done
done
# 32 bits: the 24-bit pixels widened with an opaque alpha byte.
hex=$(od -A n -v -t x1 "$work/icon-32-24.pixels" | tr -d ' \n' | sed 's/\(......\)/\1ff/g')
from_hex "$hex" >"$work/icon-32-32.pixels"
icon_image "$work/icon-32-32.entry" 32 32 32 0 "$work/none.table" "$work/icon-32-32.pixels"

icon icon-16x16-4bit.ico 16 16 4 "$work/icon-16-4.entry"
add icon-16x16-4bit.ico "ok 16x16" fail "one 16 x 16 image, 4 bits"
icon icon-32x32-1bit.ico 32 32 1 "$work/icon-32-1.entry"
add icon-32x32-1bit.ico "ok 32x32" fail "one 32 x 32 image, 1 bit"
icon icon-32x32-8bit.ico 32 32 8 "$work/icon-32-8.entry"
add icon-32x32-8bit.ico "ok 32x32" fail "one 32 x 32 image, 8 bits"
icon icon-48x48-24bit.ico 48 48 24 "$work/icon-48-24.entry"
add icon-48x48-24bit.ico "ok 48x48" fail "one 48 x 48 image, 24 bits"
icon icon-32x32-32bit.ico 32 32 32 "$work/icon-32-32.entry"
add icon-32x32-32bit.ico "ok 32x32" fail "one 32 x 32 image, 32 bits with alpha"
icon icon-three-sizes.ico 16 16 8 "$work/icon-16-8.entry" 32 32 4 "$work/icon-32-4.entry" \
    48 48 24 "$work/icon-48-24.entry"
add icon-three-sizes.ico "ok 16x16" fail "16, 32 and 48 pixels in one file: the first image counts"
convert "$work/source.png" -resize '256x256!' -strip "$work/icon-256.png"
icon icon-256x256-png.ico 0 0 32 "$work/icon-256.png"
add icon-256x256-png.ico "ok 256x256" fail "one 256 x 256 image stored as PNG, as icons may"

one=$out/icon-32x32-8bit.ico
patched icon-count-0.ico "$one" 4 "$(le16 0)" fail fail "a directory of no images"
patched icon-count-65535.ico "$one" 4 "$(le16 65535)" "ok 32x32" fail \
    "a directory claiming 65535 images over one: the first is read"
patched icon-offset-past-end.ico "$one" 18 "$(le32 0x7ffffff0)" fail fail "the image's offset far past the end"
patched icon-size-past-end.ico "$one" 14 "$(le32 0x7ffffff0)" fail fail "the image's byte count far past the end"
# The directory gives an image's size; the reader does not look at the sizes in the image's header.
patched icon-entry-width-mismatch.ico "$one" 6 0808 "ok 8x8" fail \
    "the directory says 8 x 8, the image header 32 x 32: the directory counts"
patched icon-image-height-huge.ico "$one" $((22 + 8)) "$(le32 0x7ffffffe)" "ok 32x32" fail \
    "an image header claiming a height of 2^30 rows, which the directory overrides"
patched icon-image-width-huge.ico "$one" $((22 + 4)) "$(le32 0x10000)" "ok 32x32" fail \
    "an image header 65536 pixels wide, which the directory overrides"
patched icon-image-bits-7.ico "$one" $((22 + 14)) "$(le16 7)" fail fail "an image of 7 bits per pixel"
patched icon-image-header-size-0.ico "$one" 22 "$(le32 0)" "ok 32x32" fail "an image header whose size field is 0"
head -c 30 "$one" >"$out/icon-cut-in-image-header.ico"
add icon-cut-in-image-header.ico fail fail "ends inside the image header"
head -c $(($(size_of "$one") / 2)) "$one" >"$out/icon-cut-halfway.ico"
add icon-cut-halfway.ico fail fail "ends halfway through the pixels"
head -c 6 "$one" >"$out/icon-directory-header-only.ico"
add icon-directory-header-only.ico fail fail "the directory header alone"
from_hex 00000100 >"$out/icon-magic-only.ico"
add icon-magic-only.ico fail fail "the four bytes of the icon signature alone"
patched icon-cursor.cur "$one" 2 0200 fail fail "a cursor file, which is not an icon"
head -c $(($(size_of "$out/icon-256x256-png.ico") / 2)) "$out/icon-256x256-png.ico" >"$out/icon-png-cut-halfway.ico"
add icon-png-cut-halfway.ico fail fail "a PNG image inside an icon, ends halfway"

# --- anything else ----------------------------------------------------------------------------------

convert "$work/source.png" -strip "$out/other-picture.png"
add other-picture.png fail fail "a PNG: there is no PNG decoder"
cp "$out/other-picture.png" "$out/other-png-named.jpg"
add other-png-named.jpg fail fail "a PNG named .jpg"
cp "$out/other-picture.png" "$out/other-png-named.bmp"
add other-png-named.bmp fail fail "a PNG named .bmp"
convert "$work/source.png" -strip GIF:"$out/other-gif-named.jpg"
add other-gif-named.jpg fail fail "a GIF named .jpg"
: >"$out/other-empty.jpg"
add other-empty.jpg fail fail "an empty file"
pseudo_random 4096 noise >"$out/other-random.jpg"
add other-random.jpg fail fail "4096 bytes of noise"
printf 'This is not a picture.\nJust some text in a file named like one.\n' >"$out/other-text-named.bmp"
add other-text-named.bmp fail fail "text named .bmp"
printf 'BM is where this text starts, so it claims to be a bitmap.\n' >"$out/other-text-starting-bm.bmp"
add other-text-starting-bm.bmp fail fail "text that starts with BM"
{ from_hex 424d; cat "$base"; } >"$out/other-bm-then-jpeg.bmp"
add other-bm-then-jpeg.bmp fail fail "BM followed by a JPEG"
{ from_hex 0000; cat "$base"; } >"$out/other-jpeg-behind-two-bytes.jpg"
add other-jpeg-behind-two-bytes.jpg fail fail "a JPEG behind two zero bytes"
# The folder is made by the test, since an empty folder cannot be kept in the repository.
printf '%s\t%s\t%s\t%s\n' "x.jpg/" fail fail "a folder named x.jpg" >>"$manifest"

count=$(($(wc -l <"$manifest") - 1))
echo "make_corpus.sh: $count entries, $(du -sb "$out" | cut -f1) bytes in $out"
