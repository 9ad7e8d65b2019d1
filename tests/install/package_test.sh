#!/usr/bin/env bash
# The Debian package as a user meets it. CPack builds it from this build; its file list and its
# dependency line are checked. With the Debian archive reachable, mmdebstrap makes a fresh minimal
# Debian 12 for this run (taking what it can from the local package cache), apt installs the package
# there with the dependencies it names (not what they only recommend), and GLib's desktop launcher
# starts the program from the installed menu entry, as an unprivileged user, on a virtual display:
# its window must appear, its current folder must be the entry's Path, and closing it must leave
# nothing written. Without the archive (or where no changed root can be made), dpkg unpacks the
# package into an empty root and the installed file list and dependency line are checked.
# Usage: package_test.sh <build folder> <reverse-DNS id> <data folder>
set -euo pipefail
build=$(cd "$1" && pwd)
export APP_ID=$2 DATA=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../window/display.sh"
source "$here/installed.sh"

work=$(mktemp -d)
cleanup() { stop_virtual_display; rm -rf "$work"; }
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null ||
    fail "cpack could not build the package"
debs=("$work"/package/*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}

# Every library the program and its two modules link comes from a package named in Depends
# with a lowest version, as dpkg-shlibdeps gives it; the fonts, which no library links, are named too.
depends=$(dpkg-deb -f "$deb" Depends)
dpkg-deb -x "$deb" "$work/unpacked"
libraries=$(readelf -d "$work/unpacked/usr/bin/bildkranz" "$work/unpacked/usr/lib/bildkranz/libbildkranz_remote.so" \
    "$work/unpacked/usr/lib/bildkranz/libbildkranz_web_preview.so" |
    sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort -u)
[[ $libraries == *libQt6Widgets.so.6* ]] || fail "readelf found no Qt library in the program: $libraries"
[[ $libraries == *libcurl* ]] || fail "readelf found no transfer library in the upload module: $libraries"
for library in $libraries; do
    found=
    for package in $(dpkg -S "*/$library" 2>/dev/null | cut -d: -f1 | sort -u); do
        [[ ", $depends" == *", $package (>= "* ]] && found=$package
    done
    [[ -n $found ]] || fail "no package of $library in Depends: $depends"
done
for font_package in fonts-liberation2 fonts-wine; do
    [[ ", $depends" == *", $font_package"* ]] || fail "Depends lacks $font_package: $depends"
done
[[ $(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./|/|' | LC_ALL=C sort) == "$(expected_files /usr)" ]] ||
    fail "the package holds other files: $(dpkg-deb -c "$deb" | awk '{print $NF}')"

mirror=${BILDKRANZ_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${BILDKRANZ_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
# A fresh system needs the archive, root and a mount namespace of its own (a container may not
# allow one); without them the package is only unpacked.
unpack_only=
if ! timeout 30 /usr/lib/apt/apt-helper download-file "$mirror/dists/bookworm/InRelease" \
        "$work/InRelease" >/dev/null 2>&1; then
    unpack_only="the Debian archive is out of reach"
elif [[ $(id -u) != 0 ]] || ! unshare --mount true 2>/dev/null; then
    unpack_only="a changed root with mounts of its own cannot be made here"
fi
if [[ -n $unpack_only ]]; then
    echo "$unpack_only: unpacking with dpkg --root only"
    mkdir -p "$work/root/var/lib/dpkg/updates" "$work/root/var/lib/dpkg/info"
    touch "$work/root/var/lib/dpkg/status"
    dpkg --root="$work/root" --force-depends --force-not-root --unpack "$deb" >/dev/null ||
        fail "dpkg could not unpack the package"
    [[ $(dpkg --root="$work/root" -L bildkranz | LC_ALL=C sort | while read -r f; do
             [[ -f $work/root$f ]] && echo "$f"; done) == "$(expected_files /usr)" ]] ||
        fail "dpkg installed other files: $(dpkg --root="$work/root" -L bildkranz)"
    [[ $(dpkg-query --root="$work/root" -W -f='${Depends}' bildkranz) == "$depends" ]] ||
        fail "the installed package lost its dependency line"
    check_installed_tree "$work/root" /usr
    echo "package test passed (unpacked only)"
    exit 0
fi

start_virtual_display
trap cleanup EXIT
export PACKAGE_TEST_DEB=$deb PACKAGE_TEST_HELPERS=$here PACKAGE_TEST_LOG=$work/apt.log

# The package cache is linked in where it lies on the same file system, else copied; apt downloads
# only what it lacks. The private mount namespace takes every mount of the new system with it,
# whatever way the run ends.
started=$(date +%s)
unshare --mount --propagation private \
    mmdebstrap --mode=root --variant=apt --quiet \
    --include=libglib2.0-bin \
    --setup-hook='mkdir -p "$1/var/cache/apt/archives" &&
                  { cp -l /var/cache/apt/archives/*.deb "$1/var/cache/apt/archives/" 2>/dev/null ||
                    cp /var/cache/apt/archives/*.deb "$1/var/cache/apt/archives/" 2>/dev/null || true; }' \
    --customize-hook='cp "$PACKAGE_TEST_DEB" "$1/tmp/"' \
    --customize-hook='chroot "$1" apt-get install -y -q --no-install-recommends "/tmp/$(basename "$PACKAGE_TEST_DEB")" \
                      >"$PACKAGE_TEST_LOG" 2>&1 || { cat "$PACKAGE_TEST_LOG"; exit 1; }' \
    --customize-hook='"$PACKAGE_TEST_HELPERS/launch_installed.sh" "$1"' \
    bookworm "$work/root" \
    "deb $mirror bookworm main" "deb $mirror bookworm-updates main" "deb $security bookworm-security main" ||
    fail "installing or starting the package in a fresh system failed"
echo "fresh system, install and start took $(($(date +%s) - started)) s"
echo "package test passed"
