#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the tree a user gets.
# Usage: check_install.sh <build dir> "<programs>" <LICENSE>
set -euo pipefail
build=$1 license=$3
read -r -a programs <<< "$2"
here=$(dirname "$0")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" --component quillmere > /dev/null
# shellcheck source=packaging/tree_checks.sh
. "$here/tree_checks.sh"
check_tree "$prefix" "${programs[*]}" "$license"

for program in "${programs[@]}"; do
    if ldd "$prefix/bin/$program" | grep -q 'not found'; then
        problem "$program needs a library that is not there"
    fi
done
if [[ " ${programs[*]} " == *" quillmere-cli "* ]]; then
    "$prefix/bin/quillmere-cli" --version | grep -q '0\.10' || problem "quillmere-cli --version does not say 0.10"
fi
exit $fail
