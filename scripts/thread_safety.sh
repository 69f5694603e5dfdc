#!/usr/bin/env bash
# Compiles the core with clang's thread-safety analysis as errors: every access to what a mutex
# guards must be made with it held. A compile check only; nothing runs.
# Usage: scripts/thread_safety.sh [BUILD_DIR]   (default build-tsa); JOBS sets the parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsa}
jobs=${JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQUILLMERE_WINDOW=OFF \
    -DQUILLMERE_TESTS=OFF -DQUILLMERE_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-Wthread-safety -Wthread-safety-beta -Werror" >/dev/null
cmake --build "$build" -j "$jobs" --target vct
