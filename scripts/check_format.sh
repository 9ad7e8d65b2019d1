#!/usr/bin/env bash
# Checks that every C and C++ source of the repository is formatted by the root .clang-format, and
# prints the files that are not. Hand-aligned tables sit between "clang-format off" and "on".
#
#   scripts/check_format.sh          check
#   scripts/check_format.sh --fix    format them in place
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
if [[ "${1:-}" == "--fix" ]]; then
    clang-format -i "${files[@]}"
    exit 0
fi
unformatted=()
for file in "${files[@]}"; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if ((${#unformatted[@]} > 0)); then
    echo "Not formatted (run scripts/check_format.sh --fix):"
    printf '  %s\n' "${unformatted[@]}"
    exit 1
fi
