#!/bin/sh
# Checks what the manual pages must say beyond each program's own --help:
#
#   check-pages.sh MAN_DIR
#
# tarvo-find's page has its exit statuses, those of --expect among them, and
# the --watch service; tarvo-lister's says that its lock file stays.
set -eu
DIR=${1:?folder of the built pages}
fail=0
# has PAGE PATTERN: the page's text (troff requests and escapes left out) matches.
has() {
    if ! zcat "$DIR/$1.1.gz" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' | grep -q -- "$2"; then
        echo "FAIL: $1(1) does not say: $2"
        fail=1
    fi
}
has tarvo-find '^\.SH "EXIT STATUS"'
has tarvo-find '3 UNKNOWN when the inventory cannot be read'
has tarvo-find 'tarvo-find-watch.service'
has tarvo-lister 'the file stays'
if zcat "$DIR/tarvo-lister.1.gz" | grep -q 'gone when it'; then
    echo "FAIL: tarvo-lister(1) says its lock file goes"
    fail=1
fi
[ $fail = 0 ] && echo PASS
exit $fail
