#!/usr/bin/env bash
# "Einstellungen merken" in the real program: off, a session changes nothing under the home or the
# configuration folder; ticked, the settings go into
# ~/.config/bildkranz/bildkranz.conf; a second start shows them again (a change made then is
# written together with the title, language and quality the start read back); turned off, the file
# and its folder go. Two users whose windows are open at once each keep a file of their own in their
# own home. BILDKRANZ_SCREENSHOT_DIR, when set, receives the tab as the second start shows it.
# Usage: settings_test.sh <program> <data folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
begin_window_test "$@"
export HOME=$TEST_USER_HOME
unset XDG_CONFIG_HOME
settings=$HOME/.config/bildkranz/bildkranz.conf

click() { xdotool mousemove $((x + $1)) $((y + $2)) click 1; sleep 0.3; }
# The tab's place in the row of tabs: German, or English once the English titles stand.
settings_tab() { if [[ ${1:-german} == english ]]; then click 450 13; else click 520 13; fi; }
first_tab() { click 60 13; }
remember_mark() { click 59 70; }
picture_quality_down() { click 328 165; }
type_title() { click 182 386; xdotool type --delay 10 "$1"; sleep 0.3; }
close_program() {
    click_close_box "$window"
    local status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 0 ]] || fail "ended with $status"
}
# Waits until the file holds the line (the program writes shortly after a change).
wait_for_line() { # file line
    local tries
    for tries in $(seq 300); do
        grep -qxF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no line '$2' in $1: $(cat "$1" 2>/dev/null)"
}

# Off, as at first: a session that changes settings leaves the home (but for the guard's lock and the
# font cache under ~/.cache) and the configuration folder exactly as they were.
tree() { find "$@" -path "$HOME/.cache" -prune -o -printf '%p %s %T@ %m\n' | sort; }
config=$(mktemp -d)
mkdir "$config/other"
echo "kept=1" >"$config/other/app.conf"
mkdir -p "$HOME/.cache" # where the guard's lock goes, so that making it does not touch the home itself
before=$(tree "$HOME" "$config")
XDG_CONFIG_HOME=$config start_program "$program"
settings_tab
click 59 95 # "Bildliste merken" alone
picture_quality_down
first_tab
type_title "Nur so"
click 129 65 # English
close_program
after=$(tree "$HOME" "$config")
[[ $before == "$after" ]] || fail "changed while off: $(diff <(echo "$before") <(echo "$after") | head -5)"

start_program "$program"
settings_tab
remember_mark
wait_for_file "$settings" || fail "no settings file after ticking the mark"
wait_for_line "$settings" "remember=true"
picture_quality_down
first_tab
type_title "Xvfb Urlaub"
click 129 65 # English
close_program
for line in "title=Xvfb Urlaub" "language=english" "pictureQuality=84" "[gallery]"; do
    wait_for_line "$settings" "$line"
done
[[ $(stat -c %a "$settings") == 600 && $(stat -c %a "$(dirname "$settings")") == 700 ]] ||
    fail "modes $(stat -c %a "$settings") $(stat -c %a "$(dirname "$settings")")"

# The second start: one more step down is written with everything the start read back.
start_program "$program"
settings_tab english
[[ -n ${BILDKRANZ_SCREENSHOT_DIR:-} ]] && import -window root "$BILDKRANZ_SCREENSHOT_DIR/settings_tab.png"
picture_quality_down
close_program
for line in "title=Xvfb Urlaub" "language=english" "pictureQuality=83" "remember=true"; do
    wait_for_line "$settings" "$line"
done

# Turned off: the file and its folder go, and nothing else is left behind under the home.
start_program "$program"
settings_tab english
remember_mark
close_program
[[ ! -e $HOME/.config/bildkranz ]] || fail "the settings folder is left: $(ls -la "$HOME/.config/bildkranz")"
left=$(find "$HOME" -type f ! -path "$HOME/.cache/*")
[[ -z $left ]] || fail "left under the home: $left"

# Two users at once: the second is "nobody", with a home and runtime folder of its own.
if [[ $(id -u) == 0 ]]; then
    chmod 755 "$TEST_SCRATCH" "$PROGRAM_FOLDER" "$USER_DATABASE"
    chmod 644 "$PROGRAM_FOLDER"/* "$NSS_WRAPPER_PASSWD" "$NSS_WRAPPER_GROUP"
    other_home=$(mktemp -d)
    other_runtime=$(mktemp -d)
    chown 65534:65534 "$other_home" "$other_runtime"
    chmod 700 "$other_home" "$other_runtime"
    printf 'nobody:x:65534:65534:other user:%s:/bin/sh\n' "$other_home" >>"$NSS_WRAPPER_PASSWD"
    printf 'nogroup:x:65534:\n' >>"$NSS_WRAPPER_GROUP"

    start_program "$program"
    first_window=$window first_pid=$pid
    read -r first_x first_y _ _ < <(client_geometry "$window")
    HOME=$other_home XDG_RUNTIME_DIR=$other_runtime setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$program" &
    pid=$!
    for tries in $(seq 100); do
        window=$(xdotool search --onlyvisible --name "^Bildkranz 2005 Ver.0.3\$" | grep -vx "$first_window" | head -n 1 || true)
        [[ -n $window ]] && break
        sleep 0.1
    done
    [[ -n $window ]] || fail "no window of the second user"
    sleep 1
    read -r x y w h < <(client_geometry "$window")
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    settings_tab
    remember_mark
    first_tab
    type_title "Bert"
    close_program
    window=$first_window pid=$first_pid x=$first_x y=$first_y
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    settings_tab
    remember_mark
    first_tab
    type_title "Anna"
    close_program
    other_settings=$other_home/.config/bildkranz/bildkranz.conf
    wait_for_line "$settings" "title=Anna"
    wait_for_line "$other_settings" "title=Bert"
    [[ $(stat -c %u "$other_settings") == 65534 ]] || fail "the second user's file belongs to $(stat -c %u "$other_settings")"
    foreign=$(find "$HOME" "$other_home" -name bildkranz.conf | wc -l)
    [[ $foreign == 2 ]] || fail "settings files: $(find "$HOME" "$other_home" -name bildkranz.conf)"
fi
echo "settings test passed"
