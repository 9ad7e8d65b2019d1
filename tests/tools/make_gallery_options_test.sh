#!/bin/bash
# make_gallery's command line: wrong usage ends with status 2 and says what is wrong, before anything
# is written; a folder of pictures that is not there is wrong usage, not an empty list.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/target" "$work/empty"
touch "$work/file.jpg"

failures=0
# expected status | what standard error must say | arguments (tab-separated)
while IFS='|' read -r want said args; do
    IFS=$'\t' read -r -a argv <<<"$args"
    error=$("$tool" --quiet "${argv[@]}" 2>&1 >/dev/null)
    status=$?
    if [[ $status != "$want" || $error != *"$said"* ]]; then
        echo "FAIL: make_gallery ${argv[*]}: status $status (want $want), said: $error (want: $said)"
        failures=$((failures + 1))
    fi
done <<EOF_CASES
2|--folder names no folder|--folder	$work/missing	$work/target
2|--folder names no folder|--folder	$work/file.jpg	$work/target
2|--size wants WxH|--size	big	$work/target
2|--grid wants CxR|--grid	4	$work/target
2|no target folder|--folder	$work/empty
2|an option lacks its value|$work/target	--title
EOF_CASES

# The target stays as it was after every wrong usage.
if [[ -n $(ls -A "$work/target") ]]; then
    echo "FAIL: wrong usage wrote into the target: $(ls -A "$work/target")"
    failures=$((failures + 1))
fi

# An existing folder without pictures is a run that finds none.
line=$("$tool" --quiet --folder "$work/empty" "$work/target" 2>&1)
status=$?
if [[ $status != 1 || $line != *"stop=no-pictures"* ]]; then
    echo "FAIL: an empty folder: status $status, said: $line (want status 1 and stop=no-pictures)"
    failures=$((failures + 1))
fi

((failures == 0)) && echo "make_gallery's options: all cases passed"
exit $((failures > 0))
