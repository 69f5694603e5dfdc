#!/usr/bin/env bash
# Times `quillmere-cli extract` (and `create`) side by side with GNU tar, bsdtar and `cp -r`, in
# one run, on four inputs: tiny (8,000 members of 100 B), mixed (~300 MiB of 16 B to 4 MiB), huge
# (one member of 1 GiB) and quad (4 members of 256 MiB); into a fresh tree, and for tiny and mixed
# also over the tree a previous extraction left. When quillmere-cli takes --jobs, each job count
# of BENCH_JOBS is timed beside the default.
#
# The default job count is also timed as two launchers start it (launch.cpp): with only 0 to 2
# passed and the smallest descriptor table, as a script's subprocess does ("quillmere, narrow"),
# and with the table an interactive shell leaves ("quillmere, wide"); with BENCH_BASELINE, the
# baseline too. The plain rows run under whatever table hyperfine passes on. Mixed is also timed
# on two processors only, as under taskset or a container's CPU limit: the default job count
# beside -j 4, the count it took before it looked at the processors it may use.
#
# Beside them, the floors (floor.cpp): tiny over an existing tree against a program that makes only
# a safe replace's system calls on 4 threads (and one that adds the two extraction needs to keep
# the old file's owner and mode and to mark its temporaries as live), tiny fresh against one that only creates the files
# on 4 threads, the 1 GiB member against a plain pwrite of its bytes from memory.
#
# Needs QUILLMERE_CLI, BENCH_GENERATE, BENCH_BYTEWISE, BENCH_FLOOR and BENCH_LAUNCH (the build's
# `bench` target sets them),
# hyperfine, jq, GNU tar and bsdtar. Optional: BENCH_DIR (work directory, default
# /tmp/quillmere-bench), BENCH_RESULTS (table file, default $BENCH_DIR/results.txt), BENCH_SCALE
# (fraction of the full inputs, default 1), BENCH_RUNS (timed runs per command and round, at least
# 3, default 5), BENCH_ROUNDS (default 3), BENCH_JOBS (default "1 2 4 8"), BENCH_CASES (default
# all: "tiny mixed huge quad"), BENCH_BASELINE (another quillmere-cli, say an older build, timed as
# "baseline" in every case), BENCH_SEED.
set -euo pipefail

: "${QUILLMERE_CLI:?set QUILLMERE_CLI to the quillmere-cli binary}"
: "${BENCH_GENERATE:?set BENCH_GENERATE to the vct_bench_generate binary}"
: "${BENCH_BYTEWISE:?set BENCH_BYTEWISE to the vct_bench_bytewise binary}"
: "${BENCH_FLOOR:?set BENCH_FLOOR to the vct_bench_floor binary}"
: "${BENCH_LAUNCH:?set BENCH_LAUNCH to the vct_bench_launch binary}"
for tool in hyperfine jq tar bsdtar; do
    command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing (scripts/deps.sh test)" >&2; exit 2; }
done
dir=${BENCH_DIR:-/tmp/quillmere-bench}
results=${BENCH_RESULTS:-$dir/results.txt}
scale=${BENCH_SCALE:-1}
runs=${BENCH_RUNS:-5}
rounds=${BENCH_ROUNDS:-3}
seed=${BENCH_SEED:-1994}
read -r -a cases <<<"${BENCH_CASES:-tiny mixed huge quad}"
baseline=${BENCH_BASELINE:-}
out=$dir/out
(( runs >= 3 && rounds >= 1 )) || { echo "run.sh: BENCH_RUNS >= 3, BENCH_ROUNDS >= 1" >&2; exit 2; }

jobs=()
if "$QUILLMERE_CLI" extract --help | grep -q -- '--jobs'; then
    read -r -a jobs <<<"${BENCH_JOBS:-1 2 4 8}"
fi

scaled() { awk -v s="$scale" -v n="$1" 'BEGIN { v = int(n * s); print (v < 1 ? 1 : v) }'; }
tiny_members=$(scaled 8000)
mixed_bytes=$(scaled $((300 << 20)))
huge_bytes=$(scaled $((1 << 30)))
quad_bytes=$(scaled $((256 << 20)))

