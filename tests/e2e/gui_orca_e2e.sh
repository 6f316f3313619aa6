#!/usr/bin/env bash
# tarvo-lister with a real screen reader, end to end: Orca, on the session
# D-Bus and accessibility bus of tests/support/atspi.sh, follows the program
# while the list is walked with Down and Up over three units, and each unit's
# MAC address must have been spoken. No audio device is needed: Orca's debug
# file holds each "SPEECH OUTPUT" line it would say.
#
# Orca buffers that file and a killed Orca never writes the rest, so after the
# walk it is given harmless keys (Shift) to speak about for a while, and then
# asked to end: SIGTERM, on which it shuts down in order and closes the file
# (Debian 12's Orca has no --quit). Orca sees the signal only when its main
# loop wakes, so it is given keys until it has gone.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
LISTER=${2:?path to tarvo-lister}
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
. "$HERE/../support/atspi.sh"
lister_require_tools Xvfb xdotool orca
atspi_require

ORCA_PID=
SPOKEN="$WORK/orca.log"
orca_stop() {
    [ -n "$ORCA_PID" ] || return 0
    kill -TERM "$ORCA_PID" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$ORCA_PID" 2>/dev/null || break
        xdotool key shift 2>/dev/null || true
        sleep 0.2
    done
    kill -KILL "$ORCA_PID" 2>/dev/null || true
    wait "$ORCA_PID" 2>/dev/null || true
    ORCA_PID=
}
cleanup() {
    orca_stop
    atspi_lister_cleanup
}
lister_fail_extra() {
    echo "--- what Orca said:"
    grep -a 'SPEECH OUTPUT' "$SPOKEN" 2>/dev/null | tail -n 40 || true
}
rows_lan_up orca
trap cleanup EXIT

start_xvfb
atspi_start "$WORK/run" || fail "no accessibility bus"
LISTER_AT_BRIDGE=1 start_lister
find_once
mapfile -t MACS < <(cut -f2 "$ROWS")
[ "${#MACS[@]}" = 3 ] || fail "the list does not hold the three units"

# Orca with settings of its own, its speech only logged.
mkdir -p "$WORK/orca-home"
HOME="$WORK/orca-home" orca --user-prefs "$WORK/orca-home" --debug-file "$SPOKEN" \
    >"$WORK/orca.out" 2>&1 &
ORCA_PID=$!
# Orca is ready once it writes its log; then it needs a moment to follow the
# focused window.
for _ in $(seq 1 300); do
    [ -s "$SPOKEN" ] && break
    kill -0 "$ORCA_PID" 2>/dev/null || { cat "$WORK/orca.out"; fail "Orca ended at start-up"; }
    sleep 0.1
done
sleep 3
xdotool windowfocus --sync "$WIN"
sleep 1

# After Find the first row has the focus: down to the third and back up.
for key in Down Down Up Up; do
    xdotool key "$key"
    sleep 0.7
done
# Harmless keys, so that Orca writes well past the walk.
for _ in $(seq 1 10); do
    xdotool key shift
    sleep 0.1
done
orca_stop

# What Orca said from the first Down on (it read the first row already when
# it started).
awk '/keyval_name=\(Down\)/ { walk = 1 } walk && /SPEECH OUTPUT/' "$SPOKEN" >"$WORK/spoken.txt"
[ -s "$WORK/spoken.txt" ] || fail "Orca said nothing during the walk"
for mac in "${MACS[@]}"; do
    grep -qiF "$mac" "$WORK/spoken.txt" || fail "Orca did not speak the MAC address $mac"
    echo "spoken: $(grep -iF "$mac" "$WORK/spoken.txt" | head -n1 | sed 's/^.*SPEECH OUTPUT: //')"
done
kill -0 "$LISTER_PID" 2>/dev/null || fail "tarvo-lister ended"
echo "PASS"
