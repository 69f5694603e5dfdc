# shellcheck shell=bash
# Checks of an installed tree, shared by the install test and the package test. Sourced; sets $fail.
# shellcheck disable=SC2034  # $fail is the sourcing script's exit status
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

# check_tree <root of the tree, the prefix> "<programs>" "<man page file name or empty>"
check_tree() {
    local root=$1 man_page=$3 program size got
    read -r -a programs <<< "$2"
    for program in "${programs[@]}"; do
        if [ ! -f "$root/bin/$program" ] || [ ! -x "$root/bin/$program" ]; then
            problem "bin/$program missing or not executable"
        fi
    done

    local desktop=$root/share/applications/quillmere.desktop
    if [ -f "$desktop" ]; then
        desktop-file-validate "$desktop" || problem "quillmere.desktop is not valid"
        # The entry must start a program and show an icon that the tree really holds.
        local exec icon
        exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
        icon=$(sed -n 's/^Icon=//p' "$desktop")
        if [[ " ${programs[*]} " == *" quillmere "* ]]; then
            [ -x "$root/bin/$exec" ] || problem "the desktop entry starts $exec, which is not installed"
        fi
        [ -f "$root/share/icons/hicolor/48x48/apps/$icon.png" ] || problem "the desktop entry's icon $icon is missing"
    else
        problem "share/applications/quillmere.desktop missing"
    fi

    for size in 16 32 48 256; do
        local png=$root/share/icons/hicolor/${size}x${size}/apps/quillmere.png
        if [ -f "$png" ]; then
            got=$(identify -format '%wx%h' "$png")
            [ "$got" = "${size}x${size}" ] || problem "the ${size}x${size} icon is $got"
        else
            problem "icon ${size}x${size} missing"
        fi
    done

    [ -n "$man_page" ] || return 0
    local man=$root/share/man/man1/$man_page
    if [ -f "$man" ]; then
        local warnings
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 > /dev/null) ||
            problem "man cannot format $man_page"
        [ -z "$warnings" ] || problem "$man_page formats with warnings: $warnings"
    else
        problem "share/man/man1/$man_page missing"
    fi
}
