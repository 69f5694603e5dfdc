#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds its MIME database there, and asks GIO (as GNOME's
# file managers do), Qt (as KDE's do), the mimetype tool and xdg-mime (as every other desktop does)
# what type each file is (archives of every kind by name and by content alone, real vCards, files
# that only look like one), and which application opens the type.
# Usage: check_mime.sh <build dir> <Qt probe, or - without Qt>
set -euo pipefail
build=$1
qt_probe=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" --component quillmere > /dev/null
[ -f "$prefix/share/mime/packages/quillmere.xml" ] || { problem "share/mime/packages/quillmere.xml missing"; exit 1; }
# Two ways a user gets the type: installed into a prefix of its own, whose database is searched
# before the system's (cmake --install into ~/.local), or merged into the system's one database
# (the package, whose installation rebuilds it).
layered=$prefix/share
merged=$scratch/merged/share
mkdir -p "$merged/mime/packages"
cp /usr/share/mime/packages/*.xml "$merged/mime/packages/"
cp "$prefix/share/mime/packages/quillmere.xml" "$merged/mime/packages/"
XDG_DATA_DIRS=$layered update-mime-database "$layered/mime"
XDG_DATA_DIRS=$merged update-mime-database "$merged/mime"
export XDG_DATA_HOME=$scratch/no-user-data

files=$scratch/files
mkdir -p "$files/in"
printf 'member\n' > "$files/in/A.TXT"
for kind in 0 1 2 3 4; do
    "$prefix/bin/quillmere-cli" create --kind "$kind" "$files/kind$kind.vct" "$files/in/A.TXT"
    cp "$files/kind$kind.vct" "$files/kind$kind.bin"
done
cp "$files/kind3.vct" "$files/UPPER.VCT"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Somebody\r\nEND:VCARD\r\n' > "$files/card.vct"
cp "$files/card.vct" "$files/CARD.VCT"
# The leading bytes of kind 0 in the opposite order, followed by what an archive would hold.
{ printf '\x00\x6f\x43\x05'; tail -c +5 "$files/kind0.vct"; } > "$files/reversed.bin"

# type_by <tool> <file>: the type that tool gives the file. xdg-mime is asked as outside GNOME and
# KDE, where it calls the mimetype tool.
type_by() {
    case $1 in
        gio) gio info -a standard::content-type "$2" | sed -n 's/^ *standard::content-type: //p' ;;
        qt) QT_QPA_PLATFORM=offscreen "$qt_probe" "$2" ;;
        mimetype) mimetype --brief "$2" ;;
        xdg-mime) env -u XDG_CURRENT_DESKTOP -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
                      DE=generic xdg-mime query filetype "$2" ;;
    esac
}

# file, the type a file manager must see
while read -r name expected; do
    for data in "$layered:/usr/share" "$merged"; do
        for tool in gio qt mimetype xdg-mime; do
            # Qt lets a database's glob hide the same glob of a database after it, so with ours in
            # a prefix of its own a vCard named *.vct is taken for an archive; the package merges
            # the type into the one database, where Qt sees both.
            [ "$tool:$data:$expected" != "qt:$layered:/usr/share:text/vcard" ] || continue
            [ "$tool:$qt_probe" != "qt:-" ] || continue  # built without Qt
            got=$(XDG_DATA_DIRS=$data type_by $tool "$files/$name")
            [ "$got" = "$expected" ] ||
                problem "$tool: $name is $got, not $expected (with the database in $data)"
        done
    done
done <<'TABLE'
kind0.vct application/x-vct
kind1.vct application/x-vct
kind2.vct application/x-vct
kind3.vct application/x-vct
kind4.vct application/x-vct
UPPER.VCT application/x-vct
kind0.bin application/x-vct
kind1.bin application/x-vct
kind2.bin application/x-vct
kind3.bin application/x-vct
kind4.bin application/x-vct
card.vct text/vcard
CARD.VCT text/vcard
reversed.bin application/octet-stream
TABLE

# "Open with": the window is the type's application, and the browser is offered beside it. GIO only
# offers entries whose program is on the PATH.
if [ -x "$prefix/bin/quillmere" ]; then
    update-desktop-database "$layered/applications"
    offered=$(PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$layered:/usr/share gio mime application/x-vct)
    grep -q '^Default application for .*: quillmere.desktop$' <<< "$offered" ||
        problem "application/x-vct does not open with quillmere.desktop: $offered"
    grep -q '^	quillmere_browser.desktop$' <<< "$offered" ||
        problem "application/x-vct is not offered to quillmere_browser.desktop: $offered"
fi
exit $fail
