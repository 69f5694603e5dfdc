#!/usr/bin/env bash
# Every text the command line marks for translation has a Japanese one, and the catalogue is
# well formed. Usage: catalogue_test.sh SOURCE_DIR
set -euo pipefail
cli=$1/cli
template=$(mktemp --suffix=.pot)
trap 'rm -f "$template"' EXIT
xgettext --language=C++ --from-code=UTF-8 --keyword=tr --keyword=trNoop --keyword=trCount:1,2 \
    --no-location -o "$template" $(find "$cli" -name "*.cpp" -o -name "*.h" | sort)
msgfmt --check -o /dev/null "$cli/po/ja.po"
# The core's fixed reasons are translated too, though no marked text of cli/ holds them.
msgcmp "$cli/po/ja.po" "$template" 2>&1 | { grep -v 'warning: this message is not used' || true; }
echo "cli/po/ja.po translates every marked text"
