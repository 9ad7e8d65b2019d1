#!/usr/bin/env bash
# The upload over FTP with explicit TLS to a real vsftpd on 127.0.0.1 (TLS required for the log-in
# and the data, a local user with a password): the shared cases of common.sh, then a wrong password
# and an untrusted certificate, each stopping the upload with nothing written.
# Usage: ftps_test.sh <upload_gallery> <make_gallery>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

password="ftp-$RANDOM-$RANDOM"
remote_base=$work/ftphome
mkdir "$remote_base"
make_ftp_user "$remote_base" "$password"
server_owner=$ftp_user
chown "$ftp_user" "$remote_base"
start_vsftpd "$work/vsftpd" "$remote_base"
url_for() {
    echo "ftps://$ftp_user@127.0.0.1:$ftp_port/$1"
}
export UPLOAD_PASSWORD=$password WRONG_PASSWORD="not-$password"
login=(--ca-file "$work/vsftpd/cert.pem" --password-env UPLOAD_PASSWORD)
upload_cases

refused_cases \
    "wrong password|auth|--ca-file $work/vsftpd/cert.pem --password-env WRONG_PASSWORD" \
    "untrusted certificate|tls|--password-env UPLOAD_PASSWORD"
if grep -rqF -- "$password" "$work" --exclude-dir=vsftpd 2>/dev/null; then
    fail "the password is written in a file: $(grep -rlF -- "$password" "$work" --exclude-dir=vsftpd)"
fi
echo "ftps upload: all cases passed"
