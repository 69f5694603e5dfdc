#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks the tree a user gets.
# Usage: check_install.sh <build dir> "<programs>" <LICENSE> <version>
set -euo pipefail
build=$1 license=$3 version=$4
read -r -a programs <<< "$2"
here=$(dirname "$0")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" --component quillmere > /dev/null
# shellcheck source=packaging/tree_checks.sh
. "$here/tree_checks.sh"
check_tree "$prefix" "${programs[*]}" "$license"
check_doc "$prefix/share/doc/quillmere" "$license" changelog.gz

for program in "${programs[@]}"; do
    if ldd "$prefix/bin/$program" | grep -q 'not found'; then
        problem "$program needs a library that is not there"
    fi
done
# Both programs print "<name> <version>", the window's without a display.
for program in "${programs[@]}"; do
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --version 2>&1) || true
    [ "$said" = "$program $version" ] || problem "$program --version says \"$said\", not $version"
done
exit $fail
