#!/usr/bin/env bash
# The core's Japanese texts have one source, archive/po/ja.po: it translates every VCT_TEXT mark of
# archive/ and nothing the core no longer has, no other catalogue translates a core text again, and
# each catalogue built from it (a gettext .mo, a Qt .qm) holds exactly its texts.
# Usage: core_catalogue_test.sh SOURCE_DIR [BUILT.mo|BUILT.qm ...]; LCONVERT names Qt's lconvert.
set -euo pipefail
src=$1
shift
core=$src/archive/po/ja.po
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*" >&2
    exit 1
}

xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=VCT_TEXT:1c,2 --no-location \
    -o "$work/core.pot" $(find "$src/archive" -name "*.cpp" -o -name "*.h" | sort)
msgfmt --check -o /dev/null "$core"
# Untranslated and fuzzy entries count as missing.
msgcmp "$core" "$work/core.pot" 2>"$work/cmp" || { cat "$work/cmp" >&2; fail "$core lacks core texts"; }
if grep -q 'not used' "$work/cmp"; then
    cat "$work/cmp" >&2
    fail "$core translates texts the core no longer has"
fi

# The command line's own catalogue and the window's .ts hold no core text.
sed '/^msgctxt "vct"$/d' "$work/core.pot" >"$work/plain.pot"
msgcomm --more-than=1 --no-location -o "$work/both.po" "$src/cli/po/ja.po" "$work/plain.pot"
if [ -s "$work/both.po" ] && grep -q '^msgid "[^"]' "$work/both.po"; then
    grep '^msgid "[^"]' "$work/both.po" >&2
    fail "cli/po/ja.po translates core texts again"
fi
for ts in "$src"/ui/translations/*.ts; do
    if grep -q '<name>vct</name>' "$ts"; then fail "$ts translates core texts again"; fi
done

# Entries as (context, text, translation), whatever the layout.
entries() {
    msgcat --no-wrap --sort-output "$1" | grep -E '^(msgctxt|msgid|msgstr)' | sed -n '/^msgctxt "vct"$/,$p'
}
entries "$core" >"$work/expected"
for built in "$@"; do
    case $built in
        *.mo) msgunfmt --no-wrap -o "$work/built.po" "$built" ;;
        *.qm)
            "${LCONVERT:?}" -i "$built" -of po -o "$work/built.po"
            sed -i 's/^msgctxt "vct|"$/msgctxt "vct"/' "$work/built.po"
            ;;
        *) fail "$built: neither .mo nor .qm" ;;
    esac
    entries "$work/built.po" | grep -A2 '^msgctxt "vct"$' | grep -v '^--$' >"$work/got" || true
    diff -u "$work/expected" "$work/got" >&2 || fail "$built does not hold the core's texts as $core has them"
done
echo "archive/po/ja.po is the one source of the core's Japanese texts"
