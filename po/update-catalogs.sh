#!/usr/bin/env bash
# Merges the committed template into each language's catalog (msgmerge), so
# that a new or changed text shows up there as untranslated or fuzzy.
#
# Usage: po/update-catalogs.sh PO_DIR      (LANGUAGES="de es ..." or po/LINGUAS)
set -euo pipefail
dir=$1
langs=${LANGUAGES:-$(grep -v '^#' "$dir/LINGUAS")}
for lang in $langs; do
    msgmerge --quiet --update --backup=none --no-wrap --add-location=file \
        "$dir/$lang.po" "$dir/tarvo-lister.pot"
done
