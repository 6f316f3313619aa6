#!/bin/sh
# Makes a program's manual page from its own --help and --version (help2man),
# with the sections --help does not hold from an include file, gzipped as
# Debian ships pages:
#
#   make-man.sh PROGRAM INCLUDE.h2m OUTPUT.1.gz CHANGELOG
#
# The page is dated by the newest entry of CHANGELOG, so a rebuild gives the
# same bytes.
set -eu
PROGRAM=$1 INCLUDE=$2 OUTPUT=$3 CHANGELOG=$4
NAME=$(basename "$PROGRAM")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# help2man reads what a program prints; this one passes the program's text on
# with its headings made into the page's sections: a heading alone on its
# line ("Units:"), or one that opens its paragraph ("Exit status: 0 when ...").
cat >"$T/$NAME" <<WRAP
#!/bin/sh
"$PROGRAM" "\$@" | sed -e 's/^\([A-Z][a-z]*\( [a-z][a-z]*\)*\):\$/*\1*/' \\
    -e 's/^\(Exit status\): */*\1*\\
/'
WRAP
chmod 755 "$T/$NAME"

SOURCE_DATE_EPOCH=$(date -d "$(sed -n 's/^ -- .*>  //p' "$CHANGELOG" | head -n1)" +%s)
export SOURCE_DATE_EPOCH
help2man --no-info --section=1 --include="$INCLUDE" --output="$T/$NAME.1" "$T/$NAME"
gzip -9n <"$T/$NAME.1" >"$OUTPUT.part"
mv "$OUTPUT.part" "$OUTPUT"
