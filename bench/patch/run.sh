#!/usr/bin/env bash
# Times `quillmere-cli patch create`, `patch apply` and `diff` side by side with xdelta3 -e, xdelta3
# -d, `create --like` of the extracted tree and cmp, in one run, on a generated archive of about
# 1 GiB with 300 code page 932 scripts translated ("translation"), and the same with its 100 MiB
# film replaced too ("film"). Reports the ratios, the patches' sizes against xdelta3's and the
# largest resident memory of each of our commands.
#
# Needs QUILLMERE_CLI and BENCH_PATCH_GENERATE (the build's `bench-patch` target sets them),
# hyperfine, jq, xdelta3, cmp and GNU time. Optional: BENCH_DIR (default /tmp/quillmere-bench-patch),
# BENCH_RESULTS (default $BENCH_DIR/results.txt), BENCH_SCALE (fraction of 1 GiB, default 1),
# BENCH_RUNS (default 5), BENCH_SEED.
set -euo pipefail

: "${QUILLMERE_CLI:?set QUILLMERE_CLI to the quillmere-cli binary}"
: "${BENCH_PATCH_GENERATE:?set BENCH_PATCH_GENERATE to the vct_bench_patch_generate binary}"
for tool in hyperfine jq xdelta3 cmp /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/deps.sh test)" >&2; exit 2; }
done
dir=${BENCH_DIR:-/tmp/quillmere-bench-patch}
results=${BENCH_RESULTS:-$dir/results.txt}
scale=${BENCH_SCALE:-1}
runs=${BENCH_RUNS:-5}
seed=${BENCH_SEED:-2027}
cli=$QUILLMERE_CLI
size=$(awk -v s="$scale" 'BEGIN { printf "%d", s * 1073741824 }')
mkdir -p "$dir"
cd "$dir"

stamp="$size $seed $(stat -c %Y "$BENCH_PATCH_GENERATE")"
if [[ ! -f inputs.stamp || $(<inputs.stamp) != "$stamp" ]]; then
    rm -rf ./*.VCT tree-* inputs.stamp
    "$BENCH_PATCH_GENERATE" "$dir" "$size" "$seed"
    for c in NEW FILM; do "$cli" extract -q "$c.VCT" -o "tree-$c"; done
    echo "$stamp" >inputs.stamp
fi

median() { jq -r ".results[] | select(.command == \"$2\") | .median" "$1"; }
spread() { jq -r ".results[] | select(.command == \"$2\") | \"\(.min*100|round/100)–\(.max*100|round/100)\"" "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }  # KiB
bytes() { stat -c %s "$1"; }

{
    echo "patch benchmark: OLD.VCT $(bytes OLD.VCT) bytes, $runs runs each, $(date -u +%FT%TZ)"
    printf '%-12s %-34s %8s %8s  %s\n' case measure ratio limit "medians; ours / reference (s, min–max)"
} >"$results"
row() {  # case measure ratio limit detail
    printf '%-12s %-34s %8s %8s  %s\n' "$@" | tee -a "$results"
}

failed=0
for c in NEW FILM; do
    name=$([[ $c == NEW ]] && echo translation || echo film)
    j=$dir/$c.json
    cp --reflink=auto "$c.VCT" "$c-copy.VCT"
    # Each run writes a new file (freeing a replaced 1 GiB one is the file system's time, not
    # ours), after what earlier runs wrote went to the disk.
    hyperfine --style basic --warmup 1 --runs "$runs" -i --prepare "rm -f out.vct outx.vct outc.vct; sync" \
        --export-json "$j" \
        -n create "$cli patch create OLD.VCT $c.VCT -o q.qmp" \
        -n xdelta-e "xdelta3 -e -f -s OLD.VCT $c.VCT x.xd" \
        -n apply "$cli patch apply q.qmp OLD.VCT -o out.vct" \
        -n xdelta-d "xdelta3 -d -f -s OLD.VCT x.xd outx.vct" \
        -n like "$cli create --like OLD.VCT outc.vct tree-$c" \
        -n diff "$cli diff -q $c.VCT $c-copy.VCT" \
        -n cmp "cmp $c.VCT $c-copy.VCT" \
        -n diff-changed "$cli diff -q OLD.VCT $c.VCT" >/dev/null
    # Each timed run removed the last one's output: made once more, to be compared.
    "$cli" patch apply q.qmp OLD.VCT -o out.vct
    xdelta3 -d -f -s OLD.VCT x.xd outx.vct
    cmp -s out.vct "$c.VCT" || { echo "run.sh: patch apply did not give $c.VCT" >&2; failed=1; }
    cmp -s outx.vct "$c.VCT" || { echo "run.sh: xdelta3 -d did not give $c.VCT" >&2; failed=1; }
    "$cli" patch create --forward-only OLD.VCT "$c.VCT" -o q-forward.qmp
    createRss=$(rss "$cli" patch create OLD.VCT "$c.VCT" -o q.qmp)
    applyRss=$(rss "$cli" patch apply q.qmp OLD.VCT -o out.vct)
    diffRss=$(rss "$cli" diff -q OLD.VCT "$c.VCT" || true)
    m() { median "$j" "$1"; }
    row "$name" "patch create ÷ xdelta3 -e" "$(ratio "$(m create)" "$(m xdelta-e)")" "1.0" "$(spread "$j" create) / $(spread "$j" xdelta-e)"
    row "$name" "--forward-only size ÷ xdelta3's" "$(ratio "$(bytes q-forward.qmp)" "$(bytes x.xd)")" "1.0" "$(bytes q-forward.qmp) / $(bytes x.xd) bytes"
    row "$name" "default size ÷ xdelta3's" "$(ratio "$(bytes q.qmp)" "$(bytes x.xd)")" "2.0" "$(bytes q.qmp) / $(bytes x.xd) bytes"
    row "$name" "patch apply ÷ create --like" "$(ratio "$(m apply)" "$(m like)")" "1.2" "$(spread "$j" apply) / $(spread "$j" like)"
    row "$name" "patch apply ÷ xdelta3 -d" "$(ratio "$(m apply)" "$(m xdelta-d)")" "1.0" "$(spread "$j" apply) / $(spread "$j" xdelta-d)"
    row "$name" "diff (same) ÷ cmp (same)" "$(ratio "$(m diff)" "$(m cmp)")" "1.5" "$(spread "$j" diff) / $(spread "$j" cmp)"
    row "$name" "diff OLD NEW (s)" "$(printf %.2f "$(m diff-changed)")" "-" "cmp stops at the first difference"
    row "$name" "largest memory (MiB)" "-" "-" "create $((createRss / 1024)), apply $((applyRss / 1024)), diff $((diffRss / 1024))"
    rm -f "$c-copy.VCT" out.vct outx.vct outc.vct q.qmp q-forward.qmp x.xd
done
echo "results in $results"
exit $failed
