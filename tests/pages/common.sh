# Shared by the page tests: sourced, with the gallery tool and page_probe as $1 and $2.
tool=$1
probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The browser keeps files in the runtime folder: one of the test's own, removed with the rest.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A picture of one colour: picture FILE WIDTH HEIGHT COLOUR (any format ImageMagick writes).
picture() {
    convert -size "$2x$3" "xc:#$4" "$1"
}

# Makes a gallery with make_gallery's options; fails the test when the run does not succeed.
make_gallery() {
    local output
    output=$("$tool" --quiet "$@" 2>&1) || fail "make_gallery $*: $output"
}

# The HTML validator's findings on a page, all of them faults: prints them and fails when there is
# one. The one warning left out is tidy 5.6's about loading="lazy" on <img>: the attribute is HTML's
# own (the living standard's, which every browser engine follows) but newer than that tidy, and
# nothing else gives lazy loading without script. Only that exact line is left out: tidy names any
# attribute it does not know "proprietary", so muting that message would let a misspelt one pass.
tidy_findings() {
    local report status=0
    report=$(tidy -q -e "$1" 2>&1) || status=$?
    ((status <= 1)) || { echo "$report"; return 1; }
    report=$(grep -v -E '^line [0-9]+ column [0-9]+ - Warning: <img> proprietary attribute "loading"$' <<<"$report" || true)
    [[ -z "$report" ]] || { echo "$report"; return 1; }
}

# A headless browser's screenshot of a page: screenshot PAGE PNG WIDTH HEIGHT.
screenshot() {
    local sandbox=()
    [[ $(id -u) -eq 0 ]] && sandbox=(--no-sandbox)
    local profile
    profile=$(mktemp -d "$work/profile.XXXXXX")
    timeout 60 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$profile" \
        --hide-scrollbars --screenshot="$2" --window-size="$3,$4" "file://$1" >/dev/null 2>&1 ||
        fail "chromium could not show $1"
    [[ -s "$2" ]] || fail "no screenshot of $1"
}

# The value of one key of page_probe's screenshot measures: measure FACTS KEY.
measure() {
    awk -v key="$2" '$1 == key {print $2}' <<<"$1"
}
