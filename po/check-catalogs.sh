#!/usr/bin/env bash
# Each language's catalog is whole and keeps what must never be translated:
# every text of the template translated, none fuzzy, none left over; the
# model names, "MAC", "URL" and the line breaks as in the English text; one
# mnemonic (&) where the English has one.
#
# Usage: po/check-catalogs.sh PO_DIR TEMPLATE.pot
set -euo pipefail
dir=$1
pot=$2
fail=0
for lang in $(grep -v '^#' "$dir/LINGUAS"); do
    po=$dir/$lang.po
    if ! msgcmp --use-untranslated "$po" "$pot" 2>/dev/null ||
        ! msgcmp --use-untranslated "$pot" "$po" >/dev/null 2>&1; then
        echo "$lang.po: its texts differ from the template's (po/update-catalogs.sh)" >&2
        fail=1
    fi
    stats=$(LC_ALL=C msgfmt --check --check-accelerators='&' --statistics -o /dev/null "$po" 2>&1)
    if ! grep -q '^[0-9]* translated messages\.$' <<<"$stats"; then
        echo "$lang.po: not whole: $stats" >&2
        fail=1
    fi
    if ! python3 "$dir/check-terms.py" "$po"; then
        fail=1
    fi
done
exit $fail
