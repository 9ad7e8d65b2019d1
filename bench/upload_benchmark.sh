#!/usr/bin/env bash
# The upload benchmark: upload_benchmark.sh [--build FOLDER] [PROTOCOL ...]
#
# Makes 200 photo-like pictures of 12 MP (4000 x 3000, quality 90) into FOLDER/bench/upload, a
# gallery of them at 1024 x 768 and one of the same with a 201st picture added, starts the test's
# own servers on 127.0.0.1 (sshd, vsftpd with TLS, apache2 with WebDAV over HTTPS, as the upload
# tests do) and times, side by side, for each PROTOCOL (sftp ftps davs; all when none is named):
#   first     the 200-picture gallery into an empty remote folder
#   added     the 201-picture gallery over it
#   unchanged the same once more
# for upload_gallery --parallel 4 and for the peers a user could pick instead, with four transfers
# each: `lftp mirror -R --parallel=4` (sftp, ftps) and `rclone sync --transfers 4` (sftp, davs; the
# rclone of Debian 12 does not finish the TLS 1.3 handshake with vsftpd). Peak memory of each run of
# upload_gallery is measured with /usr/bin/time. Installs lftp and rclone when they are missing (as
# root). Figures go to FOLDER/bench/upload/results.txt as well as to the terminal. Nothing here is
# run by the test command.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
if [[ ${1:-} == --build ]]; then
    build=$(cd "$2" && pwd)
    shift 2
