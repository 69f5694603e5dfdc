#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on its corpus, all at once.
# Usage: scripts/fuzz.sh [TARGET...]   (default: every target)
# FUZZ_SECONDS (default 60) per target; FUZZ_BUILD (default build-fuzz); FUZZ_ARGS go to libFuzzer.
# New inputs go to a working corpus in the build directory, never into fuzz/corpus; a crash is
# saved under $FUZZ_BUILD/artifacts/<target>/ and fails the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ \
        -DQUILLMERE_FUZZ=ON -DQUILLMERE_WINDOW=OFF -DQUILLMERE_TESTS=OFF -DQUILLMERE_BENCH=OFF >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$root"/fuzz/*_fuzz.cpp; do
        name=${source##*/}
        targets+=("${name%_fuzz.cpp}")
    done
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

# The extraction target writes a file tree per input; memory is faster than a disk for that.
scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}

pids=()
for t in "${targets[@]}"; do
    work=$build/corpus-work/$t art=$build/artifacts/$t
    mkdir -p "$work" "$art"
    # shellcheck disable=SC2086
    TMPDIR=$scratch "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 \
        -print_final_stats=1 -artifact_prefix="$art/" ${FUZZ_ARGS:-} \
        "$work" "$root/fuzz/corpus/$t" >"$build/fuzz-$t.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "fuzz_$t: $(grep -E '^#[0-9]+.*DONE' "$build/fuzz-$t.log" | tail -1)"
    else
        status=1
        echo "fuzz_$t FAILED; see $build/fuzz-$t.log and $build/artifacts/$t/" >&2
        grep -E 'property broken|ERROR|SUMMARY' "$build/fuzz-$t.log" | head -5 >&2
    fi
done
exit $status
