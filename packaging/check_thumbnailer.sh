#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the thumbnailer the way a file manager does:
# the command line its .thumbnailer entry gives, %s, %i and %o filled in, with no display.
# Usage: check_thumbnailer.sh <build dir>
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=packaging/tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --component quillmere > /dev/null
entry=$prefix/share/thumbnailers/quillmere.thumbnailer
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$exec_line" ] || { problem "the thumbnailer entry has no Exec line"; exit 1; }

# thumbnail <size> <input> <output>: runs the entry's command line; its exit status.
thumbnail() {
    local word args=()
    for word in $exec_line; do
        case $word in
            %s) args+=("$1") ;;
            %i) args+=("$2") ;;
            %o) args+=("$3") ;;
            *) args+=("$word") ;;
        esac
    done
    env -u DISPLAY -u WAYLAND_DISPLAY PATH="$prefix/bin:$PATH" "${args[@]}"
}

files="$scratch/files with a space"
mkdir -p "$files"
cd "$files"
convert -size 300x150 xc:red PICTURE.PNG
convert -size 50x50 xc:blue SPRITE.BMP
printf 'a text\n' > README.TXT
"$prefix/bin/quillmere-cli" create pictures.vct README.TXT PICTURE.PNG SPRITE.BMP
"$prefix/bin/quillmere-cli" create texts.vct README.TXT

# The first picture, scaled to fit, as a PNG.
thumbnail 128 "$files/pictures.vct" "$files/out.png" || problem "no thumbnail of an archive with pictures"
if [ -f out.png ]; then
    got=$(identify -format '%m %wx%h %[pixel:p{64,32}]' out.png)
    [ "$got" = "PNG 128x64 srgba(255,0,0,1)" ] || problem "the thumbnail is '$got', not a red PNG of 128x64"
fi
# Nothing to show: a failure, and no file, so the file manager keeps the type's icon.
if thumbnail 128 "$files/texts.vct" "$files/none.png" 2> err.txt; then
    problem "an archive without pictures gave a thumbnail"
fi
[ ! -e none.png ] || problem "an archive without pictures left $(ls -l none.png)"
grep -q 'no picture' err.txt || problem "no reason given: $(cat err.txt)"
exit $fail
