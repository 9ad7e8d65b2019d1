# Shared by the upload tests: sourced, with upload_gallery and make_gallery as $1 and $2. Servers run
# on 127.0.0.1 on free high ports, each with its configuration and folders under the test's own
# temporary folder, and are stopped however the test ends.
upload_tool=$1
gallery_tool=$2
work=$(mktemp -d)
chmod 755 "$work"
server_pids=()
stop_servers() {
    local pid
    for pid in "${server_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${server_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    server_pids=()
}
trap 'stop_servers; rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    [[ -f $work/last.txt ]] && sed 's/^/  /' "$work/last.txt" >&2
    exit 1
}

# A random port above 20000; the server start below tries another when it is taken.
random_port() {
    echo $((20000 + (RANDOM * 32768 + RANDOM) % 40000))
}

# True once something accepts connections on 127.0.0.1:PORT.
listening() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Waits until the server process PID listens on PORT (true) or has ended (false), checking every
# 20 ms for at most 15 s.
wait_listening() {
    local pid=$1 port=$2 tries
    for ((tries = 0; tries < 750; tries++)); do
        listening "$port" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.02
    done
    return 1
}

# A gallery of COUNT pictures in FOLDER from the pictures in SOURCE (made here when missing).
make_pictures() {
    local source=$1 count=$2 i
    mkdir -p "$source"
    for ((i = 1; i <= count; i++)); do
        [[ -f $source/pic$(printf %03d "$i").jpg ]] && continue
        convert -size 96x72 "xc:rgb($((i * 7 % 256)),$((i * 13 % 256)),$((i * 29 % 256)))" \
            "$source/pic$(printf %03d "$i").jpg"
    done
}
make_gallery() {
    "$gallery_tool" --quiet --size 80x60 --thumb 40x30 --grid 3x2 --folder "$1" "$2" >"$work/last.txt" 2>&1 ||
        fail "make_gallery $*"
}

# Runs upload_gallery with the arguments; its output is in $work/last.txt, its result line in $result,
# its exit status in $status.
upload() {
    status=0
    "$upload_tool" "$@" >"$work/last.txt" 2>&1 || status=$?
    result=$(grep '^result ' "$work/last.txt" | tail -n 1)
}
# The value of KEY in the last result line.
field() {
    sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$result"
}
expect_stop() {
    [[ $(field stop) == "$1" ]] || fail "expected stop=$1: $result"
    if [[ $1 == none ]]; then
        ((status == 0)) || fail "exit status $status for a complete upload"
    else
        ((status == 1)) || fail "exit status $status for a stopped upload"
    fi
}

# The gallery's files and the remote folder's agree in names and bytes, bookkeeping files aside.
same_tree() {
    diff -r -x '.bildkranz*' "$1" "$2" >"$work/diff.txt" 2>&1 || fail "remote differs: $(head -5 "$work/diff.txt")"
}
# The number of the gallery's files (without its bookkeeping).
gallery_files() {
    find "$1" -type f ! -name '.bildkranz*' | wc -l
}
# "NAME DIGEST" lines of every file of a folder, for what changed between two states.
digests() {
    (cd "$1" && find . -type f ! -name '.bildkranz*' -print0 | sort -z | xargs -0 sha256sum)
}

# sshd on a free port: start_sshd FOLDER, serving files as the current user; sets $sshd_port, makes
# $1/host_key, $1/client_key (authorised) and $1/known_hosts.
start_sshd() {
    local dir=$1 try pid
    mkdir -p "$dir"
    ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$dir/client_key"
    cp "$dir/client_key.pub" "$dir/authorized_keys"
    # sshd insists on its privilege separation folder, even when it runs as the user it serves.
    mkdir -p /run/sshd
    for ((try = 0; try < 5; try++)); do
        sshd_port=$(random_port)
        cat >"$dir/sshd_config" <<CONFIG
Port $sshd_port
ListenAddress 127.0.0.1
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
CONFIG
        /usr/sbin/sshd -D -e -f "$dir/sshd_config" 2>"$dir/sshd.log" &
        pid=$!
        if wait_listening "$pid" "$sshd_port"; then
            server_pids+=("$pid")
            echo "[127.0.0.1]:$sshd_port $(cut -d' ' -f1,2 "$dir/host_key.pub")" >"$dir/known_hosts"
            sshd_pid=$pid
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    fail "sshd did not start: $(tail -3 "$dir/sshd.log")"
}
