#!/usr/bin/env bash
# Times `quillmere-cli extract` against GNU tar and against the byte-by-byte copy, on many tiny
# members and on ~300 MiB of mixed sizes, into a fresh tree and over an existing one.
#
# Needs QUILLMERE_CLI, BENCH_GENERATE and BENCH_BYTEWISE (the build's `bench` target sets them).
# Optional: BENCH_DIR (work directory, default /tmp/quillmere-bench), BENCH_RESULTS (table file,
# default $BENCH_DIR/results.txt), BENCH_SCALE (fraction of the full inputs, default 1),
# BENCH_RUNS (timed runs per command and round, at least 5, default 5), BENCH_ROUNDS (default 3),
# BENCH_SEED.
set -euo pipefail

: "${QUILLMERE_CLI:?set QUILLMERE_CLI to the quillmere-cli binary}"
: "${BENCH_GENERATE:?set BENCH_GENERATE to the vct_bench_generate binary}"
: "${BENCH_BYTEWISE:?set BENCH_BYTEWISE to the vct_bench_bytewise binary}"
dir=${BENCH_DIR:-/tmp/quillmere-bench}
results=${BENCH_RESULTS:-$dir/results.txt}
scale=${BENCH_SCALE:-1}
runs=${BENCH_RUNS:-5}
rounds=${BENCH_ROUNDS:-3}
seed=${BENCH_SEED:-1994}
out=$dir/out
(( runs >= 5 && rounds >= 1 )) || { echo "run.sh: BENCH_RUNS >= 5, BENCH_ROUNDS >= 1" >&2; exit 2; }

tiny_members=$(awk -v s="$scale" 'BEGIN { n = int(8000 * s); print (n < 1 ? 1 : n) }')
mixed_bytes=$(awk -v s="$scale" 'BEGIN { printf "%d", 300 * 1048576 * s }')

# Inputs are rebuilt only when their parameters or the generator change.
make_inputs() {
    local stamp="$tiny_members $mixed_bytes $seed $(stat -c %Y "$BENCH_GENERATE")" c
    [[ -f $dir/inputs.stamp && $(<"$dir/inputs.stamp") == "$stamp" ]] && return
    mkdir -p "$dir"
    rm -f "$dir/inputs.stamp"
    "$BENCH_GENERATE" "$dir" "$tiny_members" "$mixed_bytes" "$seed"
    for c in tiny mixed; do tar -cf "$dir/$c.tar" -C "$dir/$c" .; done
    echo "$stamp" >"$dir/inputs.stamp"
}

command_for() {  # method case
    case $1 in
        quillmere) printf '%q extract %q -o %q --quiet' "$QUILLMERE_CLI" "$dir/$2.vct" "$out" ;;
        tar) printf 'tar -xf %q -C %q' "$dir/$2.tar" "$out" ;;
        byte-by-byte) printf '%q %q %q' "$BENCH_BYTEWISE" "$dir/$2.vct" "$out" ;;
    esac
}

fresh_out() { printf 'rm -rf %q && mkdir %q' "$out" "$out"; }

# A timing of a wrong extraction is worthless: every method must reproduce the members exactly.
verify() {  # case
    local m
    for m in quillmere tar byte-by-byte; do
        eval "$(fresh_out)"
        eval "$(command_for "$m" "$1")"
        if ! diff -r "$dir/$1" "$out" >/dev/null; then
            echo "run.sh: $m does not reproduce the $1 members" >&2
            exit 1
        fi
    done
}

