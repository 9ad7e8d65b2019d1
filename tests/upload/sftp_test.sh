#!/usr/bin/env bash
# The upload over SFTP to a real sshd on 127.0.0.1: a first upload gives a remote folder equal to
# the gallery, a second sends nothing, one picture added sends only the changed files, one taken away
# removes its files; a foreign file beside the gallery survives all of it. A foreign index.html stops
# the upload before anything is written; an unauthorised key, an unknown and a changed host key stop
# it too, nothing written.
# Usage: sftp_test.sh <upload_gallery> <make_gallery>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

start_sshd "$work/sshd"
user=$(id -un)
url() {
    echo "sftp://$user@127.0.0.1:$sshd_port$1"
}
key=(--identity "$work/sshd/client_key" --known-hosts "$work/sshd/known_hosts")

make_pictures "$work/pictures" 25
mkdir "$work/pictures24"
cp "$work/pictures"/pic0{0,1}*.jpg "$work/pictures"/pic02[0-4].jpg "$work/pictures24/"
mkdir "$work/gallery" "$work/remote"
make_gallery "$work/pictures24" "$work/gallery"
echo "the user's own notes" >"$work/remote/notes.txt"

# The first upload: everything goes up.
upload "${key[@]}" "$work/gallery" "$(url "$work/remote")"
expect_stop none
files=$(gallery_files "$work/gallery")
[[ $(field uploaded) == "$files" && $(field reused) == 0 ]] || fail "first upload of $files files: $result"
diff -r -x '.bildkranz*' -x notes.txt "$work/gallery" "$work/remote" >/dev/null ||
    fail "the remote folder differs from the gallery"
[[ $(cat "$work/remote/notes.txt") == "the user's own notes" ]] || fail "the foreign file changed"
[[ -f $work/remote/.bildkranz-upload && -f $work/gallery/.bildkranz-upload ]] || fail "no upload records"
[[ -z $(find "$work/remote" -name '.bildkranz-tmp-*') ]] || fail "temporary files left behind"

# Nothing changed: nothing goes up.
upload "${key[@]}" "$work/gallery" "$(url "$work/remote")"
expect_stop none
[[ $(field uploaded) == 0 && $(field reused) == "$files" && $(field removed) == 0 ]] || fail "unchanged: $result"

# One picture added: exactly the files that changed or are new go up.
digests "$work/gallery" >"$work/before.txt"
cp "$work/pictures/pic025.jpg" "$work/pictures24/"
make_gallery "$work/pictures24" "$work/gallery"
digests "$work/gallery" >"$work/after.txt"
changed=$(comm -13 <(sort "$work/before.txt") <(sort "$work/after.txt") | wc -l)
((changed > 2 && changed < files / 2)) || fail "unexpected number of changed files: $changed"
upload "${key[@]}" --parallel 2 "$work/gallery" "$(url "$work/remote")"
expect_stop none
[[ $(field uploaded) == "$changed" ]] || fail "one picture added: $changed files changed, but: $result"
diff -r -x '.bildkranz*' -x notes.txt "$work/gallery" "$work/remote" >/dev/null || fail "remote differs after the addition"

# Two pictures taken away: their files are removed from the server, the foreign file stays.
rm "$work/pictures24/pic001.jpg" "$work/pictures24/pic002.jpg"
make_gallery "$work/pictures24" "$work/gallery"
upload "${key[@]}" "$work/gallery" "$(url "$work/remote")"
expect_stop none
(($(field removed) >= 4)) || fail "pictures taken away: $result"
diff -r -x '.bildkranz*' -x notes.txt "$work/gallery" "$work/remote" >/dev/null || fail "remote differs after the removal"
[[ $(cat "$work/remote/notes.txt") == "the user's own notes" ]] || fail "the foreign file did not survive"

# A foreign index.html (and a foreign picture) in the way: nothing is written, the names are told.
mkdir "$work/taken"
echo "<p>the user's page</p>" >"$work/taken/index.html"
mkdir "$work/taken/thumbs"
echo "not ours" >"$work/taken/thumbs/pic010.jpg"
(cd "$work/taken" && find . | sort && sha256sum index.html thumbs/pic010.jpg) >"$work/taken.txt"
upload "${key[@]}" "$work/gallery" "$(url "$work/taken")"
expect_stop clash
grep -qx 'clash index.html' "$work/last.txt" || fail "the clash does not name index.html"
grep -qx 'clash thumbs/pic010.jpg' "$work/last.txt" || fail "the clash does not name thumbs/pic010.jpg"
diff "$work/taken.txt" <(cd "$work/taken" && find . | sort && sha256sum index.html thumbs/pic010.jpg) >/dev/null ||
    fail "the clash wrote something"

# Log-in and host key refusals, each with nothing written; a refusal is told within 10 s.
ssh-keygen -q -t ed25519 -N '' -f "$work/stranger_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/other_host_key"
: >"$work/no_hosts"
echo "[127.0.0.1]:$sshd_port $(cut -d' ' -f1,2 "$work/other_host_key.pub")" >"$work/changed_hosts"
cases=(
    "unauthorised key|auth|--identity $work/stranger_key --known-hosts $work/sshd/known_hosts"
    "unknown host key|host-key|--identity $work/sshd/client_key --known-hosts $work/no_hosts"
    "changed host key|host-key|--identity $work/sshd/client_key --known-hosts $work/changed_hosts"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name reason options <<<"$row"
    rm -rf "$work/fresh"
    mkdir "$work/fresh"
    started=$(date +%s%N)
    # shellcheck disable=SC2086
    upload $options "$work/gallery" "$(url "$work/fresh")"
    elapsed=$((($(date +%s%N) - started) / 1000000))
    [[ $(field stop) == "$reason" && $status == 1 ]] || fail "$name: expected $reason: $result"
    ((elapsed < 10000)) || fail "$name: told after $elapsed ms"
    [[ -z $(ls -A "$work/fresh") ]] || fail "$name: something was written"
done
grep -q "^host-key SHA256:$(ssh-keygen -lf "$work/sshd/host_key.pub" | cut -d' ' -f2 | cut -d: -f2)\$" "$work/last.txt" ||
    fail "the refused host key's fingerprint is not told"

# Addresses and galleries the tool does not take.
upload "${key[@]}" "$work/gallery" "sftp://$user:secret@127.0.0.1:$sshd_port$work/fresh"
expect_stop bad-url
upload "${key[@]}" "$work/gallery" "http://127.0.0.1:$sshd_port$work/fresh"
expect_stop bad-url
upload "${key[@]}" "$work/pictures24" "$(url "$work/fresh")"
expect_stop no-gallery
[[ -z $(ls -A "$work/fresh") ]] || fail "something was written for a folder that holds no gallery"
echo "sftp upload: all cases passed"
