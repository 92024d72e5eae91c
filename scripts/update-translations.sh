#!/usr/bin/env bash
# Brings the wizard's translations (translations/vantrope_<language>.ts) up to date with the texts
# of the sources: a new text comes in unfinished, a text gone from the sources is marked vanished,
# for a translator to take up in Qt Linguist (or any editor).
#   scripts/update-translations.sh [--check | --add LANGUAGE] [LUPDATE]
# --check changes nothing: it updates copies and fails, naming them, when a text is unfinished
# or vanished, so a text added to the pages without its translations is caught. --add starts the
# translation into a new language (a code as in LANGUAGE: it, pt_PT, zh_TW), every entry
# unfinished.
set -euo pipefail
cd "$(dirname "$0")/.."
check=
added=()
if [ "${1:-}" = --check ]; then
    check=1
    shift
elif [ "${1:-}" = --add ]; then
    added=("translations/vantrope_$2.ts")
    shift 2
fi
lupdate="${1:-/usr/lib/qt6/bin/lupdate}"
[ -x "$lupdate" ] || { echo "No $lupdate: install Debian's qt6-l10n-tools" >&2; exit 2; }

ts_files=(translations/vantrope_*.ts "${added[@]}")
folder=translations
if [ -n "$check" ]; then
    folder="$(mktemp -d)"
    trap 'rm -rf "$folder"' EXIT
    cp "${ts_files[@]}" "$folder/"
    ts_files=("$folder"/vantrope_*.ts)
fi
# No line numbers in the files: they would change with every edit of the sources.
"$lupdate" -silent -locations none -source-language en -extensions cpp,h src -ts "${ts_files[@]}"
[ -n "$check" ] || exit 0

status=0
for file in "${ts_files[@]}"; do
    name="translations/$(basename "$file")"
    # Each entry's source and its translation's type, one line an entry.
    open=$(python3 - "$file" << 'PYTHON'
import sys
import xml.etree.ElementTree as tree
for context in tree.parse(sys.argv[1]).getroot().iter("context"):
    for message in context.iter("message"):
        kind = message.find("translation").get("type")
        if kind in ("unfinished", "vanished", "obsolete"):
            source = message.find("source").text or ""
            print(f'{kind}: {context.findtext("name")}: "{source}"')
PYTHON
)
    if [ -n "$open" ]; then
        echo "$name is not up to date with the sources (scripts/update-translations.sh, then translate):"
        echo "$open" | sed 's/^/    /'
        status=1
    fi
done
exit $status
