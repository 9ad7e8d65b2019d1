#!/usr/bin/env bash
# Draws the program's built-in pictures and writes them as baseline JPEGs next to this script:
# the four picker-button faces and their hover forms, the two language flags, the two option marks
# and the 32 x 32 window icon, and the program's icon for the desktop's menus as PNGs at 32 x 32 and
# 128 x 128. Needs ImageMagick 6 (convert) and the Liberation Serif font
# (Debian package fonts-liberation2). Run it from anywhere; it always writes into its own folder.
#
# Small shapes (icons, flag diagonals, marks) are drawn at a multiple of their size and averaged down
# with a box filter, which gives clean anti-aliasing; edges meant to be crisp sit on whole pixels.
set -euo pipefail

cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"

serif_font=/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf
if [[ ! -r $serif_font ]]; then
    echo "draw_pictures.sh: missing font $serif_font (install fonts-liberation2)" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Without the time stamps that ImageMagick writes by default, so that a new run gives the same bytes.
write_png() { # source target
    convert "$1" -background white -alpha remove -alpha off -colorspace sRGB -strip \
        -define png:exclude-chunks=date,time PNG24:"$2"
}

write_jpeg() { # source target
    convert "$1" -background white -alpha remove -alpha off -colorspace sRGB -type TrueColor \
        -strip -interlace none -sampling-factor 1x1 -quality 99 "$2"
}

# ---------------------------------------------------------------------------------------------
# Icons for the button faces, drawn at four times their size.

# A small grey camera, 22 x 16.
draw_camera() { # target
    local s=4
    convert -size $((22 * s))x$((16 * s)) xc:none \
        -stroke '#3c3c3c' -strokewidth $s \
        -fill '#8c8c8c' -draw "roundrectangle 26,6 54,22 4,4" \
        -fill '#555555' -draw "roundrectangle 60,6 74,16 3,3" \
        -fill '#9a9a9a' -draw "roundrectangle 4,14 83,58 9,9" \
        -stroke none -fill '#b4b4b4' -draw "roundrectangle 8,18 79,28 6,6" \
        -fill '#7a7a7a' -draw "roundrectangle 8,44 79,54 6,6" \
        -fill '#eaeaea' -stroke '#505050' -strokewidth 2 -draw "rectangle 64,22 76,29" \
        -fill '#5a5a5a' -stroke '#2e2e2e' -strokewidth $s -draw "circle 40,37 40,17" \
        -fill '#d0d0d0' -stroke none -draw "circle 40,37 40,21" \
        -fill '#26303e' -draw "circle 40,37 40,25" \
        -fill '#4a5a72' -draw "circle 40,37 40,30" \
        -fill '#ffffff' -draw "circle 36,33 36,30" \
        -filter Box -resize 25% "$1"
}

# Circles of the given radius stamped along a cubic Bezier curve: a thick round-ended stroke.
# (ImageMagick 6 closes stroked open paths with a chord, so curves are drawn this way.)
stamped_curve() { # radius x0 y0 x1 y1 x2 y2 x3 y3
    awk -v r="$1" -v x0="$2" -v y0="$3" -v x1="$4" -v y1="$5" -v x2="$6" -v y2="$7" \
        -v x3="$8" -v y3="$9" 'BEGIN {
        for (i = 0; i <= 48; i++) {
            t = i / 48; u = 1 - t
            x = u*u*u*x0 + 3*u*u*t*x1 + 3*u*t*t*x2 + t*t*t*x3
            y = u*u*u*y0 + 3*u*u*t*y1 + 3*u*t*t*y2 + t*t*t*y3
            printf "circle %.2f,%.2f %.2f,%.2f ", x, y, x + r, y
        }
    }'
}

# An orange-yellow folder, open, with a blue arrow curving up and out of it, 24 x 20. The arrow
# is drawn between the back and the front of the folder so that it rises from inside.
draw_folder() { # target
    local s=4
    local arrow=(34 62 34 34 44 18 62 16)
    convert -size $((24 * s))x$((20 * s)) xc:none \
        -draw "stroke-linejoin round" -stroke '#94600a' -strokewidth $s \
        -fill '#e0951c' -draw "polygon 4,26 26,26 33,33 84,33 84,76 4,76" \
        -stroke none -fill '#ffffff' -draw "$(stamped_curve 8 "${arrow[@]}")" \
        -draw "polygon 57,-1 91,16 57,33" \
        -fill '#1f5cc4' -draw "$(stamped_curve 4.5 "${arrow[@]}")" \
        -draw "polygon 60,4 84,16 60,28" \
        -stroke '#94600a' -strokewidth $s \
        -fill '#ffc63a' -draw "polygon 4,76 12,44 92,44 84,76" \
        -stroke none -fill '#ffe482' -draw "polygon 15,48 88,48 87,52 14,52" \
        -filter Box -resize 25% "$1"
}

