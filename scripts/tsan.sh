#!/usr/bin/env bash
# Builds the core, fault and command-line tests (and the command they run) with ThreadSanitizer
# and runs them; any report fails its test. Only those targets: the window needs no pool.
# Usage: scripts/tsan.sh [BUILD_DIR]   (default build-tsan); JOBS sets the parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
jobs=${JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_WINDOW=OFF \
    -DQUILLMERE_TESTS=ON -DQUILLMERE_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j "$jobs" --target archive_tests fault_tests cli_tests quillmere-cli

export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900 -E '^(format|packaging\..*|.*_NOT_BUILT)$'
