#!/usr/bin/env bash
# Builds the Debian packages from a clean copy of the source tree: nothing of a build directory
# goes in, and the packages land in the output directory instead of beside the checkout.
# Usage: build_deb.sh <source tree> <output directory> [jobs]
set -euo pipefail
source=$1 out=$2 jobs=${3:-$(nproc)}
copy=$out/quillmere
rm -rf "$copy"
mkdir -p "$copy"

# The tracked files and the new ones not ignored, as they stand in the working tree.
if git -C "$source" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git -C "$source" ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            [ -e "$source/$file" ] && printf '%s\0' "$file"
        done |
        tar -C "$source" --null -T - -cf - | tar -C "$copy" -xf -
else
    tar -C "$source" --exclude='./build*' --exclude='./obj-*' --exclude=./.git -cf - . |
        tar -C "$copy" -xf -
fi

# The upstream tarball the source package is made against: the tree less debian/, its files in
# name order with one owner and the changelog's time, so that two builds give the same bytes.
version=$(dpkg-parsechangelog -l "$copy/debian/changelog" -S Version)
upstream=${version%-*}
stamp=$(dpkg-parsechangelog -l "$copy/debian/changelog" -S Timestamp)
tar -C "$out" --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner \
    --exclude=quillmere/debian --transform="s,^quillmere,quillmere-$upstream," -cf - quillmere |
    xz -9 > "$out/quillmere_$upstream.orig.tar.xz"

if ! (cd "$copy" && dpkg-buildpackage -us -uc -j"$jobs") > "$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    echo "build_deb.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
fi
rm -rf "$copy"
ls "$out"/*.deb
