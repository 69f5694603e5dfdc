#!/usr/bin/env bash
# The committed pictures: their sizes, their colour limits, and that they are what the drawing script draws.
# Usage: check_pictures.sh <resources dir>
set -euo pipefail
resources=$1
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

# picture, expected size, most colours (0: no limit)
while read -r picture size colours; do
    file=$resources/icons/$picture
    [ -f "$file" ] || { problem "$picture missing"; continue; }
    got=$(identify -format '%wx%h' "$file")
    [ "$got" = "$size" ] || problem "$picture is $got, not $size"
    if [ "$colours" -gt 0 ]; then
        used=$(identify -format '%k' "$file")
        [ "$used" -le "$colours" ] || problem "$picture uses $used colours, at most $colours allowed"
    fi
done <<'TABLE'
quillmere-32.png 32x32 16
folder-open.png 32x16 16
hicolor/16x16/apps/quillmere.png 16x16 0
hicolor/32x32/apps/quillmere.png 32x32 0
hicolor/48x48/apps/quillmere.png 48x48 0
hicolor/256x256/apps/quillmere.png 256x256 0
TABLE

# The folder glyph's two halves must differ: the greyed half is its own drawing, not a copy.
left=$(convert "$resources/icons/folder-open.png" -crop 16x16+0+0 +repage rgba:- | md5sum)
right=$(convert "$resources/icons/folder-open.png" -crop 16x16+16+0 +repage rgba:- | md5sum)
[ "$left" != "$right" ] || problem "the greyed folder is the same as the enabled one"

drawn=$(mktemp -d)
trap 'rm -rf "$drawn"' EXIT
python3 "$resources/draw_icons.py" "$drawn"
(cd "$drawn" && find . -name '*.png' | sort) > "$drawn/list"
while read -r picture; do
    cmp -s "$drawn/$picture" "$resources/icons/$picture" ||
        problem "$picture differs from what draw_icons.py draws; run it and commit the result"
done < "$drawn/list"
exit $fail
