#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test
# suite (window tests offscreen; the benchmarks' smoke runs stay in the plain build); any report
# ends its test with a failure.
# Usage: scripts/sanitize.sh [BUILD_DIR]   (default build-asan); JOBS sets the parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-asan}
jobs=${JOBS:-$(nproc)}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_WINDOW=ON \
    -DQUILLMERE_TESTS=ON -DQUILLMERE_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export QT_QPA_PLATFORM=offscreen
# The AT-SPI walk needs the xcb platform, whose keymap code reads past a string of its own under
# strict_string_checks; it runs in the plain build.
cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900 -E '^ui\.accessibility$'
