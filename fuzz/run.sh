#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz/ and runs each one for SECONDS seconds, seeded from the
# picture corpus (tests/corpus/files), the data files and the inputs kept under fuzz/regressions/;
# then replays every kept input once more. Exits non-zero when any target crashed, hung or ran out
# of memory. What a run finds is written to build-fuzz/findings/<target>/.
#
#   fuzz/run.sh SECONDS [TARGET...]     TARGET: preference_file, bitmap_icon, jpeg, gallery_inputs
#                                       (default: all)
#
# FUZZ_BUILD_DIR names another build folder than build-fuzz/.
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=("$@")
((${#targets[@]})) || targets=(preference_file bitmap_icon jpeg gallery_inputs)

# A seed larger than this slows every run of its target; the larger corpus pictures are there for
# the corpus test's time limit, not for fuzzing.
max_len=65536
# Per input: more than this is a hang. Every seed decodes in well under a second even with the
# sanitizers, which make decoding several times slower.
timeout=5
# libjpeg and Qt may legitimately hold a 1 GiB picture and libjpeg's buffers beside it.
rss_limit=3072

packages=(clang libclang-rt-14-dev cmake qt6-base-dev libjpeg-dev libssl-dev)
missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
    if [[ $(id -u) -eq 0 ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "fuzz/run.sh: missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi

CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

seed_patterns() {
    case $1 in
        preference_file) echo "$root/data/*" ;;
        bitmap_icon) echo "$root/tests/corpus/files/bmp-* $root/tests/corpus/files/icon-* $root/tests/corpus/files/other-*" ;;
        jpeg) echo "$root/tests/corpus/files/jpeg-*" ;;
        gallery_inputs) echo "$root/tests/corpus/files/jpeg-* $root/fuzz/gallery_inputs.seed" ;;
    esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export QT_QPA_PLATFORM=offscreen

# Each target runs in the background with a log of its own; the new inputs it finds go into
# build-fuzz/corpus/<target>/, which the next run starts from.
declare -A pids
for target in "${targets[@]}"; do
    seeds=$build/seeds/$target
    work=$build/corpus/$target
    findings=$build/findings/$target
    regressions=$root/fuzz/regressions/$target
    rm -rf "$seeds"
    mkdir -p "$seeds" "$work" "$findings" "$regressions"
    # shellcheck disable=SC2046
    for file in $(seed_patterns "$target"); do
        [[ -f $file && $(stat -c %s "$file") -le $max_len ]] && cp "$file" "$seeds/"
    done
    dictionary=()
    [[ -f $root/fuzz/$target.dict ]] && dictionary=(-dict="$root/fuzz/$target.dict")
    "$build/${target}_fuzzer" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss_limit" \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/" "${dictionary[@]}" \
        "$work" "$seeds" "$regressions" >"$build/$target.log" 2>&1 &
    pids[$target]=$!
done

failed=()
for target in "${targets[@]}"; do
    if wait "${pids[$target]}"; then
        echo "== $target: no finding in ${seconds} s"
    else
        failed+=("$target")
        echo "== $target: FOUND A PROBLEM; the input is in build-fuzz/findings/$target/, the log follows"
        grep -v '^#[0-9]' "$build/$target.log" | tail -n 60
    fi
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' \
        "$build/$target.log" | sed "s/^/   /" || true
    grep -E '^#[0-9]+' "$build/$target.log" | tail -n 1 | sed "s/^/   last: /" || true
done

# Every kept input once more, on its own, so that a fixed finding stays fixed.
for target in "${targets[@]}"; do
    mapfile -t kept < <(find "$root/fuzz/regressions/$target" -type f | sort)
    ((${#kept[@]})) || continue
    if "$build/${target}_fuzzer" -timeout="$timeout" -rss_limit_mb="$rss_limit" "${kept[@]}" \
        >"$build/$target.replay.log" 2>&1; then
        echo "== $target: ${#kept[@]} kept inputs replayed, all clean"
    else
        failed+=("$target (replay)")
        echo "== $target: a kept input fails again; the log follows"
        tail -n 60 "$build/$target.replay.log"
    fi
done

if ((${#failed[@]})); then
    echo "fuzz/run.sh: problems in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz/run.sh: every target ran ${seconds} s without a finding; every kept input replays clean."
