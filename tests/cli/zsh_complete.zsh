# What zsh's completion makes of a line: zsh runs on a pseudo-terminal, the line and a Tab are
# typed, and a key bound to a widget writes the buffer to a file.
# Usage: zsh zsh_complete.zsh COMPLETIONS_DIR OUTPUT_FILE LINE...
zmodload zsh/zpty
dir=$1 result=$2
shift 2
zpty z zsh -f -i
zpty -w z "fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "unsetopt zle_bracketed_paste; setopt nobeep nolistambiguous"
zpty -w z "save() { print -r -- \"\$BUFFER\" >> $result; BUFFER=; }; zle -N save; bindkey '^B' save"
for line in "$@"; do
    zpty -n -w z "$line"$'\t\x02'
done
zpty -w z "exit"
while zpty -r -t z out; do :; done
for i in {1..50}; do
    [[ -f $result && $(wc -l < $result) -ge $# ]] && break
    sleep 0.1
done
zpty -d z
