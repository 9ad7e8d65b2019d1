#!/usr/bin/env bash
# The gallery benchmark: gallery_benchmark.sh [--build FOLDER] [STEP ...]
#
# Steps (all of them, in this order, when none is named):
#   pictures  200 photo-like JPEGs of 12 MP into FOLDER/bench/gallery/pictures-12mp (4000 x 3000,
#             4:2:0, quality 90, an Exif block as cameras write it; every fifth one stands upright
#             through orientation 6, every fifth one is drawn portrait) and 1000 of 2 MP into
#             pictures-2mp for the memory check
#   peers     installs the gallery generators a user could pick instead (Debian's lazygal, llgal,
#             igal2, fgallery, jigl; thumbsup from npm into FOLDER/peers) and times each once on the
#             12 MP folder: pictures 1024x768, thumbnails 160x120, 4 x 4 per page
#   floor     gallery_floor: libjpeg-turbo's bare decode at the engine's scale plus the two encodes
#   ours      the engine's tool on the same folder with all cores, wall time and peak memory, and on
#             the 2 MP folder for memory against the number of workers
# Every figure goes to FOLDER/bench/gallery/results.txt as well as to the terminal. Nothing here is
# run by the test command: installing the peers needs the network and the run takes minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
if [[ ${1:-} == --build ]]; then
    build=$(cd "$2" && pwd)
    shift 2
fi
steps=("$@")
((${#steps[@]})) || steps=(pictures peers floor ours)

work="$build/bench/gallery"
pictures="$work/pictures-12mp"
small="$work/pictures-2mp"
results="$work/results.txt"
cores=$(nproc)
mkdir -p "$work"

note() { echo "$*" | tee -a "$results"; }

drawer="$build/bench/photo_like_picture"
floor="$build/bench/gallery_floor"

# The one Exif block the pictures carry: a big-endian TIFF header and one IFD entry, Orientation.
exif_block() {  # orientation 1..8
    printf '\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00'
    printf "\\x0$1"
    printf '\x00\x00\x00\x00\x00\x00'
}

# One picture: photo-like content, cjpeg at quality 90 (baseline, 4:2:0), the Exif block after the
# JFIF header. Written under a temporary name, so that an interrupted run leaves no half picture.
make_picture() {  # file width height seed orientation
    local file=$1 width=$2 height=$3 seed=$4 orientation=$5
    [[ -s "$file" ]] && return 0
    "$drawer" "$width" "$height" "$seed" | cjpeg -quality 90 >"$file.part.jpg"
    {
        head -c 20 "$file.part.jpg"
        exif_block "$orientation"
        tail -c +21 "$file.part.jpg"
    } >"$file.part"
    rm "$file.part.jpg"
    mv "$file.part" "$file"
}
export -f make_picture exif_block
export drawer

# Lines of "file width height seed orientation" for a set of count pictures of width x height.
picture_list() {  # folder count width height seed-base
    local folder=$1 count=$2 width=$3 height=$4 base=$5 i
    for ((i = 1; i <= count; ++i)); do
        local name
        name=$(printf 'DSC_%04d.jpg' "$i")
        case $((i % 5)) in
            1) echo "$folder/$name $width $height $((base + i)) 6" ;;   # stored landscape, shown upright
            3) echo "$folder/$name $height $width $((base + i)) 1" ;;   # drawn portrait
            *) echo "$folder/$name $width $height $((base + i)) 1" ;;
        esac
    done
}

step_pictures() {
    if [[ ! -x "$drawer" ]]; then
        echo "$drawer is missing: build the project first (scripts/build.sh build)" >&2
        exit 1
    fi
    mkdir -p "$pictures" "$small"
    echo "making pictures (12 MP: $pictures, 2 MP: $small)"
    { picture_list "$pictures" 200 4000 3000 1000; picture_list "$small" 1000 1632 1224 5000; } |
        xargs -P "$cores" -L 1 bash -c 'make_picture "$@"' _
    echo "$(ls "$pictures" | wc -l) pictures of 12 MP ($(du -sh "$pictures" | cut -f1)), $(ls "$small" | wc -l) of 2 MP ($(du -sh "$small" | cut -f1))"
}

