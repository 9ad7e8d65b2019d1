#!/usr/bin/env bash
# `cmake --install` into a prefix whose name a menu entry must quote: exactly the program, its data
# files, the icons, the menu entry and the metadata land below it, the freedesktop validators accept
# the entry and the metadata, and GLib's desktop launcher starts the program from the entry in the
# data folder, where it shows its window and writes nothing.
# Usage: installed_files_test.sh <build folder> <reverse-DNS id> <data folder>
set -euo pipefail
build=$(cd "$1" && pwd)
export APP_ID=$2 DATA=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../window/display.sh"
source "$here/installed.sh"

work=$(mktemp -d)
start_virtual_display
trap 'stop_virtual_display; rm -rf "$work"' EXIT

# No %: the format writes it as %%, which GLib's launcher does not undo when it looks for the program.
prefix="$work/a prefix's \"name\" with \$HOME, \`date\` & more"
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
[[ $(find "$prefix" -type f | LC_ALL=C sort) == "$(expected_files "$prefix")" ]] ||
    fail "installed other files: $(find "$prefix" -type f)"
check_installed_tree "" "$prefix"
launch_from_entry "" "$prefix"
echo "installed files test passed"
