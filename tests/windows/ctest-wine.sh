#!/usr/bin/env bash
# Runs the Windows build's tests under Wine with ctest, in one Wine session
# that lasts the whole run:
#
#   tests/windows/ctest-wine.sh [DIR] [ctest args...]      (DIR: build-windows)
#
# The first program of a Wine session starts the session's own processes
# (services.exe, explorer.exe, rpcss.exe...), which live as long as the
# session and keep every file the program had open, its output too. Left to
# the tests, one test's output stayed open until the session ended with the
# last test, so ctest waited on it a minute at the end of every run; and a
# session that ended and began again between two tests is one more way for a
# test to start at the wrong moment. Here the session is started first with
# its output going nowhere, kept while the tests run, and ended afterwards.
set -euo pipefail
DIR=${1:-build-windows}
shift || true
[ -f "$DIR/CTestTestfile.cmake" ] || {
    echo "ctest-wine.sh: $DIR is not a built tree (scripts/build-windows.sh $DIR)" >&2
    exit 2
}
WINE=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true)
WINESERVER=$(command -v wineserver || ls /usr/lib/wine/wineserver 2>/dev/null || true)
if [ -z "$WINE" ] || [ -z "$WINESERVER" ]; then
    echo "ctest-wine.sh: Wine is not installed (scripts/deps.sh --test installs it)" >&2
    exit 2
fi
# The environment the build gives the tests (cmake/mingw-w64.cmake).
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
WINEPREFIX=$(cd "$DIR" && pwd)/wineprefix

# A session left by the build's test discovery may have begun with a test
# program's output: it goes first.
"$WINESERVER" -k 2>/dev/null || true
"$WINESERVER" -w 2>/dev/null || true
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT
"$WINESERVER" -p </dev/null >/dev/null 2>&1
"$WINE" cmd /c exit 0 </dev/null >/dev/null 2>&1
ctest --test-dir "$DIR" "$@"
