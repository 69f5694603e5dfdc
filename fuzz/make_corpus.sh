#!/usr/bin/env bash
# Rewrites the committed seed corpora in fuzz/corpus from our own archive builder.
# What a long run found goes to corpus/<target>/found/, chosen by edge coverage alone to stay
# small: copy the seeds to a fresh DIR, run fuzz_<target> -merge=1 -use_counters=0 DIR LONG_RUN,
# and move the files DIR gained.
# Usage: fuzz/make_corpus.sh [BUILD_DIR]   (a build configured by scripts/fuzz.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-fuzz}
cmake --build "$build" --target fuzz_seeds >/dev/null
# Seeds only: crash-* inputs and what long runs found (corpus/<target>/found/) stay as they are.
find "$here/corpus" -mindepth 2 -maxdepth 2 -type f ! -name 'crash-*' -delete 2>/dev/null || true
"$build/fuzz/fuzz_seeds" "$here/corpus"
du -sh "$here/corpus"
