#!/usr/bin/env bash
# The committed pictures: their sizes, their colour limits, that each 2x rendition shows the same
# drawing as its 1x picture, that the window's resources name the right sizes, and that they are
# what the drawing script draws.
# Usage: check_pictures.sh <resources dir> <the window's .qrc file>
set -euo pipefail
resources=$1 qrc=$2
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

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
quillmere-32@2x.png 64x64 16
folder-open.png 32x16 16
folder-open@2x.png 64x32 16
hicolor/16x16/apps/quillmere.png 16x16 0
hicolor/32x32/apps/quillmere.png 32x32 0
hicolor/48x48/apps/quillmere.png 48x48 0
hicolor/256x256/apps/quillmere.png 256x256 0
hicolor/64x64/apps/quillmere.png 64x64 0
hicolor/128x128/apps/quillmere.png 128x128 0
hicolor/16x16/mimetypes/application-x-vct.png 16x16 0
hicolor/32x32/mimetypes/application-x-vct.png 32x32 0
hicolor/48x48/mimetypes/application-x-vct.png 48x48 0
hicolor/64x64/mimetypes/application-x-vct.png 64x64 0
hicolor/128x128/mimetypes/application-x-vct.png 128x128 0
hicolor/256x256/mimetypes/application-x-vct.png 256x256 0
TABLE

# The folder glyph's two halves must differ: the greyed half is its own drawing, not a copy.
for glyph in folder-open.png folder-open@2x.png; do
    half=$(identify -format '%h' "$resources/icons/$glyph")
    left=$(convert "$resources/icons/$glyph" -crop "${half}x$half+0+0" +repage rgba:- | md5sum)
    right=$(convert "$resources/icons/$glyph" -crop "${half}x$half+$half+0" +repage rgba:- | md5sum)
    [ "$left" != "$right" ] || problem "$glyph: the greyed folder is the same as the enabled one"
done

# Averaged down to 1x, a 2x rendition must come out close to the 1x picture: the same drawing,
# neither shifted nor redesigned (either gives a distance of 0.14 or more; the real one is 0.03).
for picture in quillmere-32 folder-open; do
    convert "$resources/icons/$picture.png" -alpha on "png32:$scratch/1x.png"
    convert "$resources/icons/$picture@2x.png" -alpha on -scale 50% "png32:$scratch/2x.png"
    distance=$(convert "$scratch/1x.png" "$scratch/2x.png" -metric RMSE -compare -format '%[distortion]' info:)
    awk -v d="$distance" 'BEGIN { exit !(d <= 0.06) }' ||
        problem "$picture@2x.png averaged to 1x is $distance away from $picture.png"
done

# The scalable icons are the same drawings as the largest pictures (0.02 and 0.04 away; the same
# drawing moved by 16 pixels is 0.29 away).
for icon in apps/quillmere mimetypes/application-x-vct; do
    rsvg-convert -w 256 -h 256 "$resources/icons/hicolor/scalable/$icon.svg" -o "$scratch/svg.png" ||
        { problem "scalable/$icon.svg cannot be drawn"; continue; }
    convert "$resources/icons/hicolor/256x256/$icon.png" "png32:$scratch/png.png"
    distance=$(convert "$scratch/png.png" "$scratch/svg.png" -metric RMSE -compare -format '%[distortion]' info:)
    awk -v d="$distance" 'BEGIN { exit !(d <= 0.06) }' ||
        problem "scalable/$icon.svg is $distance away from its 256x256 picture"
done

# The window takes its icon from the resources in every installed size, each under its own name.
for size in 16 32 48 256; do
    source=$(sed -n "s|.*alias=\"quillmere-$size.png\">\([^<]*\)<.*|\1|p" "$qrc")
    if [ -z "$source" ]; then
        problem "$(basename "$qrc") has no quillmere-$size.png"
        continue
    fi
    got=$(identify -format '%wx%h' "$(dirname "$qrc")/$source")
    [ "$got" = "${size}x$size" ] || problem "quillmere-$size.png in $(basename "$qrc") is $got"
done

drawn=$scratch/drawn
python3 "$resources/draw_icons.py" "$drawn"
(cd "$drawn" && find . -name '*.png' -o -name '*.svg' | sort) > "$drawn/list"
while read -r picture; do
    cmp -s "$drawn/$picture" "$resources/icons/$picture" ||
        problem "$picture differs from what draw_icons.py draws; run it and commit the result"
done < "$drawn/list"
exit $fail
