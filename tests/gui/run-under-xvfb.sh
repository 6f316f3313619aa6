#!/usr/bin/env bash
# Runs a command on a private virtual X display, the way the GUI tests expect.
# The server picks a free display number itself (-displayfd), so tests that
# run side by side never race for one as xvfb-run -a can.
set -euo pipefail
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
# The number is written once the server takes connections.
for _ in $(seq 1 600); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
[ -s "$dir/display" ] || {
    cat "$dir/xvfb.log" >&2
    echo "run-under-xvfb: Xvfb did not start" >&2
    exit 1
}
DISPLAY=":$(head -n1 "$dir/display")" "$@"
