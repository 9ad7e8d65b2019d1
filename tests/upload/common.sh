# Shared by the upload tests: sourced, with upload_gallery and make_gallery as $1 and $2 (and the
# visitor_probe and stall_relay helpers as $3 and $4, for the tests that use them). Servers run
# on 127.0.0.1 on free high ports, each with its configuration and folders under the test's own
# temporary folder, and are stopped however the test ends.
upload_tool=$1
gallery_tool=$2
visitor_tool=${3:-}
relay_tool=${4:-}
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
# What a test adds to undo at the end (a user, a mount), run after the servers are stopped.
cleanups=()
at_exit() {
    local step
    stop_servers
    for step in "${cleanups[@]}"; do
        eval "$step" || true
    done
    rm -rf "$work"
}
trap at_exit EXIT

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

# Kills a process and every process below it at once (SIGKILL), as a crash or a power cut would.
kill_tree() {
    local child
    for child in $(pgrep -P "$1" || true); do
        kill_tree "$child"
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Starts a server in the background and waits until it listens on $port: launch LOG COMMAND...;
# true with its process in $launched and in the servers to stop, false (and no process left) when it
# ended without listening.
launch() {
    local log=$1
    shift
    "$@" >>"$log" 2>&1 &
    launched=$!
    if wait_listening "$launched" "$port"; then
        server_pids+=("$launched")
        return 0
    fi
    kill "$launched" 2>/dev/null || true
    wait "$launched" 2>/dev/null || true
    return 1
}
# A server started again on the port it had, after it was killed: relaunch LOG COMMAND...; the
# killed server's last connections may hold the port for a moment, so it is tried a few times.
relaunch() {
    local tries
    for ((tries = 0; tries < 50; tries++)); do
        launch "$@" && return 0
        sleep 0.1
    done
    fail "$2 did not start again: $(tail -3 "$1")"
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
# Nothing but the tool's own lines may appear (no words of the transfer library's).
upload() {
    status=0
    "$upload_tool" "$@" >"$work/last.txt" 2>&1 || status=$?
    result=$(grep '^result ' "$work/last.txt" | tail -n 1)
    ! grep -Evq '^(clash|host-key|detail|result) ' "$work/last.txt" || fail "upload_gallery printed more than its lines"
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

# The gallery's files and the remote folder's agree in names and bytes, bookkeeping files aside (and
# the temporary files of apache2's WebDAV module that a killed server leaves).
same_tree() {
    diff -r -x '.bildkranz*' -x '.davfs.tmp*' "$1" "$2" >"$work/diff.txt" 2>&1 || fail "remote differs: $(head -5 "$work/diff.txt")"
}
# The number of the gallery's files (without its bookkeeping).
gallery_files() {
    find "$1" -type f ! -name '.bildkranz*' | wc -l
}
# "NAME DIGEST" lines of every file of a folder, for what changed between two states.
digests() {
    (cd "$1" && find . -type f ! -name '.bildkranz*' -print0 | sort -z | xargs -0 sha256sum)
}
# An upload that stops at a clash naming the file, with every file of the remote folder as it was,
# bookkeeping included: clash_leaves_server_alone REMOTE NAME UPLOAD-ARGUMENTS...
clash_leaves_server_alone() {
    local remote=$1 name=$2 before
    shift 2
    before=$(cd "$remote" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
    upload "$@"
    expect_stop clash
    grep -qx "clash $name" "$work/last.txt" || fail "the clash does not name $name"
    [[ $(cd "$remote" && find . -type f -print0 | sort -z | xargs -0 sha256sum) == "$before" ]] ||
        fail "the upload touched the server after all"
}

# sshd on a free port: start_sshd FOLDER, serving files as the current user; sets $sshd_port, makes
# $1/host_key, $1/client_key (authorised) and $1/known_hosts.
start_sshd() {
    local dir=$1 try
    mkdir -p "$dir"
    ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
    ssh-keygen -q -t ed25519 -N '' -f "$dir/client_key"
    cp "$dir/client_key.pub" "$dir/authorized_keys"
    # sshd insists on its privilege separation folder, even when it runs as the user it serves.
    mkdir -p /run/sshd
    for ((try = 0; try < 5; try++)); do
        port=$(random_port)
        cat >"$dir/sshd_config" <<CONFIG
Port $port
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
        if launch "$dir/sshd.log" /usr/sbin/sshd -D -e -f "$dir/sshd_config"; then
            sshd_port=$port
            echo "[127.0.0.1]:$sshd_port $(cut -d' ' -f1,2 "$dir/host_key.pub")" >"$dir/known_hosts"
            sshd_pid=$launched
            return 0
        fi
    done
    fail "sshd did not start: $(tail -3 "$dir/sshd.log")"
}

# A folder where the server's user may write: server_folder PATH.
server_folder() {
    mkdir -p "$1"
    [[ -n ${server_owner:-} ]] && chown -R "$server_owner" "$1"
    return 0
}

# The cases every protocol shares, on remote folders under $remote_base (the folder the server
# shows at url_for's "/"), with the log-in options in the array login and the server's user in
# $server_owner. url_for NAME gives the address of the remote folder NAME.
upload_cases() {
    make_pictures "$work/pictures" 25
    rm -rf "$work/pictures24" "$work/gallery"
    mkdir "$work/pictures24" "$work/gallery"
    cp "$work/pictures"/pic0{0,1}*.jpg "$work/pictures"/pic02[0-4].jpg "$work/pictures24/"
    make_gallery "$work/pictures24" "$work/gallery"
    local remote=$remote_base/remote files changed
    server_folder "$remote"
    echo "the user's own notes" >"$remote/notes.txt"

    # The first upload: everything goes up.
    upload "${login[@]}" "$work/gallery" "$(url_for remote)"
    expect_stop none
    files=$(gallery_files "$work/gallery")
    [[ $(field uploaded) == "$files" && $(field reused) == 0 ]] || fail "first upload of $files files: $result"
    diff -r -x '.bildkranz*' -x notes.txt "$work/gallery" "$remote" >/dev/null ||
        fail "the remote folder differs from the gallery"
    [[ -f $remote/.bildkranz-upload && -f $work/gallery/.bildkranz-upload ]] || fail "no upload records"
    [[ -z $(find "$remote" -name '.bildkranz-tmp-*') ]] || fail "temporary files left behind"

    # Nothing changed: nothing goes up.
    upload "${login[@]}" "$work/gallery" "$(url_for remote)"
    expect_stop none
    [[ $(field uploaded) == 0 && $(field reused) == "$files" && $(field removed) == 0 ]] || fail "unchanged: $result"

    # One picture added: exactly the files that changed or are new go up.
    digests "$work/gallery" >"$work/before.txt"
    cp "$work/pictures/pic025.jpg" "$work/pictures24/"
    make_gallery "$work/pictures24" "$work/gallery"
    digests "$work/gallery" >"$work/after.txt"
    changed=$(comm -13 <(sort "$work/before.txt") <(sort "$work/after.txt") | wc -l)
    ((changed > 2 && changed < files / 2)) || fail "unexpected number of changed files: $changed"
    # A picture page that this upload would replace (the one before the added one), edited on the server by the user (same name,
    # another size): it is theirs now, and nothing is touched.
    cp "$remote/pictures/pic024.html" "$work/kept.html"
    echo "<!-- the user's note -->" >>"$remote/pictures/pic024.html"
    clash_leaves_server_alone "$remote" pictures/pic024.html "${login[@]}" "$work/gallery" "$(url_for remote)"
    cat "$work/kept.html" >"$remote/pictures/pic024.html"
    # A file of the user's under a name that only the added picture brings (its page): nothing is
    # touched either.
    echo "<p>the user's page</p>" >"$remote/pictures/pic025.html"
    clash_leaves_server_alone "$remote" pictures/pic025.html "${login[@]}" "$work/gallery" "$(url_for remote)"
    rm "$remote/pictures/pic025.html"
    upload "${login[@]}" --parallel 2 "$work/gallery" "$(url_for remote)"
    expect_stop none
    [[ $(field uploaded) == "$changed" ]] || fail "one picture added: $changed files changed, but: $result"
    diff -r -x '.bildkranz*' -x notes.txt "$work/gallery" "$remote" >/dev/null || fail "remote differs after the addition"

    # Two pictures taken away: their files are removed from the server, the foreign file stays.
    rm "$work/pictures24/pic001.jpg" "$work/pictures24/pic002.jpg"
    make_gallery "$work/pictures24" "$work/gallery"
    # First one of them changed on the server by the user: it is theirs now, and nothing is touched.
    local gone
    gone=$(cd "$remote" && ls thumbs/pic001-*.jpg | head -n 1)
    cp "$remote/$gone" "$work/kept.jpg"
    echo "the user's addition" >>"$remote/$gone"
    clash_leaves_server_alone "$remote" "$gone" "${login[@]}" "$work/gallery" "$(url_for remote)"
    cat "$work/kept.jpg" >"$remote/$gone"
    upload "${login[@]}" "$work/gallery" "$(url_for remote)"
    expect_stop none
    (($(field removed) >= 4)) || fail "pictures taken away: $result"
    diff -r -x '.bildkranz*' -x notes.txt "$work/gallery" "$remote" >/dev/null || fail "remote differs after the removal"
    [[ $(cat "$remote/notes.txt") == "the user's own notes" ]] || fail "the foreign file did not survive"
    [[ -z $(find "$remote" -name '.bildkranz-tmp-*') ]] || fail "temporary files left behind"

    # A foreign index.html and a foreign thumbnail in the way: nothing is written, the names are told.
    local taken=$remote_base/taken
    server_folder "$taken/thumbs"
    echo "<p>the user's page</p>" >"$taken/index.html"
    local thumbnail
    thumbnail=$(cd "$work/gallery" && ls thumbs/pic010-*.jpg | head -n 1)
    echo "not ours" >"$taken/$thumbnail"
    (cd "$taken" && find . | sort && sha256sum index.html "$thumbnail") >"$work/taken.txt"
    upload "${login[@]}" "$work/gallery" "$(url_for taken)"
    expect_stop clash
    grep -qx 'clash index.html' "$work/last.txt" || fail "the clash does not name index.html"
    grep -qx "clash $thumbnail" "$work/last.txt" || fail "the clash does not name $thumbnail"
    diff "$work/taken.txt" <(cd "$taken" && find . | sort && sha256sum index.html "$thumbnail") >/dev/null ||
        fail "the clash wrote something"

    # Addresses and galleries the tool does not take, nothing written.
    server_folder "$remote_base/fresh"
    upload "${login[@]}" "$work/gallery" "$(url_for fresh | sed 's|@|:secret@|')"
    expect_stop bad-url
    upload "${login[@]}" "$work/gallery" "$(url_for fresh | sed 's|^[a-z]*://|http://|')"
    expect_stop bad-url
    upload "${login[@]}" "$work/pictures24" "$(url_for fresh)"
    expect_stop no-gallery
    [[ -z $(ls -A "$remote_base/fresh") ]] || fail "something was written for a folder that holds no gallery"
}

# Refusals, each told within 10 s with nothing written: refused_cases "NAME|REASON|OPTIONS"...
# (OPTIONS split at spaces; PASSWORD=... in front sets the environment).
refused_cases() {
    local row name reason options started elapsed
    for row in "$@"; do
        IFS='|' read -r name reason options <<<"$row"
        rm -rf "$remote_base/fresh"
        server_folder "$remote_base/fresh"
        started=$(date +%s%N)
        # shellcheck disable=SC2086
        upload $options "$work/gallery" "$(url_for fresh)"
        elapsed=$((($(date +%s%N) - started) / 1000000))
        [[ $(field stop) == "$reason" && $status == 1 ]] || fail "$name: expected $reason: $result"
        ((elapsed < 10000)) || fail "$name: told after $elapsed ms"
        [[ -z $(ls -A "$remote_base/fresh") ]] || fail "$name: something was written"
    done
}

# A self-signed certificate for 127.0.0.1: make_certificate FOLDER gives FOLDER/cert.pem, key.pem.
make_certificate() {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
        -addext subjectAltName=IP:127.0.0.1 -keyout "$1/key.pem" -out "$1/cert.pem" 2>/dev/null
}

# A local user with a password for the FTP server, removed at the end: sets $ftp_user.
make_ftp_user() {
    ftp_user=bkup$$
    useradd -M -d "$1" -s /bin/sh "$ftp_user"
    cleanups+=("userdel $ftp_user 2>/dev/null")
    echo "$ftp_user:$2" | chpasswd
}

# vsftpd with TLS required for log-in and data: start_vsftpd FOLDER HOME; sets $ftp_port.
start_vsftpd() {
    local dir=$1 home=$2 try passive
    mkdir -p "$dir/empty"
    chmod 755 "$dir/empty"
    make_certificate "$dir"
    for ((try = 0; try < 5; try++)); do
        port=$(random_port)
        passive=$(random_port)
        cat >"$dir/vsftpd.conf" <<CONFIG
listen=YES
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
local_root=$home
pasv_enable=YES
pasv_address=127.0.0.1
pasv_min_port=$passive
pasv_max_port=$((passive + 200))
ssl_enable=YES
allow_anon_ssl=NO
force_local_logins_ssl=YES
force_local_data_ssl=YES
require_ssl_reuse=NO
ssl_request_cert=NO
ssl_ciphers=HIGH
rsa_cert_file=$dir/cert.pem
rsa_private_key_file=$dir/key.pem
pam_service_name=vsftpd
secure_chroot_dir=$dir/empty
seccomp_sandbox=NO
xferlog_enable=NO
vsftpd_log_file=$dir/vsftpd.log
CONFIG
        if launch "$dir/stdout.log" /usr/sbin/vsftpd "$dir/vsftpd.conf"; then
            ftp_port=$port
            ftp_pid=$launched
            return 0
        fi
    done
    fail "vsftpd did not start: $(tail -3 "$dir/stdout.log")"
}

# apache2 with WebDAV over HTTPS and basic authentication of USER:PASSWORD: start_apache FOLDER
# ROOT USER PASSWORD; ROOT is served at "/"; sets $dav_port.
start_apache() {
    local dir=$1 root=$2 try modules=/usr/lib/apache2/modules
    mkdir -p "$dir/run" "$root"
    chown www-data "$dir/run"
    make_certificate "$dir"
    echo "$3:$(openssl passwd -apr1 "$4")" >"$dir/htpasswd"
    for ((try = 0; try < 5; try++)); do
        port=$(random_port)
        cat >"$dir/apache.conf" <<CONFIG
ServerRoot $dir
ServerName 127.0.0.1
Listen 127.0.0.1:$port https
PidFile $dir/run/apache.pid
DefaultRuntimeDir $dir/run
Mutex file:$dir/run default
ErrorLog $dir/error.log
LogLevel warn
User www-data
Group www-data
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authn_file_module $modules/mod_authn_file.so
LoadModule authz_user_module $modules/mod_authz_user.so
LoadModule auth_basic_module $modules/mod_auth_basic.so
LoadModule dav_module $modules/mod_dav.so
LoadModule dav_fs_module $modules/mod_dav_fs.so
LoadModule ssl_module $modules/mod_ssl.so
LoadModule socache_shmcb_module $modules/mod_socache_shmcb.so
SSLSessionCache shmcb:$dir/run/ssl_cache(512000)
SSLEngine on
SSLCertificateFile $dir/cert.pem
SSLCertificateKeyFile $dir/key.pem
DavLockDB $dir/run/davlock
DocumentRoot $root
<Directory $root>
    Dav On
    AuthType Basic
    AuthName upload
    AuthBasicProvider file
    AuthUserFile $dir/htpasswd
    Require valid-user
</Directory>
CONFIG
        if launch "$dir/stdout.log" /usr/sbin/apache2 -f "$dir/apache.conf" -D FOREGROUND; then
            dav_port=$port
            dav_pid=$launched
            return 0
        fi
    done
    fail "apache2 did not start: $(tail -3 "$dir/stdout.log" "$dir/error.log" 2>/dev/null)"
}

# The servers again, on the port and with the configuration of their start above (FOLDER).
restart_sshd() {
    port=$sshd_port
    relaunch "$1/sshd.log" /usr/sbin/sshd -D -e -f "$1/sshd_config"
    sshd_pid=$launched
}
restart_vsftpd() {
    port=$ftp_port
    relaunch "$1/stdout.log" /usr/sbin/vsftpd "$1/vsftpd.conf"
    ftp_pid=$launched
}
restart_apache() {
    port=$dav_port
    rm -f "$1/run/apache.pid"
    relaunch "$1/stdout.log" /usr/sbin/apache2 -f "$1/apache.conf" -D FOREGROUND
    dav_pid=$launched
}
