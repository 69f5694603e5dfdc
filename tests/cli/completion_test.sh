#!/usr/bin/env bash
# The shell completions, run the way each shell runs them: bash's function with COMP_WORDS and
# COMP_CWORD set, fish's `complete -C`, zsh's script parsed. Every option a command's --help shows
# must be offered. Usage: completion_test.sh QUILLMERE_CLI COMPLETIONS_DIR
set -uo pipefail
cli=$(realpath "$1") completions=$(realpath "$2") here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LC_ALL=C
# The completion runs the program by the name on the line, to list members.
PATH=$(dirname "$cli"):$PATH
failures=0

mkdir sub
printf 'x' > notes.txt
printf 'a' > SE1.WAV
printf 'b' > SE2.WAV
printf 'c' > BG01.BMP
"$cli" create BG.VCT SE1.WAV SE2.WAV BG01.BMP || exit 1
cp BG.VCT lower.vct
cp BG.VCT Mixed.VcT
# An archive whose path the line holds escaped, quoted or under ~.
mkdir "with space"
cp BG.VCT "with space/IN.VCT"
export HOME=$work

# The commands the program's help lists.
mapfile -t commands < <("$cli" --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p')
[[ ${#commands[@]} -ge 4 ]] || { echo "FAIL: no commands in --help"; exit 1; }

expect() {  # expect WHAT EXPECTED ACTUAL
    if [[ $2 != "$3" ]]; then
        printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

# The options a command's help lists, one a line, sorted.
helpOptions() {
    "$cli" "$@" --help | grep -E '^  -' | sed 's/^  //; s/  .*//' | tr ',' '\n' |
        sed 's/^ *//; s/ .*//' | sort -u
}

# shellcheck source=/dev/null
source "$completions/quillmere-cli.bash"
bashComplete() {  # the words of the line, the last one being completed
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quillmere_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

expect "bash: commands" "$(printf '%s\n' "${commands[@]}" | sort | tr '\n' ' ')" \
    "$(bashComplete quillmere-cli '')"
expect "bash: program options" "--help --version -V -h " "$(bashComplete quillmere-cli -)"
expect "bash: archives in any case and directories" "BG.VCT Mixed.VcT lower.vct sub with space " \
    "$(bashComplete quillmere-cli list '')"
expect "bash: -o takes a directory" "sub with space " "$(bashComplete quillmere-cli extract BG.VCT -o '')"
expect "bash: -C takes a directory" "sub " "$(bashComplete quillmere-cli extract -C s)"
expect "bash: --kind" "0 1 2 3 4 " "$(bashComplete quillmere-cli create --kind '')"
expect "bash: files to pack" "notes.txt " "$(bashComplete quillmere-cli create NEW.VCT n)"
expect "bash: --like takes an archive" "lower.vct " "$(bashComplete quillmere-cli create --like l)"
expect "bash: member names" "SE1.WAV SE2.WAV " "$(bashComplete quillmere-cli list BG.VCT --only S)"
expect "bash: member names after =" "SE1.WAV SE2.WAV " \
    "$(bashComplete quillmere-cli extract BG.VCT --exclude = S)"
expect "bash: after --" "BG.VCT " "$(bashComplete quillmere-cli list -- B)"
expect "bash: mount's directory" "sub with space " "$(bashComplete quillmere-cli mount BG.VCT '')"
expect "bash: mount -o takes FUSE options" "allow_other allow_root auto_unmount " \
    "$(bashComplete quillmere-cli mount -o a)"
expect "bash: mount's archive after -o's value" "BG.VCT " \
    "$(bashComplete quillmere-cli mount -o allow_other B)"
# Member names ignore letter case, as --only does, wherever the archive is.
expect "bash: member names in any case" "SE1.WAV SE2.WAV " \
    "$(bashComplete quillmere-cli list BG.VCT --only s)"
expect "bash: archive path with an escaped space" "BG01.BMP " \
    "$(bashComplete quillmere-cli list 'with\ space/IN.VCT' --only b)"
expect "bash: archive path under ~" "BG01.BMP " \
    "$(bashComplete quillmere-cli list '~/with\ space/IN.VCT' --exclude b)"
expect "bash: archive path in quotes" "BG01.BMP " \
    "$(bashComplete quillmere-cli list "'with space/IN.VCT'" --only b)"
for command in "${commands[@]}"; do
    expect "bash: $command offers every option of its help" \
        "$(helpOptions "$command" | tr '\n' ' ')" \
        "$(bashComplete quillmere-cli "$command" - | tr ' ' '\n' | sort -u | tr '\n' ' ' | sed 's/^ //')"
done

fishComplete() {  # the line as typed
    fish -N -c "source '$completions/quillmere-cli.fish'; complete -C '$1'" | cut -f1 | sort |
        tr '\n' ' '
}
if command -v fish >/dev/null; then
    expect "fish: commands" "$(printf '%s\n' "${commands[@]}" | sort | tr '\n' ' ')" \
        "$(fishComplete 'quillmere-cli ')"
    expect "fish: archives" "BG.VCT Mixed.VcT lower.vct sub/ with space/ " "$(fishComplete 'quillmere-cli check ')"
    expect "fish: --kind" "0 1 2 3 4 " "$(fishComplete 'quillmere-cli create --kind ')"
    expect "fish: after ~/" "~/BG.VCT " "$(fishComplete 'quillmere-cli list ~/B')"
    expect "fish: after an opening quote" "with space/ " "$(fishComplete "quillmere-cli list \"wi")"
    expect "fish: escaped space" "with space/IN.VCT " "$(fishComplete 'quillmere-cli list with\ space/')"
    expect "fish: mount's directory" "sub/ with space/ " "$(fishComplete 'quillmere-cli mount BG.VCT ')"
    expect "fish: mount's archive after -o's value" "BG.VCT " \
        "$(fishComplete 'quillmere-cli mount -o allow_other B')"
    expect "fish: member names" "SE1.WAV SE2.WAV " "$(fishComplete 'quillmere-cli list BG.VCT --only S')"
    expect "fish: member names under ~" "BG01.BMP " \
        "$(fishComplete 'quillmere-cli check ~/BG.VCT --exclude B')"
    for command in "${commands[@]}"; do
        want=$(helpOptions "$command" | grep -- '^--' | tr '\n' ' ')
        expect "fish: $command offers every long option of its help" "$want" \
            "$(fishComplete "quillmere-cli $command --")"
    done
else
    echo "SKIP fish: not installed (scripts/deps.sh test installs it)"
fi

if command -v zsh >/dev/null; then
    zsh -n "$completions/_quillmere-cli" || { echo "FAIL zsh: the script does not parse"; failures=$((failures + 1)); }
    # Lines with one completion each, and what they become.
    lines=("quillmere-cli ex" "quillmere-cli extract --to-s" "quillmere-cli list Mi"
           "quillmere-cli list lo" "quillmere-cli list no" "quillmere-cli extract -o s"
           "quillmere-cli create --ki" "quillmere-cli check --exclude-f" "quillmere-cli create NEW.VCT no"
           "quillmere-cli list BG.VCT --only=b" "quillmere-cli list with\\ space/IN.VCT --exclude=b"
           "quillmere-cli extract ~/BG.VCT --only=bg")
    wanted=("quillmere-cli extract " "quillmere-cli extract --to-stdout " "quillmere-cli list Mixed.VcT "
            "quillmere-cli list lower.vct " "quillmere-cli list no" "quillmere-cli extract -o sub/"
            "quillmere-cli create --kind=" "quillmere-cli check --exclude-from=" "quillmere-cli create NEW.VCT notes.txt "
            "quillmere-cli list BG.VCT --only=BG01.BMP " "quillmere-cli list with\\ space/IN.VCT --exclude=BG01.BMP "
            "quillmere-cli extract ~/BG.VCT --only=BG01.BMP ")
    timeout 60 zsh -f "$here/zsh_complete.zsh" "$completions" "$work/zsh.out" "${lines[@]}"
    got=()
    [[ -f $work/zsh.out ]] && mapfile -t got < "$work/zsh.out"
    for i in "${!lines[@]}"; do
        expect "zsh: ${lines[i]}" "${wanted[i]}" "${got[i]:-}"
    done
    for command in "${commands[@]}"; do
        for option in $(helpOptions "$command"); do
            grep -q -- "$option" "$completions/_quillmere-cli" ||
                { echo "FAIL zsh: $command lacks $option"; failures=$((failures + 1)); }
        done
    done
else
    echo "SKIP zsh: not installed (scripts/deps.sh test installs it)"
fi

[[ $failures -eq 0 ]] && echo "completions: all checks passed"
exit $((failures > 0))
