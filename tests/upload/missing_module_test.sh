#!/usr/bin/env bash
# An upload by a program that cannot find its upload module (a copy of the tool in a folder of its
# own) fails as one that reaches no server does, says why, and contacts no server.
# Usage: missing_module_test.sh <upload_gallery> <make_gallery>
set -euo pipefail
upload_gallery=$1
make_gallery=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

mkdir "$work/pictures" "$work/gallery" "$work/alone"
convert -size 64x48 xc:red "$work/pictures/a.jpg"
"$make_gallery" "$work/gallery" "$work/pictures/a.jpg" >/dev/null
cp "$upload_gallery" "$work/alone/"
status=0
output=$("$work/alone/$(basename "$upload_gallery")" "$work/gallery" "sftp://nobody@127.0.0.1:1/gallery" 2>&1) || status=$?
[[ $status == 1 ]] || fail "ended with $status: $output"
[[ $output == *"detail the upload module could not be loaded: libbildkranz_remote.so"* ]] ||
    fail "does not say that the module is missing: $output"
[[ $output == *"result stop=connect uploaded=0 "* ]] || fail "not a failed connection: $output"
# The tool where it was built finds its module.
output=$("$upload_gallery" "$work/gallery" "sftp://nobody@127.0.0.1:1/gallery" 2>&1) || true
[[ $output != *"upload module"* ]] || fail "the built tool does not find its module: $output"
echo "missing upload module: the upload fails with its reason"
