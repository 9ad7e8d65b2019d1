#!/usr/bin/env bash
# Checks the includes of the program's sources (src/) against its layers, from the bottom:
#
#   platform/     the only layer that speaks Qt, libjpeg and the operating system
#   gallery/      the gallery engine: platform/ only
#   upload/       the upload of a gallery to a server: platform/ and the gallery's record
#   app/          state, settings, skin, texts
#   window/       the window and its pictures
#   interaction/  what the user does
#   main.cpp, startup.*   the top
#
# A file includes only its own layer and the layers below it. Outside platform/, a file includes
# no header of a system library (any <....h>: POSIX, libjpeg, TurboJPEG, C headers) and no Qt
# header (<Q...>), only the C++ standard library and the program's own headers; platform/qt/ is for
# platform/ alone, and platform/'s own headers (the contracts) include no Qt or libjpeg header.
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
        platform/*) echo 0 ;;
        gallery/*) echo 1 ;;
        upload/*) echo 2 ;;
        app/*) echo 3 ;;
        window/*) echo 4 ;;
        interaction/*) echo 5 ;;
        */*) echo unknown ;;
        *) echo 6 ;;
    esac
}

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
        fault "$file" "a folder that is no layer (platform, gallery, upload, app, window, interaction)"
        continue
    fi
    while IFS=: read -r line text; do
        [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\<\"])([^\>\"]+)[\>\"] ]] || continue
        kind=${BASH_REMATCH[1]}
        header=${BASH_REMATCH[2]}
        where="$file:$line"
        if [[ $kind == '<' ]]; then
            if [[ $own != 0 ]]; then
                if [[ $header == Q* ]]; then
                    fault "$where" "Qt header <$header> outside platform/"
                elif [[ $header == *.h ]]; then
                    fault "$where" "system header <$header> outside platform/"
                fi
            elif [[ $file != platform/qt/* && $file == *.h ]] &&
                [[ $header == Q* || $header =~ ^(jpeglib|jerror|jconfig|jmorecfg|turbojpeg)\.h$ ]]; then
                fault "$where" "<$header> in a contract header of platform/ (headers that speak it go to platform/qt/)"
            fi
            continue
        fi
        if [[ ! -f $src/$header ]]; then
            fault "$where" "\"$header\" is no file under src/"
            continue
        fi
        if [[ $header == platform/qt/* && $file != platform/* ]]; then
            fault "$where" "\"$header\" is inside platform/; include its contract header instead"
        fi
        theirs=$(rank "$header")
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
