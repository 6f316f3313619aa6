#!/usr/bin/env bash
# Times the README's run command in a fresh Debian 12 root, up to the window:
#
#   sudo scripts/in-fresh-root.sh bench/first-start.sh ['INSTALL && BUILD']
#
# runs INSTALL && BUILD (default: the run command's own, less the start of the
# program), then puts Xvfb and xdotool in (not timed: the run command does not
# need them), starts build/bin/tarvo-lister in an empty network namespace, so
# that nothing it could send leaves the root, and waits for its window
# (tests/support/first-window.sh). Prints
# the seconds of each step and of all three.
set -euo pipefail
CMD=${1:-scripts/deps.sh && scripts/build.sh --lister}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
t0=$(date +%s.%N)
bash -c "$CMD" >"$T/cmd.log" 2>&1 || { tail -n 30 "$T/cmd.log"; exit 1; }
t1=$(date +%s.%N)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends \
    xvfb xauth xdotool >"$T/apt.log" 2>&1 || { tail -n 30 "$T/apt.log"; exit 1; }
t2=$(date +%s.%N)
tests/support/first-window.sh build/bin/tarvo-lister
t3=$(date +%s.%N)
du -sm /var/cache/apt/archives | awk '{print "[ figure ] packages downloaded or linked: " $1 " MB"}'
awk -v a="$t0" -v b="$t1" -v c="$t2" -v d="$t3" -v cmd="$CMD" 'BEGIN {
    printf "[ figure ] %s: %.0f s\n", cmd, b - a
    printf "[ figure ] start to window: %.1f s\n", d - c
    printf "[ figure ] run command to window: %.0f s\n", (b - a) + (d - c) }'