# Inputs are rebuilt only when their parameters or the generator change.
make_inputs() {
    local stamp c
    stamp="$tiny_members $mixed_bytes $huge_bytes $quad_bytes $seed $(stat -c %Y "$BENCH_GENERATE")"
    [[ -f $dir/inputs.stamp && $(<"$dir/inputs.stamp") == "$stamp" ]] && return
    mkdir -p "$dir"
    rm -f "$dir/inputs.stamp"
    "$BENCH_GENERATE" "$dir" "$tiny_members" "$mixed_bytes" "$huge_bytes" "$quad_bytes" "$seed"
    for c in tiny mixed huge quad; do tar -cf "$dir/$c.tar" -C "$dir/$c" .; done
    echo "$stamp" >"$dir/inputs.stamp"
}

# The methods that extract; "quillmere" is the default job count, the one users get.
extractors() {  # mode
    local j
    printf '%s\n' quillmere
    for j in "${jobs[@]}"; do printf 'quillmere-j%s\n' "$j"; done
    printf '%s\n' quillmere-narrow quillmere-wide
    [[ -n $baseline ]] && printf '%s\n' baseline baseline-narrow baseline-wide
    [[ $1 == fresh && $c == mixed ]] && printf '%s\n' cpus2 cpus2-j4
    [[ $1 == fresh && $c == mixed && -n $baseline ]] && printf '%s\n' baseline-cpus2
    printf '%s\n' tar bsdtar cp
    [[ $1 == fresh && ($c == tiny || $c == mixed) ]] && printf '%s\n' byte-by-byte
    [[ $1 == fresh && $c == tiny ]] && printf '%s\n' floor-create
    [[ $1 == fresh && $c == huge ]] && printf '%s\n' pwrite
    [[ $1 == existing && $c == tiny ]] && printf '%s\n' floor-replace floor-replace-kept
    return 0
}

# tar and bsdtar as an ordinary user runs them: as root they would also chown and chmod.
command_for() {  # method case
    local c=$2
    case $1 in
        quillmere) printf '%q extract %q -o %q --quiet' "$QUILLMERE_CLI" "$dir/$c.vct" "$out" ;;
        quillmere-j*) printf '%q extract %q -o %q --quiet --jobs %q' "$QUILLMERE_CLI" "$dir/$c.vct" \
                          "$out" "${1#quillmere-j}" ;;
        quillmere-narrow | quillmere-wide)
            printf '%q %q %q extract %q -o %q --quiet' "$BENCH_LAUNCH" "${1#quillmere-}" \
                "$QUILLMERE_CLI" "$dir/$c.vct" "$out" ;;
        cpus2) printf '%q wide --cpus 2 %q extract %q -o %q --quiet' "$BENCH_LAUNCH" \
                   "$QUILLMERE_CLI" "$dir/$c.vct" "$out" ;;
        cpus2-j4) printf '%q wide --cpus 2 %q extract %q -o %q --quiet --jobs 4' "$BENCH_LAUNCH" \
                      "$QUILLMERE_CLI" "$dir/$c.vct" "$out" ;;
        baseline-cpus2) printf '%q wide --cpus 2 %q extract %q -o %q --quiet' "$BENCH_LAUNCH" \
                            "$baseline" "$dir/$c.vct" "$out" ;;
        baseline) printf '%q extract %q -o %q --quiet' "$baseline" "$dir/$c.vct" "$out" ;;
        baseline-narrow | baseline-wide)
            printf '%q %q %q extract %q -o %q --quiet' "$BENCH_LAUNCH" "${1#baseline-}" \
                "$baseline" "$dir/$c.vct" "$out" ;;
        tar) printf 'tar --no-same-owner --no-same-permissions -xf %q -C %q' "$dir/$c.tar" "$out" ;;
        bsdtar) printf 'bsdtar --no-same-owner --no-same-permissions -xf %q -C %q' "$dir/$c.tar" \
                    "$out" ;;
        cp) printf 'cp -r %q %q' "$dir/$c/." "$out" ;;
        byte-by-byte) printf '%q %q %q' "$BENCH_BYTEWISE" "$dir/$c.vct" "$out" ;;
        floor-create) printf '%q create %q %q 4' "$BENCH_FLOOR" "$dir/$c.vct" "$out" ;;
        floor-replace) printf '%q replace %q %q 4' "$BENCH_FLOOR" "$dir/$c.vct" "$out" ;;
        floor-replace-kept) printf '%q replace-kept %q %q 4' "$BENCH_FLOOR" "$dir/$c.vct" "$out" ;;
        pwrite) printf '%q pwrite %q %q' "$BENCH_FLOOR" "$dir/$c.vct" "$out" ;;
        create) printf '%q create %q %q' "$QUILLMERE_CLI" "$dir/created.vct" "$dir/$c" ;;
        tar-create) printf 'tar -cf %q -C %q .' "$dir/created.tar" "$dir/$c" ;;
    esac
}

