#!/usr/bin/env bash
# Uploads that end early. The server killed half way through a 200-picture upload and started
# again (sshd, vsftpd with TLS, apache2 with WebDAV): a visitor following the remote pages every 20 ms
# meanwhile never meets a missing or partial file, and the next upload completes, sending only what
# was not there. The rest over SFTP: A full remote disk (a small tmpfs, as root) gives remote-full with no file under a final
# name that is not whole. A connection that stalls (a relay that stops forwarding) ends in timeout,
# and a cancel (SIGINT) while it stalls answers within half a second.
# Usage: interrupt_test.sh <upload_gallery> <make_gallery> <visitor_probe> <stall_relay>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

start_sshd "$work/sshd"
user=$(id -un)
login=(--identity "$work/sshd/client_key" --known-hosts "$work/sshd/known_hosts")
url_to() {  # FOLDER [PORT]
    echo "sftp://$user@127.0.0.1:${2:-$sshd_port}$1"
}

# 200 pictures of noise, so that each is some 100 kB and the upload takes a while.
mkdir "$work/pictures" "$work/gallery" "$work/remote"
convert -size 640x480 xc: +noise Random -quality 80 "$work/pictures/pic000.jpg"
for ((i = 1; i < 200; i++)); do
    convert "$work/pictures/pic000.jpg" -roll "+$i+$((i * 3))" "$work/pictures/pic$(printf %03d "$i").jpg"
done
"$gallery_tool" --quiet --size original --thumb 80x60 --grid 4x3 --folder "$work/pictures" "$work/gallery" \
    >"$work/last.txt" || fail "make_gallery"
files=$(gallery_files "$work/gallery")

# The kill half way, with a visitor looking all the time: kill_half_way REMOTE URL KILL RESTART
# [OPTION]..., REMOTE the served folder as the test sees it, KILL and RESTART commands.
kill_half_way() {
    local remote=$1 url=$2 kill_server=$3 restart_server=$4 tries first sent visitor uploader
    shift 4
    # On a fast machine the upload may end before the kill; then it is tried again afresh, at
    # most three times.
    local attempt
    for ((attempt = 0; attempt < 3; attempt++)); do
        rm -f "$work/visitor.stop"
        "$visitor_tool" "$remote" "$work/gallery" "$work/visitor.stop" >"$work/visitor.txt" &
        visitor=$!
        server_pids+=("$visitor")
        "$upload_tool" --parallel 1 "$@" "$work/gallery" "$url" >"$work/first.txt" 2>&1 &
        uploader=$!
        server_pids+=("$uploader")
        for ((tries = 0; tries < 1500; tries++)); do
            (($(find "$remote/pictures" -name 'pic*.jpg' 2>/dev/null | wc -l) >= 40)) && break
            kill -0 "$uploader" 2>/dev/null || break
            sleep 0.02
        done
        $kill_server
        first=0
        wait "$uploader" || first=$?
        ((first == 0)) || break
        kill "$visitor"
        wait "$visitor" 2>/dev/null || true
        $restart_server
        find "$remote" -mindepth 1 -delete
    done
    ((first == 1)) || fail "$url: the upload did not stop when its server was killed: $(cat "$work/first.txt")"
    [[ ! -e $remote/index.html ]] || fail "$url: the entry page went up before the pictures"
    $restart_server
    upload "$@" "$work/gallery" "$url"
    expect_stop none
    sent=$(field uploaded)
    ((sent < files && sent + $(field reused) == files)) ||
        fail "$url: the upload did not go on from where it stopped: $result"
    touch "$work/visitor.stop"
    wait "$visitor" || fail "$url: a visitor saw a fault: $(grep fault "$work/visitor.txt" | head -5)"
    grep -Eq 'looks [0-9]+ pages ([2-9][0-9]|[0-9]{3,})' "$work/visitor.txt" ||
        fail "$url: the visitor saw no pages: $(cat "$work/visitor.txt")"
    same_tree "$work/gallery" "$remote"
}
# The three protocols in turn, each with its server killed half way: NAME|SERVER|FOLDER, the
# server's start_, kill and restart_ helpers and the folder of its configuration.
kill_sshd() { kill_tree "$sshd_pid"; }
kill_vsftpd() { kill_tree "$ftp_pid"; }
kill_apache() { kill_tree "$dav_pid"; }
password="kill-$RANDOM-$RANDOM"
export UPLOAD_PASSWORD=$password
for row in "sftp|sshd|$work/sshd" "ftps|vsftpd|$work/vsftpd" "davs|apache|$work/apache"; do
    IFS='|' read -r protocol server folder <<<"$row"
    case $protocol in
    sftp)
        remote=$work/remote
        url=$(url_to "$remote")
        options=("${login[@]}")
        ;;
    ftps)
        mkdir "$work/ftphome"
        make_ftp_user "$work/ftphome" "$password"
        start_vsftpd "$folder" "$work/ftphome"
        server_owner=$ftp_user server_folder "$work/ftphome"
        remote=$work/ftphome/remote
        url="ftps://$ftp_user@127.0.0.1:$ftp_port/remote"
        options=(--ca-file "$folder/cert.pem" --password-env UPLOAD_PASSWORD)
        ;;
    davs)
        start_apache "$folder" "$work/www" uploader "$password"
        server_owner=www-data server_folder "$work/www"
        remote=$work/www/remote
        url="davs://uploader@127.0.0.1:$dav_port/remote"
        options=(--ca-file "$folder/cert.pem" --password-env UPLOAD_PASSWORD)
        ;;
    esac
    kill_half_way "$remote" "$url" "kill_$server" "restart_$server $folder" "${options[@]}"
