#!/usr/bin/env bash
# Extracts the desktop program's texts into a catalog template, the same on
# every machine: file names without line numbers and no creation date, so the
# template changes only when a text does.
#
# Usage: po/extract.sh OUT.pot
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
out=$1
cd "$ROOT"
mapfile -t sources < <(ls res/Resources.cpp app/*.cpp ui/*.cpp | LC_ALL=C sort)
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
# The string table keeps two texts with "\r\n" byte for byte, which xgettext
# warns about; the catalogs carry them as they are.
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=wxTRANSLATE --keyword=N_ \
    --add-comments=TRANSLATORS: --add-location=file --no-wrap --sort-by-file \
    --package-name="TARVO lister" --package-version=1.0 --msgid-bugs-address="the TARVO lister developers" \
    --copyright-holder="TARVO lister developers" -o "$tmp" "${sources[@]}" 2> >(grep -v "should not contain the '\\\\r' escape" >&2)
grep -v '^"POT-Creation-Date: ' "$tmp" >"$out"
