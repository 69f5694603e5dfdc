# bash completion for quillmere-cli: commands, options, archives (.vct in any letter case),
# and member names after --only and --exclude.

_quillmere_cli_options() {
    case $1 in
        extract) echo "-o -C --output -O --to-stdout -v --verbose -q --quiet -k --keep -j --jobs
                       --only --exclude -h --help" ;;
        list) echo "-l --long --json --only --exclude -h --help" ;;
        create) echo "--kind --like -h --help" ;;
        check) echo "--json --only --exclude -h --help" ;;
        mount) echo "--write -f --foreground -h --help" ;;
        diff) echo "-q --quiet --json -h --help" ;;
        patch)
            case $2 in
                create) echo "-o --output --forward-only -h --help" ;;
                apply) echo "-o --output --in-place --no-backup -R --reverse -h --help" ;;
                *) echo "-h --help" ;;
            esac ;;
    esac
}

# Directories, and files whose name ends in .vct in any letter case.
_quillmere_cli_archives() {
    local f
    while IFS= read -r f; do
        if [[ -d $f || ${f,,} == *.vct ]]; then COMPREPLY+=("$f"); fi
    done < <(compgen -f -- "$1")
}

# The member names of the archive named on the line, for a pattern.
_quillmere_cli_members() {
    local w archive= name
    for w in "${COMP_WORDS[@]:2}"; do
        if [[ ${w,,} == *.vct && -f $w ]]; then archive=$w; break; fi
    done
    [[ -n $archive ]] || return
    while IFS= read -r name; do
        if [[ $name == "$1"* ]]; then COMPREPLY+=("$name"); fi
    done < <("${COMP_WORDS[0]}" list -- "$archive" 2>/dev/null)
}

# Completes the value of the option before the cursor; false when that takes none.
_quillmere_cli_value() {
    case $1 in
        -o | -C | --output) mapfile -t COMPREPLY < <(compgen -d -- "$2") ;;
        --like) _quillmere_cli_archives "$2" ;;
        --kind) mapfile -t COMPREPLY < <(compgen -W "0 1 2 3 4" -- "$2") ;;
        --only | --exclude) _quillmere_cli_members "$2" ;;
        -j | --jobs) ;;
        *) return 1 ;;
    esac
}

_quillmere_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} command=${COMP_WORDS[1]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "-h --help -V --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "extract list create check mount diff patch" -- "$cur")
        fi
        return
    fi
    if [[ $command == patch && $cur != -* ]]; then
        if ((COMP_CWORD == 2)); then
            mapfile -t COMPREPLY < <(compgen -W "create apply info" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")  # patches and archives of any name
        fi
        return
    fi
    local w
    for w in "${COMP_WORDS[@]:2:COMP_CWORD-2}"; do
        [[ $w == -- ]] && { _quillmere_cli_archives "$cur"; return; }
    done
    # "--only=X" comes as the words "--only", "=" and "X".
    local option=$prev value=$cur
    if [[ $cur == = ]]; then
        value=
    elif [[ $prev == = ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    ((COMP_CWORD > 2)) && _quillmere_cli_value "$option" "$value" && return
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_quillmere_cli_options "$command" "${COMP_WORDS[2]}")" -- "$cur")
    elif [[ $command == create && COMP_CWORD -gt 2 ]] && _quillmere_cli_after_archive; then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    elif [[ $command == mount && COMP_CWORD -gt 2 ]] && _quillmere_cli_after_archive; then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    else
        _quillmere_cli_archives "$cur"
    fi
}

# Whether the archive is already on the line, so that create's files to pack or mount's
# directory come next.
_quillmere_cli_after_archive() {
    local i
    for ((i = 2; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            --kind | --like) ((i++)) ;;
            -*) ;;
            *) return 0 ;;
        esac
    done
    return 1
}

complete -o filenames -F _quillmere_cli quillmere-cli