# ---------------------------------------------------------------------------------------------
# Button faces. The button's own frame hides the outermost ring of a face, so the bevel is two
# rings deep (the inner ring alone still reads as raised) and the content keeps clear of the edge.

# The word is centred in the space left of the icon, on a baseline shared by all faces so that the
# word does not jump when the language or the hover state changes the face.
draw_face() { # width text icon icon_width icon_height target
    local w=$1 text=$2 icon=$3 iw=$4 ih=$5 target=$6 h=32 baseline=22
    local icon_x=$((w - 5 - iw)) icon_y=$(((h - ih) / 2))
    local ink ink_width ink_left text_x
    ink=$(convert -size "${w}x${h}" xc:none -font "$serif_font" -pointsize 16 -fill black \
        -annotate +0+$baseline "$text" -format '%@' info:)
    ink_width=${ink%%x*}
    ink_left=${ink#*+}
    ink_left=${ink_left%%+*}
    text_x=$((3 + (icon_x - 3 - ink_width) / 2 - ink_left))
    convert -size "${w}x${h}" gradient:'#f7f7f7-#d9d9d9' +antialias \
        -fill '#ececec' -draw "rectangle 0,0 $((w - 1)),0" -draw "rectangle 0,0 0,$((h - 1))" \
        -fill '#ffffff' -draw "rectangle 1,1 $((w - 2)),1" -draw "rectangle 1,1 1,$((h - 2))" \
        -fill '#5e5e5e' -draw "rectangle 0,$((h - 1)) $((w - 1)),$((h - 1))" \
        -draw "rectangle $((w - 1)),0 $((w - 1)),$((h - 1))" \
        -fill '#999999' -draw "rectangle 1,$((h - 2)) $((w - 2)),$((h - 2))" \
        -draw "rectangle $((w - 2)),1 $((w - 2)),$((h - 2))" \
        -antialias -font "$serif_font" -pointsize 16 -fill black -annotate +${text_x}+$baseline "$text" \
        "$icon" -geometry +${icon_x}+${icon_y} -composite \
        "$target"
}

# The hover form: the face under a red frame, full red at the edge and fading out inwards.
draw_hover() { # face target
    convert "$1" \( +clone -fill '#d81010' -colorize 100 \
        \( +clone -fx 'd = min(min(i, j), min(w - 1 - i, h - 1 - j));
                        d < 2 ? 1 : d < 3 ? 0.62 : d < 4 ? 0.28 : 0' \) \
        -alpha off -compose CopyOpacity -composite \) -compose Over -composite "$2"
}

# ---------------------------------------------------------------------------------------------
# Flags, 22 x 16. The button frame covers their outer rows and columns, so the stripes and the
# cross are balanced on the visible middle.

draw_german_flag() { # target
    convert -size 22x16 xc:'#000000' +antialias \
        -fill '#dd0000' -draw "rectangle 0,6 21,10" \
        -fill '#ffce00' -draw "rectangle 0,11 21,15" "$1"
}

# Union Jack at eight times its size: the diagonals get smooth edges, the upright cross is kept
# on whole pixels so that it stays sharp.
draw_english_flag() { # target
    local s=8
    convert -size $((22 * s))x$((16 * s)) xc:'#0a2d7a' \
        -stroke white -strokewidth 28 -draw "line -22,-16 198,144" -draw "line -22,144 198,-16" \
        -stroke '#cf1430' -strokewidth 11 -draw "line -22,-16 198,144" -draw "line -22,144 198,-16" \
        +antialias -stroke none -fill white \
        -draw "rectangle $((8 * s)),0 $((14 * s - 1)),$((16 * s - 1))" \
        -draw "rectangle 0,$((5 * s)) $((22 * s - 1)),$((11 * s - 1))" \
        -fill '#cf1430' \
        -draw "rectangle $((9 * s)),0 $((13 * s - 1)),$((16 * s - 1))" \
        -draw "rectangle 0,$((6 * s)) $((22 * s - 1)),$((10 * s - 1))" \
        -filter Box -resize 12.5% "$1"
}

# ---------------------------------------------------------------------------------------------
# Option marks, 10 x 10: a disc that fills the picture. The program keeps only the disc when it
# decodes the marks, so that they stand on a button face of any colour; the corners are drawn white.

draw_mark() { # rim_colour with_dot target
    local s=8
    local dot=()
    if [[ $2 == yes ]]; then dot=(-fill '#101010' -stroke none -draw "circle 40,40 40,24"); fi
    convert -size $((10 * s))x$((10 * s)) xc:white \
        -fill white -stroke "$1" -strokewidth 12 -draw "circle 40,40 40,6" \
        "${dot[@]}" -filter Box -resize 12.5% "$3"
}

# ---------------------------------------------------------------------------------------------
# Window icon, 32 x 32 unless another size is given: a fan of three framed pictures on a light-blue
# tile. Every size is drawn at 256 x 256 and averaged down.

draw_photo() { # width height content_args... -- target
    local w=$1 h=$2
    shift 2
    local args=()
    while [[ $1 != -- ]]; do args+=("$1"); shift; done
    local target=$2
    local border=12
    convert -size $((w - 2 * border))x$((h - 2 * border)) "${args[@]}" \
        -bordercolor '#fbfbf6' -border $border \
        -bordercolor '#6a6a6a' -border 3 "$target"
}

draw_icon() { # target [size]
    local s=8 size=256 icon_size=${2:-32}
    draw_photo 124 98 gradient:'#3a7a8e-#9fd6d0' \
        -fill '#2e5e44' -draw "ellipse 30,80 70,30 180,360" -- "$work/photo_back.miff"
    draw_photo 124 98 gradient:'#e86a3c-#ffd27a' \
        -fill '#fff3b0' -draw "circle 64,44 64,32" \
        -fill '#6b3a5a' -draw "polygon 0,74 24,48 44,62 70,36 100,74" -- "$work/photo_middle.miff"
    draw_photo 148 116 gradient:'#4f95ee-#c9e6ff' \
        -fill '#ffd22e' -draw "circle 94,26 94,13" \
        -fill '#3f9a3a' -draw "ellipse 28,94 66,38 180,360" \
        -fill '#5cb84a' -draw "ellipse 96,98 76,34 180,360" -- "$work/photo_front.miff"
    convert -size ${size}x${size} gradient:'#a8ccff-#4f86dc' \
        \( "$work/photo_back.miff" -background none -rotate -16 \) \
        -gravity center -geometry -30-34 -compose Over -composite \
        \( "$work/photo_middle.miff" -background none -rotate 13 \) \
        -geometry +32-38 -composite \
        \( "$work/photo_front.miff" -background none -rotate -3 \
            \( +clone -background '#102040' -shadow 60x6+0+0 \) +swap \
            -background none -layers merge +repage \) \
        -geometry +0+32 -composite \
        -gravity northwest +antialias -fill none -stroke '#2c5aa8' -strokewidth $s \
        -draw "rectangle 4,4 251,251" \
        -filter Box -resize "${icon_size}x${icon_size}" "$1"
}

# ---------------------------------------------------------------------------------------------

draw_camera "$work/camera.miff"
draw_folder "$work/folder.miff"

draw_face 80 Bilder "$work/camera.miff" 22 16 "$work/12.miff"
draw_face 120 Verzeichnis "$work/folder.miff" 24 20 "$work/13.miff"
draw_face 120 Directory "$work/folder.miff" 24 20 "$work/14.miff"
draw_face 80 Pics "$work/camera.miff" 22 16 "$work/15.miff"
draw_hover "$work/12.miff" "$work/88.miff"
draw_hover "$work/13.miff" "$work/89.miff"
draw_hover "$work/14.miff" "$work/90.miff"
draw_hover "$work/15.miff" "$work/91.miff"
draw_german_flag "$work/21.miff"
draw_english_flag "$work/22.miff"
draw_mark '#6b9ae6' no "$work/28.miff"
draw_mark '#1d52bc' yes "$work/29.miff"
draw_icon "$work/icon.miff"
draw_icon "$work/icon_128.miff" 128

write_jpeg "$work/12.miff" 12_pictures_german.jpg
write_jpeg "$work/13.miff" 13_folder_german.jpg
write_jpeg "$work/14.miff" 14_folder_english.jpg
write_jpeg "$work/15.miff" 15_pictures_english.jpg
write_jpeg "$work/21.miff" 21_flag_german.jpg
write_jpeg "$work/22.miff" 22_flag_english.jpg
write_jpeg "$work/28.miff" 28_mark_empty.jpg
write_jpeg "$work/29.miff" 29_mark_chosen.jpg
write_jpeg "$work/88.miff" 88_pictures_german_hover.jpg
write_jpeg "$work/89.miff" 89_folder_german_hover.jpg
write_jpeg "$work/90.miff" 90_folder_english_hover.jpg
write_jpeg "$work/91.miff" 91_pictures_english_hover.jpg
write_jpeg "$work/icon.miff" icon.jpg
write_png "$work/icon.miff" icon_32.png
write_png "$work/icon_128.miff" icon_128.png
