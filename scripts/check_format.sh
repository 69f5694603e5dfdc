#!/usr/bin/env bash
# Fails, naming the places, when a C++ file of the tree is not laid out as the checked-in
# .clang-format says. Usage: scripts/check_format.sh [ROOT]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t listed < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t listed < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
files=()
for f in "${listed[@]}"; do [ -f "$f" ] && files+=("$f"); done
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files are clang-format clean"