fresh_out() { printf 'rm -rf %q && mkdir %q' "$out" "$out"; }

# A timing of a wrong extraction is worthless: every method must reproduce the members exactly.
verify() {  # case
    local c=$1 m
    for m in $(extractors fresh); do
        [[ $m == pwrite ]] && continue  # writes the member's first MiB over and over
        eval "$(fresh_out)"
        eval "$(command_for "$m" "$c")"
        diff -r "$dir/$c" "$out" >/dev/null || { echo "run.sh: $m does not reproduce $c" >&2; exit 1; }
    done
    eval "$(command_for create "$c")"
    eval "$(fresh_out)"
    "$QUILLMERE_CLI" extract -q "$dir/created.vct" -o "$out"
    diff -r "$dir/$c" "$out" >/dev/null || { echo "run.sh: create does not keep $c" >&2; exit 1; }
}

# Rounds of hyperfine, the command order reversed every other round, so that a machine that
# speeds up or slows down during the benchmark does not favour whichever method runs first.
time_rounds() {  # name case hyperfine-options... -- methods...
    local name=$1 c=$2 r m i
    shift 2
    local options=() methods=()
    while [[ $1 != -- ]]; do options+=("$1"); shift; done
    shift
    methods=("$@")
    rm -f "$dir/$name".*.json
    for ((r = 1; r <= rounds; r++)); do
        local commands=()
        for ((i = 0; i < ${#methods[@]}; i++)); do
            m=${methods[r % 2 ? i : ${#methods[@]} - 1 - i]}
            commands+=(-n "$m" "$(command_for "$m" "$c")")
        done
        echo "run.sh: $name, round $r of $rounds" >&2
        hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$dir/$name.$r.json" \
            "${options[@]}" "${commands[@]}" >/dev/null
    done
}

time_fresh() {  # case
    # shellcheck disable=SC2046
    time_rounds "$1-fresh" "$1" --prepare "$(fresh_out)" -- $(extractors fresh)
}

# The tree is laid down once per command; the warm-up and every run then write over it.
time_existing() {  # case
    # shellcheck disable=SC2046
    time_rounds "$1-existing" "$1" --setup "$(fresh_out) && $(command_for tar "$1")" \
        -- $(extractors existing)
}

time_create() {  # case
    time_rounds "$1-create" "$1" --prepare "rm -f $(printf '%q %q' "$dir/created.vct" "$dir/created.tar")" \
        -- create tar-create
}

# The median of every timed run of one method over all rounds, and each round's median.
median() {  # name method
    jq -s --arg m "$2" '[.[].results[] | select(.command == $m) | .times[]] | sort
        | if length == 0 then error("no runs of " + $m)
          elif length % 2 == 1 then .[length / 2 | floor]
          else (.[length / 2 - 1] + .[length / 2]) / 2 end' "$dir/$1".*.json
}
round_medians() {  # name method
    local r
    for ((r = 1; r <= rounds; r++)); do
        jq --arg m "$2" '.results[] | select(.command == $m) | .median' "$dir/$1.$r.json"
    done | paste -sd ' '
}

label() {
    case $1 in
        quillmere-j*) echo "quillmere -j ${1#quillmere-j}" ;;
        *-narrow | *-wide) echo "${1%-*}, ${1##*-}" ;;
        cpus2) echo "2 CPUs, default" ;;
        cpus2-j4) echo "2 CPUs, -j 4" ;;
        baseline-cpus2) echo "2 CPUs, baseline" ;;
        tar-create) echo "tar -cf" ;;
        cp) echo "cp -r" ;;
        *) echo "$1" ;;
    esac
}

