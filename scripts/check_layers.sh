#!/usr/bin/env bash
# Checks the includes of the program's sources (src/) against its layers, from the bottom:
#
#   system/       files, gallery files, the lock, threads, the settings file, the remote folder,
#                 memory figures, the test gate: the operating system's services
#   codecs/       JPEG and bitmap decoders, the DC decoder, the encoder, the lossless copy, EXIF,
#                 pixel buffers, colour profiles
#   toolkit/      the gadget toolkit over Qt Widgets, the image toolkit, dialogs, the colouring kit,
#                 the application object, timers, termination signals
#   gallery/      the gallery engine: system/ and codecs/ (the layers below it)
#   upload/       the upload of a gallery to a server: the layers below and the gallery's record
#   app/          state, settings, skin, texts
#   window/       the window and its pictures
#   interaction/  what the user does
#   main.cpp, startup.*   the top
#
# system/, codecs/ and toolkit/ together are the platform: the only folders that speak Qt, libjpeg
# and the operating system. A file includes only its own layer and the layers below it. Outside the
# platform, a file includes no header of a system library (any <....h>: POSIX, libjpeg, TurboJPEG,
# C headers) and no Qt header (<Q...>), only the C++ standard library and the program's own
# headers; each platform folder's qt/ is for the platform alone, and the platform folders' own
# headers (the contracts) include no Qt or libjpeg header.
# No two sources include each other, directly or round a longer loop.
#
# Prints each offending include as file:line and exits 1 when there is one.
#
#   scripts/check_layers.sh [SOURCE_FOLDER]     (default: src/ of this repository)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src=$(cd "${1:-$root/src}" && pwd)

rank() {
    case $1 in
        system/*) echo 0 ;;
        codecs/*) echo 1 ;;
        toolkit/*) echo 2 ;;
        gallery/*) echo 3 ;;
        upload/*) echo 4 ;;
        app/*) echo 5 ;;
        window/*) echo 6 ;;
        interaction/*) echo 7 ;;
        */*) echo unknown ;;
        *) echo 8 ;;
    esac
}

# The platform's layers, the only ones that speak Qt, libjpeg and the operating system.
platform_rank=2
in_platform() { [[ $1 != unknown && $1 -le $platform_rank ]]; }

faults=0
fault() {
    echo "$1: $2" >&2
    faults=$((faults + 1))
}

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r -d '' path; do
    file=${path#"$src"/}
    own=$(rank "$file")
    if [[ $own == unknown ]]; then
        fault "$file" "a folder that is no layer (system, codecs, toolkit, gallery, upload, app, window, interaction)"
        continue
    fi
    while IFS=: read -r line text; do
        [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\<\"])([^\>\"]+)[\>\"] ]] || continue
        kind=${BASH_REMATCH[1]}
        header=${BASH_REMATCH[2]}
        where="$file:$line"
        if [[ $kind == '<' ]]; then
            if ! in_platform "$own"; then
                if [[ $header == Q* ]]; then
                    fault "$where" "Qt header <$header> outside the platform (system/, codecs/, toolkit/)"
                elif [[ $header == *.h ]]; then
                    fault "$where" "system header <$header> outside the platform (system/, codecs/, toolkit/)"
                fi
            elif [[ $file != */qt/* && $file == *.h ]] &&
                [[ $header == Q* || $header =~ ^(jpeglib|jerror|jconfig|jmorecfg|turbojpeg)\.h$ ]]; then
                fault "$where" "<$header> in a contract header of $(dirname "$file")/ (headers that speak it go to $(dirname "$file")/qt/)"
            fi
            continue
        fi
        if [[ ! -f $src/$header ]]; then
            fault "$where" "\"$header\" is no file under src/"
            continue
        fi
        theirs=$(rank "$header")
        if [[ $header == */qt/* ]] && ! in_platform "$own"; then
            fault "$where" "\"$header\" is inside the platform; include its contract header instead"
        fi
        if [[ $theirs == unknown || $theirs -gt $own ]]; then
            fault "$where" "\"$header\" is a layer above $(dirname "$file")/"
        fi
        echo "${file%.*} ${header%.*}" >>"$edges"
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$path" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

# tsort names the sources of every loop it finds.
if ! loops=$(tsort "$edges" 2>&1 >/dev/null); then
    fault "src" "sources that include each other: $(grep -v 'input contains a loop' <<<"$loops" |
        sed 's/^tsort: //' | tr '\n' ' ')"
fi

if ((faults)); then
    echo "check_layers.sh: $faults include(s) against the layers" >&2
    exit 1
fi
echo "check_layers.sh: every include of src/ keeps to its layer"