fi
protocols=("$@")
((${#protocols[@]})) || protocols=(sftp ftps davs)

for tool in lftp rclone; do
    if ! command -v "$tool" >/dev/null; then
        [[ $(id -u) -eq 0 ]] || { echo "install $tool first" >&2; exit 1; }
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
    fi
done

bench="$build/bench/upload"
mkdir -p "$bench/pictures"
results="$bench/results.txt"
: >"$results"
say() { echo "$*" | tee -a "$results"; }

# The pictures, six at a time; made once and kept.
drawer="$build/bench/photo_like_picture"
for ((i = 1; i <= 201; ++i)); do printf '%s %d\n' "$bench/pictures/DSC_$(printf %04d "$i").jpg" "$i"; done |
    while read -r file seed; do
        [[ -s $file ]] || echo "$file $seed"
    done | xargs -r -P 6 -n 2 sh -c '"$0" 4000 3000 "$2" | cjpeg -quality 90 >"$1.part" && mv "$1.part" "$1"' "$drawer"
# The user's picture folder: 200 pictures, then the 201st added to it.
rm -rf "$bench/sources"
mkdir -p "$bench/sources"
for ((i = 1; i <= 200; ++i)); do
    ln -f "$bench/pictures/DSC_$(printf %04d "$i").jpg" "$bench/sources/"
done
for count in 200 201; do
    ((count == 201)) && ln -f "$bench/pictures/DSC_0201.jpg" "$bench/sources/"
    rm -rf "$bench/gallery$count"
    mkdir -p "$bench/gallery$count"
    "$build/make_gallery" --quiet --size 1024x768 --folder "$bench/sources" "$bench/gallery$count" >/dev/null
done
rm "$bench/sources/DSC_0201.jpg"
say "gallery: $(find "$bench/gallery200" -type f ! -name '.bildkranz*' | wc -l) files," \
    "$(du -sm --exclude='.bildkranz*' "$bench/gallery200" | cut -f1) MB; with one picture added" \
    "$(find "$bench/gallery201" -type f ! -name '.bildkranz*' | wc -l) files"

# The servers, from the upload tests' own helpers.
set -- "$build/upload_gallery" "$build/make_gallery"
source "$root/tests/upload/common.sh"
seconds_of() {  # command...: prints the wall time in seconds
    local start end
    start=$(date +%s%N)
    "$@" >"$work/run.txt" 2>&1 || { echo "failed: $*" >&2; cat "$work/run.txt" >&2; exit 1; }
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN {printf "%.3f", ns / 1e9}'
}
# Each tool uploads a gallery folder of its own, as a user's: the 200-picture gallery first, then the
# same folder made again with the 201st picture added (the pictures that stay are not written
# again), then unchanged.
live_gallery() {  # step: prepares $bench/live for the step
    case $1 in
    first)
        rm -rf "$bench/live"
        cp -a "$bench/gallery200" "$bench/live"
        rm -f "$bench/sources/DSC_0201.jpg"
        ;;
    added)
        ln -f "$bench/pictures/DSC_0201.jpg" "$bench/sources/"
        "$build/make_gallery" --quiet --size 1024x768 --folder "$bench/sources" "$bench/live" >/dev/null
        ;;
    esac
}
ours() {  # url: times upload_gallery over the three steps into a fresh remote, with peak memory
    local url=$1 step gallery=$bench/live line=""
    for step in first added unchanged; do
        live_gallery "$step"
        line+=" $step $(seconds_of /usr/bin/time -f 'peak %M kB' -o "$work/memory.txt" "$build/upload_gallery" \
            --quiet --parallel 4 "${login[@]}" "$gallery" "$url") s ($(grep -o 'uploaded=[0-9]*' "$work/run.txt"), $(cat "$work/memory.txt"))"
    done
    echo "$line"
}
peer() {  # name command-with-GALLERY: the same three steps
    local name=$1 step gallery=$bench/live line=""
    shift
    for step in first added unchanged; do
        live_gallery "$step"
        line+=" $step $(seconds_of "${@//GALLERY/$gallery}") s"
    done
    echo "$line"
}

user=$(id -un)
for protocol in "${protocols[@]}"; do
    case $protocol in
    sftp)
        start_sshd "$work/sshd"
        login=(--identity "$work/sshd/client_key" --known-hosts "$work/sshd/known_hosts")
        base=$work/sftp
        mkdir -p "$base"
        ssh_command="ssh -a -x -i $work/sshd/client_key -o UserKnownHostsFile=$work/sshd/known_hosts -o BatchMode=yes"
        say "sftp  ours  $(ours "sftp://$user@127.0.0.1:$sshd_port$base/ours")"
        say "sftp  lftp  $(peer lftp lftp -c "set sftp:connect-program '$ssh_command'; open sftp://$user:x@127.0.0.1:$sshd_port; mirror -R --parallel=4 -x '^\.bildkranz' GALLERY $base/lftp")"
        say "sftp  rclone$(peer rclone rclone sync --transfers 4 --exclude '.bildkranz*' GALLERY \
            ":sftp,host=127.0.0.1,port=$sshd_port,user=$user,key_file=$work/sshd/client_key,known_hosts_file=$work/sshd/known_hosts:$base/rclone")"
        ;;
    ftps)
        password="bench-$RANDOM-$RANDOM"
        base=$work/ftphome
        mkdir -p "$base"
        make_ftp_user "$base" "$password"
        chown "$ftp_user" "$base"
        start_vsftpd "$work/vsftpd" "$base"
        export UPLOAD_PASSWORD=$password LFTP_PASSWORD=$password
        login=(--ca-file "$work/vsftpd/cert.pem" --password-env UPLOAD_PASSWORD)
        say "ftps  ours  $(ours "ftps://$ftp_user@127.0.0.1:$ftp_port/ours")"
        say "ftps  lftp  $(peer lftp lftp -c "set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file $work/vsftpd/cert.pem; open --env-password -u $ftp_user ftp://127.0.0.1:$ftp_port; mirror -R --parallel=4 -x '^\.bildkranz' GALLERY lftp")"
        ;;
    davs)
        password="bench-$RANDOM-$RANDOM"
        start_apache "$work/apache" "$work/www" uploader "$password"
        chown www-data "$work/www"
        export UPLOAD_PASSWORD=$password
        RCLONE_WEBDAV_PASS=$(rclone obscure "$password")
        export RCLONE_WEBDAV_PASS
        login=(--ca-file "$work/apache/cert.pem" --password-env UPLOAD_PASSWORD)
        say "davs  ours  $(ours "davs://uploader@127.0.0.1:$dav_port/ours")"
        say "davs  rclone$(peer rclone rclone sync --transfers 4 --ca-cert "$work/apache/cert.pem" --exclude '.bildkranz*' \
            GALLERY ":webdav,url='https://127.0.0.1:$dav_port/',user=uploader:rclone")"
        ;;
    esac
done
echo "figures in $results"
