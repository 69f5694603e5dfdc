# bash completion for quillmere-cli: commands, options, archives (.vct in any letter case),
# and member names after --only and --exclude.

_quillmere_cli_options() {
    case $1 in
        extract) echo "-o -C --output -O --to-stdout -v --verbose -q --quiet -k --keep -j --jobs
                       --keep-going --only --exclude -T --files-from -X --exclude-from --null -h
                       --help" ;;
        list) echo "-l --long --json -h --human-readable --only --exclude -T --files-from
                    -X --exclude-from --null --help" ;;
        create) echo "--kind --like -T --files-from --null -h --help" ;;
        check) echo "--json --only --exclude -T --files-from -X --exclude-from --null -h --help" ;;
        mount) echo "--write -f --foreground --resume --discard-earlier -o --options -h --help" ;;
        unmount) echo "-h --help" ;;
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

# A word of the line as the command will get it: a leading ~/ is the home directory, and quotes
# and backslashes are taken away. Nothing is evaluated.
_quillmere_cli_dequote() {
    local w=$1 out= c i quote=
    if [[ $w == "~" || $w == "~/"* ]]; then w=$HOME${w:1}; fi
    for ((i = 0; i < ${#w}; i++)); do
        c=${w:i:1}
        if [[ -z $quote && ($c == "'" || $c == '"') ]]; then
            quote=$c
            continue
        elif [[ $c == "$quote" ]]; then
            quote=
            continue
        elif [[ $c == "\\" && $quote != "'" ]]; then
            ((i++))
            c=${w:i:1}
        fi
        out+=$c
    done
    printf '%s' "$out"
}

# The member names of the archive named on the line, for a pattern; --only and --exclude ignore
# letter case, so the prefix does too.
_quillmere_cli_members() {
    local w path archive= name
    for w in "${COMP_WORDS[@]:2}"; do
        path=$(_quillmere_cli_dequote "$w")
        if [[ ${path,,} == *.vct && -f $path ]]; then archive=$path; break; fi
    done
    [[ -n $archive ]] || return
    while IFS= read -r name; do
        if [[ ${name,,} == "${1,,}"* ]]; then COMPREPLY+=("$name"); fi
    done < <("${COMP_WORDS[0]}" list -- "$archive" 2>/dev/null)
}

# Completes the value of the option before the cursor; false when that takes none.
_quillmere_cli_value() {
    if [[ $command == mount ]]; then
        case $1 in
            -o | --options)
                mapfile -t COMPREPLY < <(compgen -W "allow_other allow_root auto_unmount
                    default_permissions noatime noexec nosuid nodev" -- "$2")
                return 0 ;;
        esac
    fi
    case $1 in
        -o | -C | --output) mapfile -t COMPREPLY < <(compgen -d -- "$2") ;;
        --like) _quillmere_cli_archives "$2" ;;
        --kind) mapfile -t COMPREPLY < <(compgen -W "0 1 2 3 4" -- "$2") ;;
        --only | --exclude) _quillmere_cli_members "$2" ;;
        -j | --jobs) ;;
        -T | --files-from | -X | --exclude-from) mapfile -t COMPREPLY < <(compgen -f -- "$2") ;;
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
            mapfile -t COMPREPLY < <(compgen -W "extract list create check mount unmount diff patch" -- "$cur")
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
    elif [[ $command == unmount ]]; then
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
            --kind | --like | -o | --options) ((i++)) ;;
            -*) ;;
            *) return 0 ;;
        esac
    done
    return 1
}

complete -o filenames -F _quillmere_cli quillmere-cli
