#!/bin/bash
# Starts the desktop program on a private Xvfb, in an empty network namespace
# (nothing it could send leaves the machine; X is reached through its socket
# file), waits for its main window, and ends both. Needs root (unshare).
#
#   first-window.sh PROGRAM
#
# Exit status 0 once the window "TARVO lister" showed; 1 with the program's
# output when it did not within 30 s.
set -euo pipefail
PROGRAM=${1:?path to tarvo-lister}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export T PROGRAM
unshare --net bash -c '
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>$T/display 2>/dev/null &
    XVFB=$!
    for _ in $(seq 1 100); do [ -s $T/display ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 $T/display)"
    mkdir -p $T/home $T/run && chmod 700 $T/run
    HOME=$T/home XDG_RUNTIME_DIR=$T/run NO_AT_BRIDGE=1 "$PROGRAM" >$T/lister.log 2>&1 &
    LISTER=$!
    WIN=
    for _ in $(seq 1 600); do
        WIN=$(xdotool search --onlyvisible --name "^TARVO lister$" 2>/dev/null | head -n1) || true
        [ -n "$WIN" ] && break
        kill -0 $LISTER 2>/dev/null || break
        sleep 0.05
    done
    kill $LISTER $XVFB 2>/dev/null
    if [ -z "$WIN" ]; then
        echo "FAIL: $PROGRAM showed no window"
        cat $T/lister.log
        exit 1
    fi'
