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
        check_desktop_entry "$root"
        check_icons "$root"
        check_metainfo "$root"
    elif [ -e "$root/share/applications/quillmere.desktop" ]; then
        problem "a desktop entry is installed without the window"
    fi
    check_doc "$root/share/doc/quillmere" "$license"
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

check_desktop_entry() {
    local root=$1 desktop=$1/share/applications/quillmere.desktop exec icon type
    if [ ! -f "$desktop" ]; then
        problem "share/applications/quillmere.desktop missing"
        return
    fi
    desktop-file-validate "$desktop" || problem "quillmere.desktop is not valid"
    # The entry and each of its actions must start a program, the entry taking the file it is
    # given; it shows an icon and claims file types that the tree really holds.
    while read -r exec; do
        [ -x "$root/bin/$exec" ] || problem "the desktop entry starts $exec, which is not installed"
    done < <(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    sed -n '1,/^\[Desktop Action /p' "$desktop" | grep -q '^Exec=[^ ]* %f$' ||
        problem "the desktop entry does not take the file it is given"
    grep -q '^Exec=[^ ]* --browse %f$' "$desktop" ||
        problem "the desktop entry has no action that browses the file"
    [ -f "$root/share/icons/hicolor/48x48/apps/$icon.png" ] || problem "the desktop entry's icon $icon is missing"
    for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
        grep -qs "<mime-type type=\"$type\">" "$root"/share/mime/packages/*.xml ||
            problem "the desktop entry opens $type, which no MIME package in the tree defines"
    done
    grep -q '^MimeType=.*application/x-vct;' "$desktop" || problem "the desktop entry does not open application/x-vct"
}

check_icons() {
    local root=$1 size png got
    for size in 16 32 48 256; do
        png=$root/share/icons/hicolor/${size}x${size}/apps/quillmere.png
        if [ -f "$png" ]; then
            got=$(identify -format '%wx%h' "$png")
            [ "$got" = "${size}x${size}" ] || problem "the ${size}x${size} icon is $got"
        else
            problem "icon ${size}x${size} missing"
        fi
    done
}

# The copyright file in Debian's machine-readable format, carrying the terms of LICENSE word for word.
check_doc() {
    local doc=$1 license=$2 terms
    if [ ! -f "$doc/copyright" ]; then
        problem "share/doc/quillmere/copyright missing"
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
    gzip -t "$doc/changelog.gz" 2> /dev/null || problem "share/doc/quillmere/changelog.gz missing or broken"
}
