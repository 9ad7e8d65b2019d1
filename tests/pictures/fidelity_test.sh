#!/usr/bin/env bash
# How faithfully the gallery's pictures are shrunk: fidelity_test.sh MAKE_GALLERY
#
# Three made pictures, each shrunk into a 1024 x 768 box by the engine and by ImageMagick's careful
# reference (linear light, Lanczos), are compared: the PSNR against the reference; the bytes against
# the reference itself encoded by ImageMagick at quality 85; and, against the reference encoded the
# way the engine encodes its pictures (full-resolution colour, the fine tables at quality 85, by
# libjpeg's cjpeg), the loss in PSNR and the edge detail (mean absolute Laplacian of the grey
# picture): what is left when the encoding is the same, i.e. the shrinking's part. And the mean grey.
# Fails when a figure leaves its range.
set -euo pipefail
tool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
cd "$work"

# A photo-like plasma with noise at 12 MP; ImageMagick's wizard enlarged to fit 1800 x 2180; 1-px
# black and white lines at 4096 x 3072.
convert -size 4000x3000 -seed 7 plasma:fractal -attenuate 0.4 +noise Gaussian -quality 92 photo.jpg &
convert wizard: -filter Lanczos -resize 1800x2180 -quality 92 wizard.jpg &
convert -size 4096x1 xc:black -size 4096x1 xc:white -append -write mpr:pair +delete -size 4096x3072 tile:mpr:pair \
    lines.png &
wait

# The engine's fine tables at quality 85 (libjpeg's scaling: 30 % of the steps at quality 50), for
# cjpeg: brightness, then colour.
python3 -c '
for first, growth in ((90, 5), (100, 10)):
    for row in range(8):
        print(" ".join(str(((first + growth * (row + column) + 1) // 3 * 30 + 50) // 100) for column in range(8)))
' >fine85.txt

figure() { convert "$@" info:; }
edge() { figure "$1" -colorspace gray -morphology Convolve Laplacian:0 -evaluate abs 0 -format '%[fx:mean]'; }
within() {  # value low high
    [[ $(echo "$1 >= $2 && $1 <= $3" | bc -l) == 1 ]]
}

# name  least-PSNR  most-loss  most-bytes  edge-low edge-high  grey-low grey-high
cases=(
    "photo 35.5 0.2 1.3 0.95 1.05 0 255"
    "wizard 39.0 0.2 1.3 0.95 1.05 0 255"
    "lines 40 99 99 0 99 180 196"
)
printf '%-8s %8s %8s %7s %7s %7s %10s\n' picture PSNR loss bytes edge grey size
for line in "${cases[@]}"; do
    read -r name psnrLeast lossMost bytesMost edgeLow edgeHigh greyLow greyHigh <<<"$line"
    source=$(ls "$name".*)
    mkdir -p "in-$name" "out-$name"
    cp "$source" "in-$name/"
    "$tool" --quiet --size 1024x768 --thumb 160x120 --folder "in-$name" "out-$name" >/dev/null
    convert "$source" -auto-orient -colorspace RGB -filter Lanczos -resize 1024x768 -colorspace sRGB "ref-$name.png"
    convert "ref-$name.png" -quality 85 "ref85-$name.jpg"
    convert "ref-$name.png" "ref-$name.ppm"
    cjpeg -qtables fine85.txt -qslots 0,1,1 -sample 1x1,1x1,1x1 -outfile "reffine-$name.jpg" "ref-$name.ppm"
    picture=out-$name/pictures/$(grep -o 'src="[^"]*\.jpg"' "out-$name/pictures/$name.html" | head -1 | cut -d'"' -f2)
    psnr=$(compare -metric PSNR "$picture" "ref-$name.png" null: 2>&1 || true)
    ceiling=$(compare -metric PSNR "reffine-$name.jpg" "ref-$name.png" null: 2>&1 || true)
    [[ $psnr == inf ]] && psnr=99
    [[ $ceiling == inf ]] && ceiling=99
    loss=$(echo "$ceiling - $psnr" | bc)
    bytes=$(echo "scale=3; $(stat -c %s "$picture") / $(stat -c %s "ref85-$name.jpg")" | bc)
    detail=$(echo "scale=3; $(edge "$picture") / $(edge "reffine-$name.jpg")" | bc)
    grey=$(figure "$picture" -colorspace gray -format '%[fx:mean*255]')
    printf '%-8s %8.2f %8.2f %7.2f %7.3f %7.1f %10s\n' "$name" "$psnr" "$loss" "$bytes" "$detail" "$grey" \
        "$(identify -format '%wx%h' "$picture")"
    within "$psnr" "$psnrLeast" 999 || { echo "FAIL: $name: PSNR $psnr below $psnrLeast" >&2; fail=1; }
    within "$loss" -99 "$lossMost" || { echo "FAIL: $name: $loss dB below the encoded reference" >&2; fail=1; }
    within "$bytes" 0 "$bytesMost" || { echo "FAIL: $name: $bytes x the reference's bytes" >&2; fail=1; }
    within "$detail" "$edgeLow" "$edgeHigh" || { echo "FAIL: $name: edge detail $detail" >&2; fail=1; }
    within "$grey" "$greyLow" "$greyHigh" || { echo "FAIL: $name: mean grey $grey" >&2; fail=1; }
done
exit "$fail"
