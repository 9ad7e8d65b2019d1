#!/usr/bin/env bash
# The real program uploads a gallery to a real sshd on 127.0.0.1 as a user would: the target folder
# typed on "Gallery-Erstellen", then on "Gallery-Upload" the server address, the key file and the
# key's passphrase typed into their fields, and "Hochladen" pressed; the remote folder then equals
# the gallery. "Online öffnen" then hands the public address typed beside to the desktop (a
# stand-in xdg-open on PATH records it). The tab is shot in German and in English. The passphrase
# is nowhere on disk afterwards: not in the test's folders, the program's folder or its HOME.
# Usage: upload_test.sh <program> <data folder>
set -euo pipefail
program=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
tools=$(dirname "$program")
source "$here/display.sh"
start_virtual_display
source "$here/../upload/common.sh" "$tools/upload_gallery" "$tools/make_gallery"
trap 'stop_servers; stop_virtual_display; rm -rf "$work" "${PROGRAM_FOLDER:-}" "${XDG_RUNTIME_DIR:-}"' EXIT

start_sshd "$work/sshd"
passphrase="pass-$RANDOM-$RANDOM-phrase"
ssh-keygen -q -t ed25519 -N "$passphrase" -f "$work/user_key"
cp "$work/user_key.pub" "$work/sshd/authorized_keys"
export HOME=$work/home
mkdir -p "$HOME/.ssh"
cp "$work/sshd/known_hosts" "$HOME/.ssh/known_hosts"
make_pictures "$work/pictures" 12
mkdir "$work/gallery" "$work/remote"
make_gallery "$work/pictures" "$work/gallery"

stand_in=$work/stand-in
mkdir "$stand_in"
opened="$stand_in/opened"
cat >"$stand_in/xdg-open" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$*" >"$opened.part" && mv "$opened.part" "$opened"
SCRIPT
chmod +x "$stand_in/xdg-open"
public="https://127.0.0.1/gallery/"

enter_program_folder "$data"
PATH="$stand_in:$PATH" start_program "$program"

# Places in the client area, from the window's layout (tab page at 3, 25 inside the tab panel).
click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.3; }
type_into() {  # x y text
    click "$1" "$2"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 5 "$3"
}
shoot() {  # name
    import -window root "$work/$1.png"
    [[ -n ${BILDKRANZ_SHOT_DIR:-} ]] && cp "$work/$1.png" "$BILDKRANZ_SHOT_DIR/"
    return 0
}
wait_for_upload() {
    local tries
    for tries in $(seq 300); do
        if [[ -f $work/remote/.bildkranz-upload ]] && grep -qx complete "$work/remote/.bildkranz-upload"; then
            return 0
        fi
        sleep 0.1
    done
    fail "no complete upload after 30 s"
}

# Without a gallery in the target folder the press asks for one to be made first.
click 389 12  # "Gallery-Erstellen"
type_into 228 171 "$work/remote"
click 290 12  # "Gallery-Upload"
click 258 217  # "Hochladen"
shoot upload-no-gallery
click 389 12
type_into 228 171 "$work/gallery"
click 290 12  # "Gallery-Upload"
type_into 393 85 "sftp://$(id -un)@127.0.0.1:$sshd_port$work/remote"
type_into 393 115 "$public"
type_into 393 145 "$work/user_key"
type_into 283 175 "$passphrase"
shoot upload-german-before
click 258 217  # "Hochladen"
wait_for_upload
diff -r -x '.bildkranz*' "$work/gallery" "$work/remote" >/dev/null || fail "the remote folder differs from the gallery"
sleep 0.5
shoot upload-german
[[ ! -e $opened ]] || fail "the public address was opened before it was asked for"
click 418 217  # "Online öffnen"
for tries in $(seq 100); do
    [[ -f $opened ]] && break
    sleep 0.1
done
[[ -f $opened ]] || fail "the desktop was not asked to open the public address"
[[ $(cat "$opened") == "$public" ]] || fail "the desktop was asked to open $(cat "$opened")"
click 58 12  # the first tab
click 129 61  # the English flag
click 290 12
shoot upload-english

click_close_box "$window"
wait "$pid" || fail "the program did not end cleanly"
for folder in "$work" "$HOME" "$PROGRAM_FOLDER" "$XDG_RUNTIME_DIR"; do
    if grep -rqF -- "$passphrase" "$folder"; then
        fail "the passphrase is written in $(grep -rlF -- "$passphrase" "$folder" | head -3)"
    fi
done
echo "upload window test: passed"