done

# A full disk: remote-full; every file under a final name is whole; the next upload, with room,
# completes and leaves no temporary file.
if [[ $(id -u) -eq 0 ]] && mkdir "$work/full" && mount -t tmpfs -o size=4m tmpfs "$work/full" 2>/dev/null; then
    cleanups+=("umount $work/full 2>/dev/null")
    upload "${login[@]}" "$work/gallery" "$(url_to "$work/full")"
    expect_stop remote-full
    while IFS= read -r -d '' file; do
        cmp -s "$file" "$work/gallery/${file#"$work/full/"}" || fail "a partial file under a final name: $file"
    done < <(find "$work/full" -type f ! -name '.bildkranz*' -print0)
    mount -o remount,size=64m "$work/full"
    upload "${login[@]}" "$work/gallery" "$(url_to "$work/full")"
    expect_stop none
    same_tree "$work/gallery" "$work/full"
    # The connections that were stopped left their temporary files; the upload that completed cleared them.
    [[ -z $(find "$work/full" -name '.bildkranz-tmp-*') ]] || fail "temporary files left after the full disk"
else
    echo "full disk: skipped (needs root to mount a tmpfs)"
fi

# A stalled connection: timeout after the stall time the environment sets.
"$relay_tool" "$work/relay.port" "$sshd_port" 300000 &
server_pids+=($!)
for ((tries = 0; tries < 500; tries++)); do
    [[ -s $work/relay.port ]] && break
    sleep 0.02
done
relay_port=$(cat "$work/relay.port")
echo "[127.0.0.1]:$relay_port $(cut -d' ' -f1,2 "$work/sshd/host_key.pub")" >"$work/relay_hosts"
relayed=(--identity "$work/sshd/client_key" --known-hosts "$work/relay_hosts")
mkdir "$work/stalled"
started=$(date +%s%N)
BILDKRANZ_UPLOAD_STALL_SECONDS=2 upload "${relayed[@]}" "$work/gallery" "$(url_to "$work/stalled" "$relay_port")"
elapsed=$((($(date +%s%N) - started) / 1000000))
expect_stop timeout
((elapsed < 12000)) || fail "the stall was told after $elapsed ms"

# A cancel while the connection stalls answers within half a second.
rm -f "$work/relay.port.accepted"
"$upload_tool" "${relayed[@]}" "$work/gallery" "$(url_to "$work/stalled" "$relay_port")" >"$work/cancel.txt" 2>&1 &
uploader=$!
# Once its connection has reached the (stalled) relay, the upload is waiting for the server.
for ((tries = 0; tries < 500; tries++)); do
    [[ -s $work/relay.port.accepted ]] && break
    sleep 0.02
done
[[ -s $work/relay.port.accepted ]] || fail "the upload did not connect to the relay"
kill -INT "$uploader"
cancelled=$(date +%s%N)
status=0
wait "$uploader" || status=$?
elapsed=$((($(date +%s%N) - cancelled) / 1000000))
grep -q '^result stop=cancelled' "$work/cancel.txt" || fail "cancel: $(cat "$work/cancel.txt")"
((status == 1)) || fail "exit status $status after a cancel"
((elapsed < 500)) || fail "the cancel was answered after $elapsed ms"
echo "interrupted uploads: all cases passed"
