#!/usr/bin/env bash
# Builds the .deb into a scratch directory and checks its name, its fields and the files inside.
# Usage: check_deb.sh <build dir> <version> "<programs>" "<man page file name or empty>"
set -euo pipefail
build=$1 version=$2 man_page=$4
read -r -a programs <<< "$3"
here=$(dirname "$0")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# shellcheck source=packaging/tree_checks.sh
. "$here/tree_checks.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" ||
    { cat "$out/cpack.log" >&2; exit 1; }
deb=$out/quillmere_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { problem "no $(basename "$deb"); cpack made: $(ls "$out")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillmere ] || problem "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || problem "Version is $(field Version)"
[ "$(field Recommends)" = fonts-noto-cjk ] || problem "Recommends is '$(field Recommends)'"
for name in Maintainer Description Section Homepage; do
    [ -n "$(field "$name")" ] || problem "no $name"
done
if [[ " ${programs[*]} " == *" quillmere "* ]]; then
    field Depends | grep -q 'libqt6widgets6' || problem "Depends does not name the Qt widgets library: $(field Depends)"
fi
[ ${#programs[@]} -eq 0 ] || field Depends | grep -q 'libc6' || problem "Depends does not name libc6"

# Everything lives under /usr, and nothing but our own files is packed.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|/$||' > "$out/contents"
if grep -v -e '^\./usr' -e '^\.$' "$out/contents"; then
    problem "files outside /usr"
fi
if grep -e '\.a$' -e '/include/' -e 'gtest' "$out/contents"; then
    problem "build-only files packed"
fi
dpkg-deb -x "$deb" "$out/root"
check_tree "$out/root/usr" "${programs[*]}" "$man_page"
for program in "${programs[@]}"; do
    if file -b "$out/root/usr/bin/$program" | grep -q 'not stripped'; then
        problem "$program is not stripped"
    fi
done
exit $fail
