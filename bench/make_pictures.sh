#!/usr/bin/env bash
# Makes the pictures the preview benchmark decodes: make_pictures.sh <build folder> [<output folder>].
# photo_like_picture (built with the benchmark) draws the content; cjpeg writes the baseline JPEGs at
# quality 90 (4:2:0, standard Huffman tables, as cameras write them), jpegtran turns the 24-megapixel
# one into a progressive file with the same pixels, ImageMagick writes the 24-bit BMP. The files are
# big (about 90 MB together), so they go into the build folder, never into the repository. A picture
# that is already there is kept.
set -euo pipefail
if (($# < 1 || $# > 2)); then
    echo "usage: $0 <build folder> [<output folder>]" >&2
    exit 2
fi
build=$1
drawer="$build/bench/photo_like_picture"
output=${2:-"$build/bench/pictures"}
if [[ ! -x "$drawer" ]]; then
    echo "$drawer is missing: build the project first (scripts/build.sh <build folder>)" >&2
    exit 1
fi
mkdir -p "$output"

# Writes the file through a temporary name, so that an interrupted run leaves no half picture.
make() {
    local name=$1
    shift
    if [[ -s "$output/$name" ]]; then
        return
    fi
    echo "making $output/$name"
    "$@" >"$output/$name.part"
    mv "$output/$name.part" "$output/$name"
}

baseline() {  # width height seed
    "$drawer" "$1" "$2" "$3" | cjpeg -quality 90
}

bitmap() {  # width height seed
    "$drawer" "$1" "$2" "$3" | convert ppm:- -type TrueColor BMP3:-
}

make baseline-2mp.jpg baseline 1632 1224 2
make baseline-12mp.jpg baseline 4000 3000 12
make baseline-24mp.jpg baseline 6000 4000 24
make baseline-48mp.jpg baseline 8000 6000 48
make progressive-24mp.jpg jpegtran -copy none -progressive "$output/baseline-24mp.jpg"
make bitmap-12mp.bmp bitmap 4000 3000 12
ls -l "$output"