# Rounds of hyperfine, the command order reversed every other round, so that a machine that
# speeds up or slows down during the benchmark does not favour whichever method runs first.
time_rounds() {  # name methods-and-options...; hyperfine options come before `--`
    local name=$1 r m i
    shift
    local options=() methods=()
    while [[ $1 != -- ]]; do options+=("$1"); shift; done
    shift
    methods=("$@")
    rm -f "$dir/$name".*.json
    for ((r = 1; r <= rounds; r++)); do
        local commands=()
        for ((i = 0; i < ${#methods[@]}; i++)); do
            m=${methods[r % 2 ? i : ${#methods[@]} - 1 - i]}
            commands+=(-n "$m" "$(command_for "$m" "${name%-*}")")
        done
        hyperfine --warmup 1 --runs "$runs" --export-json "$dir/$name.$r.json" "${options[@]}" \
            "${commands[@]}"
    done
}

time_fresh() {  # case
    time_rounds "$1-fresh" --prepare "$(fresh_out)" -- quillmere tar byte-by-byte
}

# The tree is laid down once per command; the warm-up and every run then write over it.
time_existing() {  # case
    time_rounds "$1-existing" --setup "$(fresh_out) && $(command_for tar "$1")" -- quillmere tar
}

# The median of every timed run of one method over all rounds.
median() {  # name method
    jq -s --arg m "$2" '[.[].results[] | select(.command == $m) | .times[]] | sort
        | if length == 0 then error("no runs of " + $m)
          elif length % 2 == 1 then .[length / 2 | floor]
          else (.[length / 2 - 1] + .[length / 2]) / 2 end' "$dir/$1".*.json
}

row() {  # case mode
    local q t b="-"
    q=$(median "$1-$2" quillmere)
    t=$(median "$1-$2" tar)
    [[ $2 == fresh ]] && b=$(median "$1-$2" byte-by-byte)
    awk -v c="$1, $2" -v q="$q" -v t="$t" -v b="$b" 'BEGIN {
        bb = b == "-" ? "-" : sprintf("%.4f", b); br = b == "-" ? "-" : sprintf("%.2f", b / q)
        printf "%-16s %10.4f %10.4f %13s %14.2f %23s\n", c, q, t, bb, q / t, br }'
}

# Targets on the full inputs: quillmere/tar at most 0.9 (tiny) and 0.6 (mixed), and at least
# ten times faster than the byte-by-byte copy on mixed.
verdicts() {
    awk '$1 == "tiny," && $2 == "fresh" { t = $6 } $1 == "mixed," && $2 == "fresh" { m = $6; b = $7 }
        function v(ok) { return ok ? "met" : "missed" }
        END { printf "targets: tiny quillmere/tar <= 0.90 %s; mixed quillmere/tar <= 0.60 %s; " \
                     "mixed byte-by-byte/quillmere >= 10 %s\n", v(t <= 0.9), v(m <= 0.6), v(b >= 10) }'
}

table() {
    local c mode mixed_members
    mixed_members=$(find "$dir/mixed" -type f | wc -l)
    echo "extraction, median seconds of $((runs * rounds)) runs in $rounds rounds ($(date -u +%F), $(tar --version | head -1)," \
         "$(findmnt -n -o FSTYPE --target "$dir" || stat -f -c %T "$dir"), scale $scale)"
    echo "tiny: $tiny_members members of 100 B; mixed: $mixed_members members of 16 B to 4 MiB," \
         "$(du -sb --apparent-size "$dir/mixed" | awk '{ printf "%.0f", $1 / 1048576 }') MiB"
    printf '%-16s %10s %10s %13s %14s %23s\n' case quillmere tar byte-by-byte quillmere/tar \
        byte-by-byte/quillmere
    for mode in fresh existing; do
        for c in tiny mixed; do row "$c" "$mode"; done
    done
}

make_inputs
for c in tiny mixed; do verify "$c"; done
for c in tiny mixed; do time_fresh "$c"; done
for c in tiny mixed; do time_existing "$c"; done
rm -rf "$out"
summary=$(table)
{
    echo "$summary"
    echo "$summary" | verdicts
    [[ $scale == 1 ]] || echo "(the targets hold for the full inputs, scale 1)"
} | tee "$results"
echo "results written to $results"
