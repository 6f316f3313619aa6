#!/bin/bash
# Starts the desktop program on a private Xvfb, in an empty network namespace
# (nothing it could send leaves the machine; X is reached through its socket
# file), waits for its main window, and ends both. Needs root (unshare).
#
#   first-window.sh PROGRAM [WINDOW_NAME KEY...]
#
# Exit status 0 once the window "TARVO lister" showed; 1 with the program's
# output when it did not within 30 s. With WINDOW_NAME, the KEYs (xdotool's
# names, e.g. alt+h b) are then pressed in the main window, and a window of
# exactly that name must show: a text of the program read from outside, in
# whatever language the environment asks for.
set -euo pipefail
PROGRAM=${1:?path to tarvo-lister}
shift
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
export T PROGRAM
cat >"$T/inner.sh" <<'SCRIPT'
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
    rc=0
    if [ -z "$WIN" ]; then
        echo "FAIL: $PROGRAM showed no window"
        rc=1
    elif [ $# -gt 0 ]; then
        want=$1
        shift
        names=
        # A menu may miss a key while it opens: the keys again, a few times.
        for try in 1 2 3; do
            xdotool windowfocus --sync "$WIN"
            for key in "$@"; do
                xdotool key "$key"
                sleep 0.3
            done
            for _ in $(seq 1 100); do
                names=$(for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
                    xdotool getwindowname "$w"
                done)
                grep -qxF -- "$want" <<<"$names" && break 2
                sleep 0.05
            done
            xdotool key Escape
        done
        if grep -qxF -- "$want" <<<"$names"; then
            echo "-- after $*: the window \"$want\""
        else
            echo "FAIL: after $*, no window \"$want\" (windows: $(tr '\n' '|' <<<"$names"))"
            rc=1
        fi
    fi
    kill $LISTER $XVFB 2>/dev/null
    [ $rc = 0 ] || cat $T/lister.log
    exit $rc
SCRIPT
unshare --net bash "$T/inner.sh" "$@"
