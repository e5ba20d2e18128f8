#!/usr/bin/env bash
# Refreshes translations/lumagrid_en.ts from the sources: every text in tr(), QCoreApplication::translate,
# QT_TRANSLATE_NOOP and LUMAGRID_TRANSLATE_NOOP (document/texts.h) under src/. Texts that are new come in
# without English (type="unfinished"); texts gone from the sources stay as "vanished" entries so that a
# text that comes back keeps its English. Then fill in the English (see translations/README.md).
# Usage: scripts/update-translations.sh [--check]
#   --check  change nothing; list the texts that have no English yet and exit 1 if there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || true)
[[ -n $lupdate ]] || lupdate=/usr/lib/qt6/bin/lupdate
ts=translations/lumagrid_en.ts
run_lupdate() { # target .ts
    "$lupdate" -silent -locations none -source-language zh_CN -target-language en \
        -tr-function-alias QT_TRANSLATE_NOOP+=LUMAGRID_TRANSLATE_NOOP -extensions cpp,h src -ts "$1"
}
if [[ ${1:-} == "--check" ]]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp "$ts" "$work/lumagrid_en.ts"
    run_lupdate "$work/lumagrid_en.ts"
    # An unfinished entry that is not vanished or obsolete is a text of the sources without English.
    # An entry still "unfinished" is a text of the sources without English (gone texts are "vanished").
    missing=$(awk '/<name>/ { gsub(/ *<\/?name>/, ""); context = $0 }
                   /<source>/ { gsub(/ *<\/?source>/, ""); source = $0 }
                   /<translation type="unfinished"/ { print context ": " source }' "$work/lumagrid_en.ts")
    if [[ -n $missing ]]; then
        echo "texts without English in $ts (run scripts/update-translations.sh, then fill them in):"
        echo "$missing"
        exit 1
    fi
    echo "every text has its English"
    exit 0
fi
run_lupdate "$ts"
echo "updated $ts"
