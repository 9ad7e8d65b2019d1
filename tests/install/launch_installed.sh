#!/usr/bin/env bash
# Run by mmdebstrap in the package test, with the fresh system's mounts in place: checks the tree the
# package installed and starts the program from its menu entry as an unprivileged user.
# Usage: launch_installed.sh <root of the fresh system>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../window/display.sh"
source "$here/installed.sh"
check_installed_tree "$1" /usr
# The labels are drawn in Arial; the fonts the package depends on must stand in for it.
[[ $(chroot "$1" fc-match -f '%{family}' arial) == *"Liberation Sans"* ]] ||
    fail "Arial is drawn with $(chroot "$1" fc-match -f '%{family}' arial)"
# The widgets' interface font, which the program registers from the Windows emulator's font folder.
[[ -f "$1/usr/share/wine/fonts/tahoma.ttf" ]] || fail "the interface font (fonts-wine) is not installed"
launch_from_entry "$1" /usr chroot --userspec=65534:65534 "$1"
