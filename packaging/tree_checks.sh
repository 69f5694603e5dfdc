# shellcheck shell=bash
# Checks of an installed tree, shared by the install test and the package test. Sourced; sets $fail.
# shellcheck disable=SC2034  # $fail is the sourcing script's exit status
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

# check_tree <root of the tree, the prefix> "<programs>" <LICENSE of the source tree>
check_tree() {
    local root=$1 license=$3 program programs
    read -r -a programs <<< "$2"
    for program in "${programs[@]}"; do
        if [ ! -f "$root/bin/$program" ] || [ ! -x "$root/bin/$program" ]; then
            problem "bin/$program missing or not executable"
        fi
        check_man_page "$root/share/man/man1/$program.1.gz"
    done
    if [[ " ${programs[*]} " == *" quillmere "* ]]; then
        check_desktop_entry "$root" quillmere.desktop '%f'
        check_desktop_entry "$root" quillmere_browser.desktop '--browse %f'
        # Launchers show actions where no file is given: the browser opens empty.
        grep -qx 'Exec=quillmere --browse' "$root/share/applications/quillmere.desktop" ||
            problem "quillmere.desktop has no action that opens the browser"
        check_icons "$root"
        check_metainfo "$root"
        check_thumbnailer_entry "$root"
    elif [ -e "$root/share/applications/quillmere.desktop" ]; then
        problem "a desktop entry is installed without the window"
    fi
}

check_metainfo() {
    local root=$1 metainfo=$1/share/metainfo/org.example.quillmere.metainfo.xml program
    if [ ! -f "$metainfo" ]; then
        problem "share/metainfo/$(basename "$metainfo") missing"
        return
    fi
    appstreamcli validate --no-net --strict "$metainfo" > /dev/null ||
        problem "$(appstreamcli validate --no-net --strict "$metainfo")"
    # Across the tree: the launchable desktop entry must be there and agree with the metadata.
    appstreamcli validate-tree --no-net --strict "$root" > /dev/null ||
        problem "$(appstreamcli validate-tree --no-net --strict "$root")"
    while read -r program; do
        [ -x "$root/bin/$program" ] || problem "the metainfo provides $program, which is not installed"
    done < <(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo")
}

check_man_page() {
    local man=$1 warnings
    if [ -f "$man" ]; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 > /dev/null) ||
            problem "man cannot format $(basename "$man")"
        [ -z "$warnings" ] || problem "$(basename "$man") formats with warnings: $warnings"
    else
        problem "share/man/man1/$(basename "$man") missing"
    fi
}

# check_desktop_entry <root> <entry's file name> <what the program is given>
check_desktop_entry() {
    local root=$1 name=$2 arguments=$3 desktop=$1/share/applications/$2 exec icon type
    if [ ! -f "$desktop" ]; then
        problem "share/applications/$name missing"
        return
    fi
    desktop-file-validate "$desktop" || problem "$name is not valid"
    # The entry starts an installed program with the file it is given; it shows an icon and
    # claims file types that the tree really holds.
    exec=$(sed -n '1,/^\[Desktop Action /s/^Exec=//p' "$desktop")
    [ "$exec" = "quillmere $arguments" ] || problem "$name runs '$exec', not 'quillmere $arguments'"
    [ -x "$root/bin/${exec%% *}" ] || problem "$name starts ${exec%% *}, which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$root/share/icons/hicolor/48x48/apps/$icon.png" ] || problem "$name's icon $icon is missing"
    for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
        grep -qs "<mime-type type=\"$type\">" "$root"/share/mime/packages/*.xml ||
            problem "$name opens $type, which no MIME package in the tree defines"
    done
    grep -q '^MimeType=.*application/x-vct;' "$desktop" || problem "$name does not open application/x-vct"
}

check_icons() {
    local root=$1 size png got icon
    for icon in apps/quillmere mimetypes/application-x-vct; do
        for size in 16 32 48 64 128 256; do
            png=$root/share/icons/hicolor/${size}x${size}/$icon.png
            if [ -f "$png" ]; then
                got=$(identify -format '%wx%h' "$png")
                [ "$got" = "${size}x${size}" ] || problem "the ${size}x${size} $icon is $got"
            else
                problem "icon ${size}x${size}/$icon missing"
            fi
        done
        convert "$root/share/icons/hicolor/scalable/$icon.svg" png:- > /dev/null ||
            problem "scalable/$icon.svg is not a picture"
    done
}

# The file manager's entry for the thumbnailer names an installed program for our type.
check_thumbnailer_entry() {
    local root=$1 entry=$1/share/thumbnailers/quillmere.thumbnailer program
    if [ ! -f "$entry" ]; then
        problem "share/thumbnailers/quillmere.thumbnailer missing"
        return
    fi
    grep -qx 'MimeType=application/x-vct;' "$entry" || problem "the thumbnailer is not for application/x-vct"
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$root/bin/$program" ] || problem "the thumbnailer runs $program, which is not installed"
}

# The debugging symbols of every program in <root>/usr/bin are in its -dbgsym package, under the
# program's build ID, and no longer in the program.
# check_debug_symbols <root> <the -dbgsym package>
check_debug_symbols() {
    local root=$1 dbgsym=$2 program id
    dpkg-deb -c "$dbgsym" | awk '{print $6}' > "$root.dbgsym"
    for program in "$root"/usr/bin/* "$root"/usr/lib/*/quillmere/*.so; do
        [ -e "$program" ] || continue
        id=$(readelf -n "$program" | sed -n 's/^ *Build ID: //p')
        grep -qx "./usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$root.dbgsym" ||
            problem "$(basename "$dbgsym") lacks the symbols of $(basename "$program") ($id)"
        if file -b "$program" | grep -q 'not stripped'; then
            problem "$(basename "$program") is not stripped"
        fi
    done
}

# The copyright file in Debian's machine-readable format, carrying the terms of LICENSE word for
# word, and the changelog.
# check_doc <doc directory> <LICENSE> <changelog's file name>
check_doc() {
    local doc=$1 license=$2 changelog=$3 terms
    if [ ! -f "$doc/copyright" ]; then
        problem "$doc/copyright missing"
    else
        grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright" ||
            problem "the copyright file is not in the machine-readable format"
        grep -qx "Copyright: 2026 Quillmere developers" "$doc/copyright" ||
            problem "the copyright file does not name the copyright holder"
        terms=$(awk '/^License: /{body=""; next} {body=body $0 "\n"} END{printf "%s", body}' "$doc/copyright" |
                sed -e 's/^ //' -e 's/^\.$//')
        [ "$terms" = "$(sed '1,/^Copyright /d' "$license" | sed '1{/^$/d}')" ] ||
            problem "the copyright file's licence terms differ from LICENSE"
    fi
    gzip -t "$doc/$changelog" 2> /dev/null || problem "$doc/$changelog missing or broken"
}
