#!/usr/bin/env bash
# Extracts the desktop program's texts into a catalog template, the same on
# every machine: file names without line numbers and no creation date, so the
# template changes only when a text does. What a desktop shows about the
# program (its launcher entry and its AppStream metainfo) is in it too: one
# catalog a language holds everything a user reads in that language.
#
# Usage: po/extract.sh OUT.pot
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
out=$1
cd "$ROOT"
mapfile -t sources < <(ls res/Resources.cpp app/*.cpp ui/*.cpp | LC_ALL=C sort)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The string table keeps two texts with "\r\n" byte for byte, which xgettext
# warns about; the catalogs carry them as they are.
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=wxTRANSLATE --keyword=N_ \
    --add-comments=TRANSLATORS: --add-location=file --no-wrap --sort-by-file \
    --package-name="TARVO lister" --package-version=1.0 --msgid-bugs-address="the TARVO lister developers" \
    --copyright-holder="TARVO lister developers" -o "$tmp/program.pot" "${sources[@]}" 2> >(grep -v "should not contain the '\\\\r' escape" >&2)
# The launcher entry, but not its Name: that is the program's name.
xgettext --language=Desktop --keyword --keyword=GenericName --keyword=Comment --keyword=Keywords \
    --add-comments=TRANSLATORS: --add-location=file --no-wrap \
    -o "$tmp/desktop.pot" packaging/linux/net.tarvo.Lister.desktop
# The rules are named here, not looked up, so that the template does not
# depend on which packages brought rule files for metainfo.
xgettext --its=po/metainfo.its --add-location=file --no-wrap \
    -o "$tmp/metainfo.pot" packaging/linux/net.tarvo.Lister.metainfo.xml
# The program's header; a text in two files would be one entry.
msgcat --use-first --add-location=file --no-wrap -o "$tmp/all.pot" \
    "$tmp/program.pot" "$tmp/desktop.pot" "$tmp/metainfo.pot" \
    2> >(grep -v "should not contain the '\\\\r' escape" >&2)
grep -v '^"POT-Creation-Date: ' "$tmp/all.pot" >"$out"
