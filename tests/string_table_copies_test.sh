#!/bin/sh
# The string table (res/Resources.cpp) is the one home of its texts: the core
# and tarvo-find take them from it, and no source file of theirs holds one as
# a string literal of its own (comment lines aside), where it could drift.
#
#   string_table_copies_test.sh SOURCE_DIR
set -eu
SRC=${1:?source folder}
TEXTS=$(mktemp)
trap 'rm -f "$TEXTS"' EXIT
# Each text as it is written in the table, quotes and escapes included, with
# or without the catalog's mark N_( ).
sed -n 's/^ *{[0-9]*, \(N_(\)\{0,1\}\("\([^"\\]\|\\.\)*"\))\{0,1\}},$/\2/p' \
    "$SRC/res/Resources.cpp" >"$TEXTS"
[ "$(wc -l <"$TEXTS")" -ge 20 ] || { echo "FAIL: the table's texts were not found"; exit 1; }
copies=$(grep -nF -f "$TEXTS" "$SRC"/cli/*.cpp "$SRC"/cli/*.h "$SRC"/discovery/*.cpp \
    "$SRC"/discovery/*.h | grep -v '^[^:]*:[0-9]*: *//' || true)
if [ -n "$copies" ]; then
    echo "FAIL: texts of the string table copied:"
    echo "$copies"
    exit 1
fi
echo PASS
