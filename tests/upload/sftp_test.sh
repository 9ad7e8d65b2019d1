#!/usr/bin/env bash
# The upload over SFTP to a real sshd on 127.0.0.1: a first upload gives a remote folder equal to
# the gallery, a second sends nothing, one picture added sends only the changed files, two taken
# away remove theirs; a foreign file beside the gallery survives all of it, foreign files in the way
# stop the upload before anything is written. An unauthorised key, an unknown and a changed host key
# stop it too, nothing written.
# Usage: sftp_test.sh <upload_gallery> <make_gallery>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

start_sshd "$work/sshd"
user=$(id -un)
remote_base=$work/served
mkdir "$remote_base"
url_for() {
    echo "sftp://$user@127.0.0.1:$sshd_port$remote_base/$1"
}
login=(--identity "$work/sshd/client_key" --known-hosts "$work/sshd/known_hosts")
upload_cases

ssh-keygen -q -t ed25519 -N '' -f "$work/stranger_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/other_host_key"
: >"$work/no_hosts"
echo "[127.0.0.1]:$sshd_port $(cut -d' ' -f1,2 "$work/other_host_key.pub")" >"$work/changed_hosts"
refused_cases \
    "unauthorised key|auth|--identity $work/stranger_key --known-hosts $work/sshd/known_hosts" \
    "unknown host key|host-key|--identity $work/sshd/client_key --known-hosts $work/no_hosts" \
    "changed host key|host-key|--identity $work/sshd/client_key --known-hosts $work/changed_hosts"
grep -q "^host-key SHA256:$(ssh-keygen -lf "$work/sshd/host_key.pub" | cut -d' ' -f2 | cut -d: -f2)\$" "$work/last.txt" ||
    fail "the refused host key's fingerprint is not told"
echo "sftp upload: all cases passed"
