#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the thumbnailer the way a file manager does:
# the command line its .thumbnailer entry gives, %s, %i and %o filled in, with no display; then
# through the freedesktop thumbnail service over a private D-Bus, as Thunar and others ask for one,
# and through GNOME's factory where the thumbnailer is installed in /usr (its sandbox sees only
# that).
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

# is_red_png <file> <size>: a red PNG whose larger side is <size>.
is_red_png() {
    local got
    got=$(identify -format '%m %w %[pixel:p{10,10}]' "$1" 2>&1) || true
    [ "$got" = "PNG $2 srgba(255,0,0,1)" ] || { echo "$got"; return 1; }
}

# The service creates the output file itself and reads the thumbnail through its own descriptor.
# A session of our own: its bus, its cache, its data directories.
session=$scratch/session
mkdir -p "$session/cache" "$session/config" "$session/runtime"
chmod 700 "$session/runtime"
XDG_DATA_DIRS=$prefix/share:/usr/share update-mime-database "$prefix/share/mime"
uri="file://$(printf '%s' "$files/pictures.vct" | sed 's/ /%20/g')"
cached() { echo "$1/thumbnails/normal/$(printf '%s' "$uri" | md5sum | cut -d' ' -f1).png"; }
tumblerd=$(ls /usr/lib/*/tumbler-1/tumblerd 2>/dev/null | head -n 1)
if [ -z "$tumblerd" ] || ! command -v dbus-daemon > /dev/null; then
    problem "the thumbnail service (tumbler, dbus) is not installed"
else
    (
        export HOME=$session XDG_CACHE_HOME=$session/cache XDG_CONFIG_HOME=$session/config
        export XDG_RUNTIME_DIR=$session/runtime XDG_DATA_DIRS=$prefix/share:/usr/share
        export PATH=$prefix/bin:$PATH
        unset DISPLAY WAYLAND_DISPLAY
        bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 \
              --address="unix:path=$session/runtime/bus")
        bus_pid=$(sed -n 2p <<< "$bus")
        export DBUS_SESSION_BUS_ADDRESS=unix:path=$session/runtime/bus
        "$tumblerd" > "$session/tumbler.log" 2>&1 &
        tumbler_pid=$!
        trap 'kill "$tumbler_pid" "$bus_pid" 2> /dev/null' EXIT
        thumbnail=$(cached "$XDG_CACHE_HOME")
        for _ in $(seq 50); do
            gdbus call --session --dest org.freedesktop.thumbnails.Thumbnailer1 \
                --object-path /org/freedesktop/thumbnails/Thumbnailer1 \
                --method org.freedesktop.thumbnails.Thumbnailer1.Queue \
                "['$uri']" "['application/x-vct']" normal default 0 > /dev/null 2>&1 && break
            sleep 0.1
        done
        for _ in $(seq 100); do [ -s "$thumbnail" ] && break; sleep 0.1; done
        is_red_png "$thumbnail" 128 > "$session/seen" ||
            { echo "FAIL: no thumbnail from the thumbnail service: $(cat "$session/seen")" \
                   "$(cat "$session/tumbler.log")" >&2; exit 1; }
    ) || fail=1
fi

# GNOME's factory runs thumbnailers in a sandbox that sees /usr only.
if [ -x /usr/bin/quillmere-thumbnailer ] && [ -f /usr/share/thumbnailers/quillmere.thumbnailer ] &&
    /usr/bin/python3 -c 'import gi; gi.require_version("GnomeDesktop", "3.0")' 2> /dev/null; then
    HOME=$session XDG_CACHE_HOME=$session/gnome /usr/bin/python3 - "$uri" "$session/gnome.png" <<'PY' ||
import sys
import gi
gi.require_version("GnomeDesktop", "3.0")
from gi.repository import GnomeDesktop
factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
factory.generate_thumbnail(sys.argv[1], "application/x-vct").savev(sys.argv[2], "png", [], [])
PY
        problem "GNOME's thumbnail factory made no thumbnail"
    [ ! -f "$session/gnome.png" ] || is_red_png "$session/gnome.png" 128 > /dev/null ||
        problem "GNOME's thumbnail is not the first picture"
else
    echo "GNOME's thumbnail factory: not tried (needs the installed package and gir1.2-gnomedesktop-3.0)"
fi
exit $fail