# One line per method: median, the rounds' medians, and the ratio to the reference with the
# lowest and highest of the rounds' ratios.
detail() {  # name reference methods...
    local name=$1 ref=$2 m
    shift 2
    local ref_rounds
    ref_rounds=$(round_medians "$name" "$ref")
    for m in "$@"; do
        awk -v n="$name" -v l="$(label "$m")" -v q="$(median "$name" "$m")" \
            -v qr="$(round_medians "$name" "$m")" -v t="$(median "$name" "$ref")" -v tr="$ref_rounds" \
            -v rl="$(label "$ref")" 'BEGIN {
            k = split(qr, a, " "); split(tr, b, " "); lo = 1e9; hi = 0; rs = ""
            for (i = 1; i <= k; i++) { r = a[i] / b[i]; lo = r < lo ? r : lo; hi = r > hi ? r : hi
                                       rs = rs sprintf("%.4f ", a[i]) }
            sub("-", ", ", n)
            printf "%-16s %-18s %9.4f   %-30s %6.2f x %-7s %.2f-%.2f\n", n, l, q, rs, q / t, rl, lo, hi }'
    done
}

ratio() {  # name method reference
    awk -v q="$(median "$1" "$2")" -v t="$(median "$1" "$3")" 'BEGIN { printf "%.2f", q / t }'
}

header() {
    local fs
    fs=$(findmnt -n -o FSTYPE,OPTIONS --target "$dir" 2>/dev/null | awk '{ print $1 " (" $2 ")" }')
    [[ -n $fs ]] || fs=$(stat -f -c %T "$dir")
    echo "extraction and packing: median seconds of $((runs * rounds)) runs in $rounds interleaved rounds"
    echo "machine: $(nproc) cores, $(free -g | awk '/^Mem:/ { print $2 }') GiB, file system $fs, warm cache"
    echo "load (1, 5, 15 min): $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after"
    echo "$(date -u +%F), scale $scale, $(tar --version | head -1), $(bsdtar --version | cut -d' ' -f1-2)"
    echo "tiny: $tiny_members x 100 B; mixed: $(find "$dir/mixed" -type f | wc -l) members of 16 B to" \
         "4 MiB, $(du -sb --apparent-size "$dir/mixed" | awk '{ printf "%.0f", $1 / 1048576 }') MiB;" \
         "huge: 1 x $((huge_bytes >> 20)) MiB; quad: 4 x $((quad_bytes >> 20)) MiB"
    echo
}

# The ratios that matter, one line per case, each quillmere method against tar (huge also
# against cp -r of the extracted file).
summary() {
    local name m line
    local qs=(quillmere)
    for m in "${jobs[@]}"; do qs+=("quillmere-j$m"); done
    line="| case |"
    for m in "${qs[@]}"; do line+=" $(label "$m") |"; done
    echo "$line bsdtar | cp -r |"
    echo "|---|$(printf -- '---|%.0s' "${qs[@]}")---|---|"
    for name in "${timed[@]}"; do
        [[ $name == *-create ]] && continue
        line="| ${name/-/, } ÷ tar |"
        for m in "${qs[@]}" bsdtar cp; do line+=" $(ratio "$name" "$m" tar) |"; done
        echo "$line"
        [[ $name == huge-fresh ]] || continue
        line="| huge, fresh ÷ cp -r |"
        for m in "${qs[@]}" bsdtar cp; do line+=" $(ratio "$name" "$m" cp) |"; done
        echo "$line"
    done
    for name in "${timed[@]}"; do
        [[ $name == *-create ]] || continue
        line="| ${name%-create}, create ÷ tar -cf | $(ratio "$name" create tar-create) |"
        echo "$line$(printf ' - |%.0s' "${qs[@]:1}" bsdtar cp)"
    done
    return 0
}

