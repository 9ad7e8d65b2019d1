# Helpers for running the real program in a virtual X server with a window manager. Source it.

# Everything a test makes with mktemp lies in a scratch folder of its own, removed when it ends.
TEST_SCRATCH=$(mktemp -d)
export TMPDIR=$TEST_SCRATCH

# BILDKRANZ_FIRST_DISPLAY moves the range of display numbers tried, so that runs side by side on one
# machine do not race for the same number.
start_virtual_display() {
    local number first=${BILDKRANZ_FIRST_DISPLAY:-90}
    for number in $(seq "$first" $((first + 50))); do
        [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] && continue
        Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$number"
        local tries
        for tries in $(seq 50); do
            xdpyinfo >/dev/null 2>&1 && break
            sleep 0.1
        done
        if xdpyinfo >/dev/null 2>&1; then
            openbox >/dev/null 2>&1 &
            WM_PID=$!
            sleep 0.5
            trap stop_virtual_display EXIT
            return 0
        fi
        kill "$XVFB_PID" 2>/dev/null || true
    done
    echo "no free X display" >&2
    return 1
}

# Also ends a program the test left running and removes the test's scratch folder.
stop_virtual_display() {
    [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null || true
    [[ -n "${WM_PID:-}" ]] && kill "$WM_PID" 2>/dev/null || true
    [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    cd /
    rm -rf "$TEST_SCRATCH"
    return 0
}

# The opening of a window test, from its arguments (the program, the data folder): sets program and
# data, starts the virtual display and enters a fresh program folder (enter_program_folder).
begin_window_test() {
    program=$1
    data=$2
    start_virtual_display
    enter_program_folder "$data"
}

# Starts the command (the program) in the background and waits for the program's window: sets pid,
# window and its client area's x, y, w, h.
start_program() {
    "$@" &
    pid=$!
    window=$(wait_for_window "Bildkranz 2005 Ver.0.3") || fail "no window"
    sleep 1
    read -r x y w h < <(client_geometry "$window")
}

# Prints the id of the first visible window with this exact title, waiting up to 10 seconds.
wait_for_window() {
    local title=$1 tries id
    for tries in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Waits up to 60 seconds for a file to appear (a state the program reports, not a time).
wait_for_file() {
    local tries
    for tries in $(seq 600); do
        [[ -e $1 ]] && return 0
        sleep 0.1
    done
    return 1
}

# Waits up to 10 seconds until no visible window has this exact title.
wait_for_no_window() {
    local title=$1 tries
    for tries in $(seq 100); do
        xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# Absolute position and size of a window's client area: "x y width height".
client_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                            /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# The frame around a client window as the window manager reports it: "left right top bottom".
frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS | sed -e 's/.*= //' -e 's/,//g'
}

# Clicks the close box in the window manager's title bar (the rightmost button).
click_close_box() {
    local id=$1 x y w h left right top bottom
    read -r x y w h < <(client_geometry "$id")
    read -r left right top bottom < <(frame_extents "$id")
    xdotool mousemove $((x + w + right - 9)) $((y - top / 2)) click 1
}

# A fresh current folder holding copies of the data files, and a private runtime folder and home
# for the instance lock, so that a test never meets a copy of the program that runs elsewhere. The
# program takes the home for its lock from the user database, not from $HOME: the user database
# that the programs started from here see (nss_wrapper) gives this user a home of the test's own.
enter_program_folder() {
    local data=$1
    export XDG_RUNTIME_DIR=$(mktemp -d)
    chmod 700 "$XDG_RUNTIME_DIR"
    use_own_user_home
    PROGRAM_FOLDER=$(mktemp -d)
    cp "$data"/* "$PROGRAM_FOLDER"/
    cd "$PROGRAM_FOLDER"
}

# Writes a user database in which this user's home is the given folder, for nss_wrapper (Debian
# package libnss-wrapper), into the folder USER_DATABASE, and sets NSS_WRAPPER_LIBRARY,
# NSS_WRAPPER_PASSWD and NSS_WRAPPER_GROUP.
make_user_database() { # home
    local database
    NSS_WRAPPER_LIBRARY=/usr/lib/x86_64-linux-gnu/libnss_wrapper.so
    [[ -r $NSS_WRAPPER_LIBRARY ]] || NSS_WRAPPER_LIBRARY=$(find /usr/lib -name libnss_wrapper.so -print -quit 2>/dev/null)
    [[ -n $NSS_WRAPPER_LIBRARY && -r $NSS_WRAPPER_LIBRARY ]] || fail "nss_wrapper is missing (Debian package libnss-wrapper)"
    USER_DATABASE=$(mktemp -d)
    printf '%s:x:%s:%s:test user:%s:/bin/sh\n' "$(id -un)" "$(id -u)" "$(id -g)" "$1" >"$USER_DATABASE/passwd"
    printf '%s:x:%s:\n' "$(id -gn)" "$(id -g)" >"$USER_DATABASE/group"
    NSS_WRAPPER_PASSWD=$USER_DATABASE/passwd
    NSS_WRAPPER_GROUP=$USER_DATABASE/group
}

# Gives the programs started from here on a user database in which this user's home is a fresh
# folder (TEST_USER_HOME).
use_own_user_home() {
    TEST_USER_HOME=$(mktemp -d)
    chmod 755 "$TEST_USER_HOME"
    make_user_database "$TEST_USER_HOME"
    export NSS_WRAPPER_PASSWD NSS_WRAPPER_GROUP
    export LD_PRELOAD=$NSS_WRAPPER_LIBRARY${LD_PRELOAD:+:$LD_PRELOAD}
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The CPU time in milliseconds that a process's threads use over the given seconds, to the clock tick
# (10 ms). It is the process's own count, which keeps the time of threads that end meanwhile (the
# toolkit's pool threads end after half a minute idle); a sum over the threads alive at each end
# would lose it, and could come out below zero.
cpu_milliseconds_over() {
    local pid=$1 seconds=$2 start
    cpu_ticks() { sed 's/.*) //' /proc/"$pid"/stat | awk '{print $12 + $13}'; }
    start=$(cpu_ticks)
    sleep "$seconds"
    echo $(( ($(cpu_ticks) - start) * 1000 / $(getconf CLK_TCK) ))
}
