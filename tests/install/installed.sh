# Checks of an installed tree, shared by the install and the package tests. Source it after
# tests/window/display.sh; the caller sets APP_ID (the reverse-DNS id) and DATA (the source's data folder).

# Every file an install puts below the prefix, sorted.
expected_files() { # prefix
    printf '%s\n' "$1/bin/bildkranz" "$1/lib/bildkranz/libbildkranz_remote.so" \
        "$1/lib/bildkranz/libbildkranz_web_preview.so" \
        "$1/share/applications/$APP_ID.desktop" \
        "$1/share/bildkranz/deutsch.dat" "$1/share/bildkranz/english.dat" "$1/share/bildkranz/skin.ini" \
        "$1/share/icons/hicolor/128x128/apps/$APP_ID.png" "$1/share/icons/hicolor/32x32/apps/$APP_ID.png" \
        "$1/share/metainfo/$APP_ID.metainfo.xml" | LC_ALL=C sort
}

# The installed files below root/prefix: the program, the data files as shipped, the icons at their
# sizes, and a menu entry and metadata that the freedesktop validators accept and that name each other.
check_installed_tree() { # root prefix
    local tree=$1$2 entry metainfo name size
    entry=$tree/share/applications/$APP_ID.desktop
    metainfo=$tree/share/metainfo/$APP_ID.metainfo.xml
    [[ -x $tree/bin/bildkranz ]] || fail "no program in $2/bin"
    # The program finds its upload module through its library path, which names the module's folder
    # relative to the program, and no folder that depends on where it is started.
    local runpath
    runpath=$(readelf -d "$tree/bin/bildkranz" | sed -n 's/.*Library runpath: \[\(.*\)\]/\1/p')
    [[ ":$runpath:" == *':$ORIGIN/../lib/bildkranz:'* && ":$runpath:" != *'::'* ]] ||
        fail "the program's library path does not lead to its upload module: $runpath"
    for name in skin.ini deutsch.dat english.dat; do
        cmp -s "$DATA/$name" "$tree/share/bildkranz/$name" || fail "$name differs from the shipped one"
    done
    for size in 32 128; do
        [[ $(identify -format '%m %wx%h' "$tree/share/icons/hicolor/${size}x$size/apps/$APP_ID.png") == "PNG ${size}x$size" ]] ||
            fail "the ${size}x$size icon is not a PNG of that size"
    done
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the menu entry"
    appstreamcli validate --no-net "$metainfo" >/dev/null ||
        fail "appstreamcli rejects the metadata: $(appstreamcli validate --no-net "$metainfo")"
    grep -qx "Path=$2/share/bildkranz" "$entry" || fail "the entry's Path is not the data folder: $(grep ^Path= "$entry")"
    grep -qx "Icon=$APP_ID" "$entry" || fail "the entry names another icon"
    grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
        fail "the metadata names another menu entry"
    grep -Eq '<image( [^>]*)?>https://[^<]+\.png</image>' "$metainfo" || fail "the metadata has no screenshot"
    grep -q '<p>' "$metainfo" || fail "the metadata has no English description"
    grep -q '<p xml:lang="de">' "$metainfo" || fail "the metadata has no German description"
}

# Starts the installed program as a desktop does, through GLib's launcher from the menu entry, with a
# home and a runtime folder of its own below root/tmp. The window must appear with the program
# running from the installed file in the entry's Path. After the close box has ended it, nothing
# below the prefix, nothing in the home folder but the system's font cache and the program's
# single-instance lock file, and, in a changed root, nothing in its folders for temporary files may
# have changed. Any words after the prefix go before the launcher, to run it in a changed root as
# the unprivileged user nobody.
launch_from_entry() { # root prefix [command words...]
    local root=$1 prefix=$2 home runtime window pid before tries written watched
    shift 2
    home=$(mktemp -d -p "$root/tmp")
    runtime=$(mktemp -d -p "$root/tmp")
    chmod 700 "$runtime"
    chmod 755 "$home"
    watched=("$root$prefix")
    if [[ -n $root ]]; then watched+=("$root/tmp" "$root/var/tmp"); fi
    if (($#)); then chown 65534:65534 "$home" "$runtime"; fi
    snapshot() {
        find "${watched[@]}" -path "$home" -prune -o -path "$runtime" -prune -o -printf '%p %s %T@ %m %u\n' | sort
    }
    before=$(snapshot)
    # On this system the user database gives the user the fresh home, where the program keeps its
    # single-instance guard, so that it meets no other copy of this user's.
    local own_home=()
    if [[ -z $root ]]; then
        make_user_database "$home"
        own_home=(LD_PRELOAD="$NSS_WRAPPER_LIBRARY" NSS_WRAPPER_PASSWD="$NSS_WRAPPER_PASSWD"
            NSS_WRAPPER_GROUP="$NSS_WRAPPER_GROUP")
    fi
    "$@" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY" HOME="${home#"$root"}" "${own_home[@]}" \
        XDG_RUNTIME_DIR="${runtime#"$root"}" gio launch "$prefix/share/applications/$APP_ID.desktop" ||
        fail "gio could not launch the menu entry"
    window=$(wait_for_window "Bildkranz 2005 Ver.0.3") || fail "no window after launching the menu entry"
    pid=$(xdotool getwindowpid "$window")
    if [[ -z $root && ! -f "$home/.cache/bildkranz/Bildkranz2005 v.0.lock" ]]; then
        fail "the single-instance guard is not in the home that the user database gives"
    fi
    [[ $(readlink "/proc/$pid/exe") == "$root$prefix/bin/bildkranz" ]] ||
        fail "the window belongs to $(readlink "/proc/$pid/exe")"
    [[ $(readlink "/proc/$pid/cwd") == "$root$prefix/share/bildkranz" ]] ||
        fail "the program runs in $(readlink "/proc/$pid/cwd"), not in the entry's Path"
    [[ $(xprop -id "$window" WM_CLASS) == *", \"$(sed -n 's/^StartupWMClass=//p' "$root$prefix/share/applications/$APP_ID.desktop")\"" ]] ||
        fail "the window's class is not the entry's StartupWMClass: $(xprop -id "$window" WM_CLASS)"
    sleep 1
    click_close_box "$window"
    for tries in $(seq 50); do [[ -e /proc/$pid ]] || break; sleep 0.1; done
    [[ -e /proc/$pid ]] && fail "still running 5 s after the close box"
    [[ "$(snapshot)" == "$before" ]] ||
        fail "files changed: $(diff <(echo "$before") <(snapshot) | head -5)"
    written=$(find "$home" -type f ! -path "$home/.cache/fontconfig/*" ! -path "$home/.cache/bildkranz/Bildkranz2005 v.0.lock")
    [[ -z $written ]] || fail "written in the home folder: $written"
    rm -rf "$home" "$runtime"
    if [[ -z $root ]]; then rm -rf "$USER_DATABASE"; fi
}
