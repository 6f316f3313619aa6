#!/usr/bin/env bash
# Times the README's run command in a fresh Debian 12 root, up to the window:
#
#   sudo scripts/in-fresh-root.sh bench/first-start.sh ['INSTALL && BUILD']
#
# runs INSTALL && BUILD (default: the run command's own, less the start of the
# program), then puts Xvfb and xdotool in (not timed: the run command does not
# need them), starts build/bin/tarvo-lister in an empty network namespace, so
# that nothing it could send leaves the root, and waits for its window. Prints
# the seconds of each step and of all three.
set -euo pipefail
CMD=${1:-scripts/deps.sh && scripts/build.sh --programs}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
t0=$(date +%s.%N)
bash -c "$CMD" >"$T/cmd.log" 2>&1 || { tail -n 30 "$T/cmd.log"; exit 1; }
t1=$(date +%s.%N)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends \
    xvfb xauth xdotool >"$T/apt.log" 2>&1 || { tail -n 30 "$T/apt.log"; exit 1; }
export T
t2=$(date +%s.%N)
unshare --net bash -c '
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>$T/display 2>/dev/null &
    XVFB=$!
    for _ in $(seq 1 100); do [ -s $T/display ] && break; sleep 0.05; done
    export DISPLAY=":$(head -n1 $T/display)"
    mkdir -p $T/home
    HOME=$T/home NO_AT_BRIDGE=1 build/bin/tarvo-lister >$T/lister.log 2>&1 &
    LISTER=$!
    WIN=
    for _ in $(seq 1 600); do
        WIN=$(xdotool search --onlyvisible --name "^TARVO lister$" 2>/dev/null | head -n1) || true
        [ -n "$WIN" ] && break
        kill -0 $LISTER 2>/dev/null || break
        sleep 0.05
    done
    kill $LISTER $XVFB 2>/dev/null
    [ -n "$WIN" ] || { echo "no window:"; cat $T/lister.log; exit 1; }'
t3=$(date +%s.%N)
du -sm /var/cache/apt/archives | awk '{print "[ figure ] packages downloaded or linked: " $1 " MB"}'
awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" 'BEGIN {
    printf "[ figure ] %s: %.0f s\n", ENVIRON["CMD_LABEL"] != "" ? ENVIRON["CMD_LABEL"] : "install and build", b - a
    printf "[ figure ] start to window: %.1f s\n", d - c
    printf "[ figure ] run command to window: %.0f s\n", (b - a) + (d - c) }'