# Runs a command once, cold of nothing but the page cache (the pictures were read just before), and
# notes its wall time and peak resident size.
timed() {  # label command...
    local label=$1
    shift
    local log="$work/$label.log"
    local start end status=0 stamp="$work/$label.stamp"
    touch "$stamp"
    start=$(date +%s.%N)
    /usr/bin/time -f '%e s wall, %U s user, %S s system, %M KB peak' -o "$work/$label.time" "$@" >"$log" 2>&1 || status=$?
    end=$(date +%s.%N)
    local written
    written=$(find "$work" -type f -iname '*.jp*g' -newer "$stamp" | wc -l)
    note "$(printf '%-10s %8.2f s wall  (exit %d; %s; %d JPEG files written)' "$label" \
        "$(echo "$end - $start" | bc)" "$status" "$(tail -n 1 "$work/$label.time")" "$written")"
}

install_peers() {
    local packages=(lazygal llgal igal2 fgallery liblcms2-utils jigl libimage-exiftool-perl graphicsmagick imagemagick
                    libjpeg-turbo-progs bc time nodejs npm)
    local missing=() package status
    for package in "${packages[@]}"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        [[ "$status" == "install ok installed" ]] || missing+=("$package")
    done
    if ((${#missing[@]})); then
        # A node that is not Debian's may already bring its own npm.
        if command -v npm >/dev/null; then
            missing=("${missing[@]/npm/}")
            missing=("${missing[@]/nodejs/}")
        fi
        export DEBIAN_FRONTEND=noninteractive
        apt-get -o DPkg::Lock::Timeout=600 update -qq
        # shellcheck disable=SC2068
        apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends ${missing[@]}
    fi
    if [[ ! -x "$build/peers/thumbsup/node_modules/.bin/thumbsup" ]]; then
        # Its one native module, better-sqlite3, is compiled here against the installed node's
        # headers (npm runs its build script only when the package file allows it).
        mkdir -p "$build/peers/thumbsup"
        cat >"$build/peers/thumbsup/package.json" <<'JSON'
{ "dependencies": { "thumbsup": "^2.18.0" }, "allowScripts": { "better-sqlite3": true } }
JSON
        local nodedir=()
        [[ -d /usr/include/node ]] && nodedir=(--nodedir=/usr)
        (cd "$build/peers/thumbsup" && npm install --no-audit --no-fund "${nodedir[@]}")
    fi
}

step_peers() {
    install_peers
    out="$work/peers"
    mkdir -p "$out"
    # The peers keep settings in the home folder; give them one of their own.
    export HOME="$work/peers/home"
    mkdir -p "$HOME"
    # Some peers write into the picture folder: each gets a copy of it made of hard links.
    copy() { rm -rf "$out/$1-input" "$out/$1"; cp -al "$pictures" "$out/$1-input"; }
    cat "$pictures"/*.jpg >/dev/null   # into the page cache for everyone alike
    note "== peers on $(ls "$pictures" | wc -l) pictures of 12 MP, $cores cores, $(date -u '+%Y-%m-%d %H:%M')"

    local peer
    for peer in ${PEERS:-lazygal llgal igal2 fgallery jigl thumbsup}; do
        "peer_$peer"
    done
}

# Each peer as a user would run it for the benchmark's sizes.
peer_lazygal() {
    rm -rf "$out/lazygal"
    timed lazygal lazygal --quiet -o "$out/lazygal" -s medium=1024x768 -T 160x120 -n 16 "$pictures"
}
peer_llgal() {  # writes into the picture folder
    copy llgal
    timed llgal llgal -d "$out/llgal-input" --sx 1024 --sy 768 --tx 160 --ty 120 -w 4 --cf -u
}
peer_igal2() {  # writes into the picture folder; fits by height only
    copy igal2
    timed igal2 igal2 -d "$out/igal2-input" --bigy 768 -y 120 -w 4 --pagination 16 -u
}
peer_fgallery() {
    rm -rf "$out/fgallery"
    timed fgallery fgallery -j "$cores" -k -s -d -c none --max-full 1024x768 --max-thumb 160x120 \
        --min-thumb 120x90 "$pictures" "$out/fgallery"
}
peer_jigl() {  # writes into the picture folder; fits by height only
    copy jigl
    (cd "$out" && timed jigl jigl -rs n -iw 4 -ir 4 -sy 768 -ty 120 -wd "$out/jigl" "$out/jigl-input")
}
peer_thumbsup() {  # square thumbnails, pictures fitted by height
    rm -rf "$out/thumbsup"
    timed thumbsup "$build/peers/thumbsup/node_modules/.bin/thumbsup" --input "$pictures" \
        --output "$out/thumbsup" --thumb-size 160 --large-size 768 --photo-quality 85 \
        --photo-download link --include-videos false --album-page-size 16 --concurrency "$cores" \
        --usage-stats false --log info
}

step_floor() {
    if [[ ! -x "$floor" ]]; then
        echo "$floor is missing: build the project first (scripts/build.sh build)" >&2
        exit 1
    fi
    note "== floor on $pictures"
    "$floor" --threads="$cores" "$pictures"/*.jpg | tee -a "$results"
}

tool="$build/make_gallery"

# One run of the engine's tool into a fresh folder; notes its wall time, peak resident size and
# result line.
ours() {  # label picture-folder make_gallery-options...
    local label=$1 folder=$2
    shift 2
    local target="$work/ours/$label"
    rm -rf "$target"
    mkdir -p "$target"
    local start end status=0
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$work/$label.time" "$tool" --quiet "$@" --folder "$folder" "$target" \
        >"$work/$label.log" 2>&1 || status=$?
    end=$(date +%s.%N)
    local peak
    last_wall=$(echo "$end - $start" | bc)
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$label.time")
    note "$(printf '%-16s %7.3f s wall, peak %7.1f MB (exit %d; %s)' "$label" "$(echo "$end - $start" | bc)" \
        "$(echo "scale=1; $peak / 1024" | bc)" "$status" "$(grep '^result' "$work/$label.log")")"
}

step_ours() {
    if [[ ! -x "$tool" ]]; then
        echo "$tool is missing: build the project first (scripts/build.sh build)" >&2
        exit 1
    fi
    local empty="$work/empty"
    mkdir -p "$empty"
    cat "$pictures"/*.jpg "$small"/*.jpg >/dev/null   # into the page cache
    note "== ours ($tool) on $cores cores, $(date -u '+%Y-%m-%d %H:%M')"
    # Idle: the same tool on an empty list, which it refuses (stop=no-pictures, exit 1) before it
    # touches the folder.
    ours idle "$empty"
    # Five rounds of ours and the parallel floor in turn, so that both see the same load of a busy
    # machine; the median of each and the median of the rounds' ratios.
    local run ratios=() walls=() floors=()
    for run in 1 2 3 4 5; do
        ours "12mp-run$run" "$pictures" --size 1024x768 --thumb 160x120 --grid 4x4
        walls+=("$last_wall")
        floors+=("$("$floor" --threads="$cores" --runs=1 --parallel-only "$pictures"/*.jpg |
                    awk '/parallel floor/ {print $(NF-1)}')")
        ratios+=("$(echo "scale=3; ${walls[-1]} / ${floors[-1]}" | bc)")
        note "$(printf '%-16s %7.3f s wall; ours / parallel floor of this round: %s' parallel-floor "${floors[-1]}" "${ratios[-1]}")"
    done
    median() { printf '%s\n' "$@" | sort -g | sed -n 3p; }
    note "median of 5: ours $(median "${walls[@]}") s, parallel floor $(median "${floors[@]}") s, ratio of the rounds $(median "${ratios[@]}") (load average now: $(cut -d' ' -f1-3 /proc/loadavg))"
    # A rerun into a finished gallery with one picture more: only the new one is made.
    cp "$pictures/DSC_0001.jpg" "$work/extra-DSC_9999.jpg"
    local start end
    start=$(date +%s.%N)
    "$tool" --quiet --size 1024x768 --thumb 160x120 --grid 4x4 --folder "$pictures" \
        "$work/ours/12mp-run3" "$work/extra-DSC_9999.jpg" >"$work/12mp-rerun.log" 2>&1 || true
    end=$(date +%s.%N)
    note "$(printf '%-16s %7.3f s wall (%s)' 12mp-plus-one "$(echo "$end - $start" | bc)" "$(grep '^result' "$work/12mp-rerun.log")")"
    # Memory against the number of workers, on 1000 pictures of 2 MP.
    local workers
    for workers in 1 4 "$cores"; do
        ours "2mp-workers$workers" "$small" --size 1024x768 --thumb 160x120 --grid 4x4 --workers "$workers"
    done
    ours "12mp-workers1" "$pictures" --size 1024x768 --thumb 160x120 --grid 4x4 --workers 1
}

for step in "${steps[@]}"; do
    case $step in
        pictures | peers | floor | ours) "step_$step" ;;
        *) echo "unknown step: $step (pictures, peers, floor, ours)" >&2; exit 2 ;;
    esac
done
