#!/usr/bin/env bash
# Whole-process previews: the program's image layer (preview_file) against other image tools, each
# started as a process of its own that reads one picture file and writes the picture fitted inside
# a box as PPM. Peers: vipsthumbnail, ImageMagick with -define jpeg:size (the box, so that it may
# decode at the smallest scale that still covers it), Qt's QImageReader with setScaledSize and
# gdk-pixbuf's file-at-size loader (qt_reader_preview, pixbuf_preview). The tools run in turn, one
# after the other for every round, pinned to one core; the figure is each tool's median wall time
# and the program's against the best peer's.
#
#   bench/preview_peers.sh [build folder] [rounds] [cpu]     (defaults: build, 15, 2)
#
# Boxes: "preview" is the preview pane's own size (150 pixels high: the program decodes at 1/8);
# 400x300 is a box at which the program's rule of decoding at least twice the shown size needs
# 2/8 for these pictures while the peers still decode at 1/8.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
rounds=${2:-15}
cpu=${3:-2}
pictures="$build/bench/pictures"
[[ -s "$pictures/baseline-48mp.jpg" ]] || "$root/bench/make_pictures.sh" "$build" >/dev/null
magick=$(command -v convert-im6.q16 || command -v convert)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# Prints the command line of one tool for a picture and a box (W H; 0 0 for the preview's own size).
command_of() {  # tool file w h
    local tool=$1 file=$2 w=$3 h=$4
    local bw=$w bh=$h
    if ((w == 0)); then  # the preview's size: 150 high, as wide as the picture's aspect gives
        read -r bw bh < <("$build/bench/preview_file" "$file")
    fi
    case $tool in
        program) if ((w == 0)); then echo "$build/bench/preview_file $file $out/program.ppm"
                 else echo "$build/bench/preview_file --box ${w}x$h $file $out/program.ppm"; fi ;;
        vips) echo "vipsthumbnail $file --size ${bw}x$bh -o $out/vips.ppm" ;;
        magick) echo "$magick -define jpeg:size=${bw}x$bh $file -thumbnail ${bw}x$bh ppm:$out/magick.ppm" ;;
        qt) echo "$build/bench/qt_reader_preview $bw $bh $file $out/qt.ppm" ;;
        pixbuf) echo "$build/bench/pixbuf_preview $bw $bh $file $out/pixbuf.ppm" ;;
    esac
}

tools=(program vips magick qt pixbuf)
echo "| picture | box | program | vipsthumbnail | ImageMagick | QImageReader | gdk-pixbuf | program / best peer |"
echo "|---|---|---|---|---|---|---|---|"
for picture in baseline-2mp.jpg baseline-12mp.jpg baseline-24mp.jpg baseline-48mp.jpg progressive-24mp.jpg bitmap-12mp.bmp; do
    for box in "0 0" "400 300"; do
        read -r w h <<<"$box"
        declare -A cmd=() times=()
        for tool in "${tools[@]}"; do
            cmd[$tool]=$(command_of "$tool" "$pictures/$picture" "$w" "$h")
            times[$tool]=""
            # The warm-up puts the file in the page cache; a tool that fails it is left out ("-").
            taskset -c "$cpu" ${cmd[$tool]} >/dev/null 2>&1 || cmd[$tool]=""
        done
        for _ in $(seq "$rounds"); do
            for tool in "${tools[@]}"; do
                [[ -n ${cmd[$tool]} ]] || continue
                start=$(now_us)
                taskset -c "$cpu" ${cmd[$tool]} >/dev/null 2>&1 || true
                times[$tool]+="$(($(now_us) - start)) "
            done
        done
        row="| $picture | $( ((w == 0)) && echo preview || echo "${w}x$h") |"
        best=""
        for tool in "${tools[@]}"; do
            if [[ -z ${cmd[$tool]} ]]; then
                row+=" - |"
                [[ $tool == program ]] && mine=""
                continue
            fi
            m=$(tr ' ' '\n' <<<"${times[$tool]}" | grep . | median)
            row+=" $(awk -v m="$m" 'BEGIN {printf "%.1f", m / 1000}') |"
            if [[ $tool == program ]]; then
                mine=$m
            elif [[ -z $best ]] || awk -v a="$m" -v b="$best" 'BEGIN {exit !(a < b)}'; then
                best=$m
            fi
        done
        if [[ -n $mine && -n $best ]]; then
            echo "$row $(awk -v a="$mine" -v b="$best" 'BEGIN {printf "%.2f", a / b}') |"
        else
            echo "$row - |"
        fi
        unset cmd times
    done
done
echo
echo "milliseconds, median of $rounds rounds, whole process, pinned to cpu $cpu; load: $(cut -d' ' -f1-3 /proc/loadavg)"
