#!/usr/bin/env bash
# The upload over WebDAV with HTTPS to an apache2 of the test's own on 127.0.0.1 (mod_dav, mod_dav_fs,
# mod_ssl, basic authentication): the shared cases of common.sh, then a wrong password and an
# untrusted certificate, each stopping the upload with nothing written.
# Usage: webdav_test.sh <upload_gallery> <make_gallery>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

password="dav-$RANDOM-$RANDOM"
remote_base=$work/www
server_owner=www-data
start_apache "$work/apache" "$remote_base" uploader "$password"
url_for() {
    echo "davs://uploader@127.0.0.1:$dav_port/$1"
}
export UPLOAD_PASSWORD=$password WRONG_PASSWORD="not-$password"
login=(--ca-file "$work/apache/cert.pem" --password-env UPLOAD_PASSWORD)
upload_cases

refused_cases \
    "wrong password|auth|--ca-file $work/apache/cert.pem --password-env WRONG_PASSWORD" \
    "untrusted certificate|tls|--password-env UPLOAD_PASSWORD"
if grep -rqF -- "$password" "$work" 2>/dev/null; then
    fail "the password is written in a file: $(grep -rlF -- "$password" "$work")"
fi
echo "webdav upload: all cases passed"
