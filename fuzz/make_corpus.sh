#!/usr/bin/env bash
# Rewrites the committed seed corpora in fuzz/corpus from our own archive builder.
# Usage: fuzz/make_corpus.sh [BUILD_DIR]   (a build configured by scripts/fuzz.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-fuzz}
cmake --build "$build" --target fuzz_seeds >/dev/null
# Seeds only; inputs the fuzzer found (crash-*, regression-*) stay where they are.
find "$here/corpus" -type f ! -name 'crash-*' ! -name 'regression-*' -delete 2>/dev/null || true
"$build/fuzz/fuzz_seeds" "$here/corpus"
du -sh "$here/corpus"
