#!/usr/bin/env bash
# Builds the .deb into a scratch directory and checks its name, its fields and the files inside.
# Usage: check_deb.sh <build dir> <version> "<programs>" <LICENSE>
set -euo pipefail
build=$1 version=$2 license=$4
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
recommends="fonts-noto-cjk, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good"
[ "$(field Recommends)" = "$recommends" ] || problem "Recommends is '$(field Recommends)'"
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
check_tree "$out/root/usr" "${programs[*]}" "$license"
for program in "${programs[@]}"; do
    if file -b "$out/root/usr/bin/$program" | grep -q 'not stripped'; then
        problem "$program is not stripped"
    fi
done

# The newest entries of the changelog and of the software-centre metadata are this version.
gunzip -c "$out/root/usr/share/doc/quillmere/changelog.gz" > "$out/changelog"
logged=$(dpkg-parsechangelog -l "$out/changelog" -S Version)
[ "$logged" = "$version" ] || problem "the changelog's newest entry is $logged, the package $version"
metainfo=$out/root/usr/share/metainfo/org.example.quillmere.metainfo.xml
if [ -f "$metainfo" ]; then
    released=$(grep -o -m 1 '<release version="[^"]*"' "$metainfo" | cut -d '"' -f 2)
    [ "$released" = "$version" ] || problem "the metainfo's newest release is $released, the package $version"
fi

if command -v lintian > /dev/null; then
    if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" > "$out/lintian" 2>&1; then
        cat "$out/lintian" >&2
        problem "lintian finds errors or warnings in $(basename "$deb")"
    fi
else
    echo "lintian is not installed; the package was not checked with it" >&2
fi
exit $fail
