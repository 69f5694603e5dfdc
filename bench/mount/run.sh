#!/usr/bin/env bash
# Times reading through a read-only `quillmere-cli mount` against its reference, in one run:
# one 512 MiB member read with cat against the extracted file read from the page cache;
# `cp -r` of 8,191 members of 100 bytes out of the mount against `extract -j 1`, and `tar -c` of
# them against the same from the extracted files on the local disk. The small files are timed
# twice: as the mount serves them, their bytes put into the kernel's cache as the listing makes
# them known, and with QUILLMERE_MOUNT_STORE=0, read one request each. Each round
# remounts before every timed run, so nothing comes from the mount's own cache; the ratio of each
# round's means is reported, as the lowest and highest of the rounds.
#
# Needs QUILLMERE_CLI, hyperfine, jq, fusermount3 and /dev/fuse; exits 77 without the last two.
# Optional: BENCH_DIR (default /tmp/quillmere-bench-mount), BENCH_RESULTS (default
# $BENCH_DIR/results.txt), BENCH_SCALE (fraction of both inputs, default 1), BENCH_RUNS (default
# 5), BENCH_ROUNDS (default 3).
set -euo pipefail

: "${QUILLMERE_CLI:?set QUILLMERE_CLI to the quillmere-cli binary}"
for tool in hyperfine jq; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/deps.sh test)" >&2; exit 2; }
done
if [[ ! -w /dev/fuse ]] || ! command -v fusermount3 >/dev/null; then
    echo "run.sh: no usable /dev/fuse or fusermount3: mounts cannot be timed here" >&2
    exit 77
fi
dir=${BENCH_DIR:-/tmp/quillmere-bench-mount}
results=${BENCH_RESULTS:-$dir/results.txt}
scale=${BENCH_SCALE:-1}
runs=${BENCH_RUNS:-5}
rounds=${BENCH_ROUNDS:-3}
scaled() { awk -v s="$scale" -v n="$1" 'BEGIN { v = int(n * s); print (v < 1 ? 1 : v) }'; }
big_bytes=$(scaled $((512 << 20)))
tiny_members=$(scaled 8191)

cleanup() { fusermount3 -u "$dir/m" 2>/dev/null || true; }
trap cleanup EXIT
cleanup
rm -rf "$dir" && mkdir -p "$dir/in-big" "$dir/in-tiny" "$dir/m"
cd "$dir"
head -c "$big_bytes" /dev/urandom >in-big/BIG.DAT
for ((i = 0; i < tiny_members; i++)); do head -c 100 /dev/urandom >"in-tiny/$(printf 'F%05d.DAT' "$i")"; done
"$QUILLMERE_CLI" create BIG.VCT in-big
"$QUILLMERE_CLI" create TINY.VCT in-tiny
rm -rf in-big in-tiny
"$QUILLMERE_CLI" extract -q -o big BIG.VCT

remount() { echo "fusermount3 -u m 2>/dev/null; ${2:-} $QUILLMERE_CLI mount $1 m"; }
mean() { jq ".results[$2].mean" "$1"; }

# case, then for the mount and the reference: prepare, command
time_case() {
    local name=$1 low='' high='' r ratio
    for ((r = 0; r < rounds; r++)); do
        hyperfine -N --warmup 1 --runs "$runs" --export-json "$name.json" \
            --prepare "sh -c '$2'" "$3" --prepare "sh -c '$4'" "$5" >/dev/null
        ratio=$(awk -v a="$(mean "$name.json" 0)" -v b="$(mean "$name.json" 1)" 'BEGIN { printf "%.2f", a / b }')
        low=$(awk -v a="$ratio" -v b="${low:-$ratio}" 'BEGIN { print (a < b ? a : b) }')
        high=$(awk -v a="$ratio" -v b="${high:-$ratio}" 'BEGIN { print (a > b ? a : b) }')
    done
    printf '%-40s %s–%s\n' "$name" "$low" "$high" >>"$results"
}

cat BIG.VCT big/BIG.DAT >/dev/null  # both in the page cache
printf '%-40s %s\n' "ratio to the reference (lowest–highest of $rounds rounds)" "" >"$results"
time_case "read $big_bytes B, to the extracted file" "$(remount BIG.VCT)" "cat m/BIG.DAT" \
    true "cat big/BIG.DAT"
for store in 1 0; do
    how=$([[ $store == 1 ]] && echo "cached from the listing" || echo "QUILLMERE_MOUNT_STORE=0")
    with="QUILLMERE_MOUNT_STORE=$store"
    time_case "cp -r $tiny_members members ($how), to extract -j 1" \
        "$(remount TINY.VCT "$with"); rm -rf copy" "cp -r m copy" \
        "rm -rf x" "$QUILLMERE_CLI extract -q -j 1 -o x TINY.VCT"
    diff -r copy x >/dev/null || { echo "run.sh: the copy through the mount differs" >&2; exit 1; }
    # Into a file: GNU tar reads nothing when it writes to /dev/null.
    time_case "tar -c $tiny_members members ($how), to the same from ext4" \
        "$(remount TINY.VCT "$with")" "tar -cf mount.tar -C m ." true "tar -cf disk.tar -C x ."
    rm -rf untarred && mkdir untarred && tar -xf mount.tar -C untarred
    diff -r untarred x >/dev/null || { echo "run.sh: the archive of the mount differs" >&2; exit 1; }
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors" >>"$results"
cat "$results"