target() {  # name method reference limit text
    [[ " ${timed[*]} " == *" $1 "* ]] || return 0
    local r
    r=$(ratio "$1" "$2" "$3")
    awk -v r="$r" -v l="$4" -v t="$5" 'BEGIN { printf "  %-44s %5s <= %-5s %s\n", t, r, l, r <= l ? "met" : "missed" }'
}

verdicts() {
    local name
    echo "targets (default job count; they hold for the full inputs, scale 1):"
    target mixed-fresh quillmere tar 0.20 "mixed, fresh tree ÷ tar"
    target tiny-fresh quillmere tar 0.90 "tiny, fresh tree ÷ tar"
    target tiny-fresh quillmere floor-create 1.10 "tiny, fresh tree ÷ the create floor"
    target huge-fresh quillmere cp 0.70 "one 1 GiB member ÷ cp -r"
    [[ " ${jobs[*]} " == *" 1 "* ]] &&
        target huge-fresh quillmere-j1 pwrite 1.10 "one 1 GiB member, -j 1 ÷ pwrite"
    target quad-fresh quillmere tar 0.25 "4 x 256 MiB ÷ tar"
    target tiny-existing quillmere tar 1.00 "tiny, over an existing tree ÷ tar"
    target tiny-existing quillmere floor-replace 1.10 "tiny, existing ÷ the safe-replace floor"
    target tiny-existing quillmere floor-replace-kept 1.10 "tiny, existing ÷ that floor, kept and locked"
    target mixed-existing quillmere tar 0.50 "mixed, over an existing tree ÷ tar"
    target tiny-create create tar-create 1.00 "create, tiny ÷ tar -cf"
    target mixed-fresh cpus2 cpus2-j4 1.00 "mixed, 2 CPUs, default ÷ -j 4"
    for name in "${timed[@]}"; do
        [[ $name == *-create ]] ||
            target "$name" quillmere-narrow quillmere-wide 1.05 "${name/-/, }, narrow ÷ wide launcher"
    done
    if [[ -n $baseline ]]; then
        # A baseline with workers runs its default, as this build's default does; one without
        # is one thread, as -j 1 is.
        local one=quillmere
        [[ " ${jobs[*]} " == *" 1 "* ]] && ! "$baseline" extract --help | grep -q -- '--jobs' &&
            one=quillmere-j1
        for name in "${timed[@]}"; do
            [[ $name == *-create ]] || target "$name" "$one" baseline 1.05 "$(label "$one"), ${name/-/, } ÷ baseline"
        done
    fi
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
make_inputs
timed=()
for c in "${cases[@]}"; do verify "$c"; done
for c in "${cases[@]}"; do time_fresh "$c"; timed+=("$c-fresh"); done
for c in "${cases[@]}"; do
    [[ $c == tiny || $c == mixed ]] || continue
    time_existing "$c"; timed+=("$c-existing")
done
for c in "${cases[@]}"; do
    [[ $c == tiny || $c == mixed ]] || continue
    time_create "$c"; timed+=("$c-create")
done
rm -rf "$out" "$dir/created.vct" "$dir/created.tar"
{
    header
    printf '%-16s %-18s %9s   %-30s %-16s %s\n' case method median "rounds' medians" ratio "rounds' ratios"
    for name in "${timed[@]}"; do
        c=${name%-*}
        if [[ $name == *-create ]]; then
            detail "$name" tar-create create tar-create
        else
            # shellcheck disable=SC2046
            detail "$name" tar $(extractors "${name#*-}")
        fi
    done
    echo
    summary
    echo
    verdicts
} | tee "$results"
echo "results written to $results"
