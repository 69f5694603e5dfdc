#!/usr/bin/env bash
# Builds the packages twice, from copies in two different directories, and checks that the two
# builds are the same bytes, and that the packages are hardened, lintian-clean and hold what each
# should: quillmere-cli without Qt, quillmere with the desktop programs, each with its -dbgsym.
# Usage: check_deb.sh <source tree> <version> <LICENSE>
set -euo pipefail
source=$1 version=$2 license=$3
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Every temporary file of the tools goes with the scratch directory (lintian leaves some behind).
export TMPDIR=$scratch/tmp
mkdir "$TMPDIR"
# shellcheck source=packaging/tree_checks.sh
. "$here/tree_checks.sh"

# At once, each on half the cores: each build's serial steps (configuring, linking) leave cores
# the other one uses, and together they take no more than the machine has.
one=$scratch/one second=$scratch/second/elsewhere jobs=$((($(nproc) + 1) / 2))
"$here/build_deb.sh" "$source" "$one" "$jobs" > /dev/null &
first=$!
"$here/build_deb.sh" "$source" "$second" "$jobs" > /dev/null || problem "the second build failed"
wait "$first" || problem "the first build failed"
[ "$fail" -eq 0 ] || exit 1

full=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
[ "${full%-*}" = "$version" ] || problem "debian/changelog's newest entry is $full, the project $version"
arch=$(dpkg --print-architecture)
deb() { echo "$one/$1_${full}_$arch.deb"; }
for package in quillmere quillmere-cli quillmere-sound quillmere-dbgsym quillmere-cli-dbgsym \
    quillmere-sound-dbgsym; do
    name=$(basename "$(deb "$package")")
    if [ ! -f "$one/$name" ]; then
        problem "no $name; the build made: $(cd "$one" && echo *.deb)"
    elif ! cmp -s "$one/$name" "$second/$name"; then
        problem "$name differs between two builds (diffoscope $one/$name $second/$name shows where)"
    fi
done
[ "$fail" -eq 0 ] || exit 1

field() { dpkg-deb -f "$(deb "$1")" "$2"; }
# The window never runs the command line: it is recommended, not required.
if field quillmere Depends | grep -q quillmere-cli; then
    problem "quillmere depends on quillmere-cli: $(field quillmere Depends)"
fi
field quillmere Depends | grep -q 'libqt6widgets6' || problem "quillmere does not depend on Qt's widgets"
if field quillmere-cli Depends | grep -q qt; then
    problem "quillmere-cli depends on Qt: $(field quillmere-cli Depends)"
fi
recommends="fonts-ipafont-gothic, fonts-noto-cjk, qt6-translations-l10n, quillmere-cli (= $full), quillmere-sound (= $full)"
[ "$(field quillmere Recommends)" = "$recommends" ] ||
    problem "quillmere recommends '$(field quillmere Recommends)'"
# Qt Multimedia and what it pulls in come with the sound plugin only.
if field quillmere Depends | grep -q multimedia; then
    problem "quillmere depends on Qt Multimedia: $(field quillmere Depends)"
fi
field quillmere-sound Depends | grep -q 'libqt6multimedia6' ||
    problem "quillmere-sound does not depend on Qt Multimedia: $(field quillmere-sound Depends)"
[ "$(field quillmere-sound Recommends)" = "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good" ] ||
    problem "quillmere-sound recommends '$(field quillmere-sound Recommends)'"

# Each package's files, in a tree of its own and in the tree both make together.
root=$scratch/root
for package in quillmere quillmere-cli quillmere-sound; do
    dpkg-deb -x "$(deb "$package")" "$scratch/$package"
    dpkg-deb -x "$(deb "$package")" "$root"
    if (cd "$scratch/$package" && find . ! -type d) | grep -v '^\./usr/'; then
        problem "$package has files outside /usr"
    fi
    check_doc "$scratch/$package/usr/share/doc/$package" "$license" changelog.Debian.gz
    check_debug_symbols "$scratch/$package" "$(deb "$package-dbgsym")"
done
[ "$(ls "$scratch/quillmere-cli/usr/bin")" = quillmere-cli ] ||
    problem "quillmere-cli holds other programs: $(ls "$scratch/quillmere-cli/usr/bin")"
if readelf -d "$scratch/quillmere-cli/usr/bin/quillmere-cli" | grep -i 'NEEDED.*qt'; then
    problem "quillmere-cli links Qt"
fi
# The command line's completions, where each shell looks, and its Japanese messages.
for file in bash-completion/completions/quillmere-cli zsh/vendor-completions/_quillmere-cli \
    fish/vendor_completions.d/quillmere-cli.fish locale/ja/LC_MESSAGES/quillmere-cli.mo; do
    [ -s "$scratch/quillmere-cli/usr/share/$file" ] || problem "quillmere-cli lacks share/$file"
done
check_tree "$root/usr" "quillmere quillmere-thumbnailer quillmere-cli" "$license"
# The software centre's data speaks for its own package only.
while read -r program; do
    [ -x "$scratch/quillmere/usr/bin/$program" ] ||
        problem "the metainfo provides $program, which the quillmere package does not hold"
done < <(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' \
    "$scratch/quillmere/usr/share/metainfo/org.example.quillmere.metainfo.xml")

hardening-check --nocfprotection "$root"/usr/bin/* > "$scratch/hardening" ||
    { cat "$scratch/hardening" >&2; problem "a program lacks a hardening feature"; }
lintian --pedantic --info --fail-on error,warning,pedantic --tag-display-limit 0 \
    "$one/quillmere_${full}_$arch.changes" > "$scratch/lintian" 2>&1 ||
    problem "lintian finds faults in the packages: $(cat "$scratch/lintian")"
# The info tags do not fail the test; they are shown in its log.
grep '^I: ' "$scratch/lintian" || true
exit $fail
