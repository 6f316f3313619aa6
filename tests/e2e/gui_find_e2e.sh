#!/usr/bin/env bash
# The desktop program end to end: tarvo-lister runs in the search namespace of
# a two-network LAN, on a virtual X display, and Find is pressed from the
# keyboard as a user would. The search dialog must show, close by itself
# after its budget (about 7 s per interface), and leave one row per unit.
#
# Set TARVO_E2E_SCREENSHOT=FILE.png to keep a picture of the listed units.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
LISTER=${2:?path to tarvo-lister}
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
lister_require_tools Xvfb xdotool

net_up gui
trap lister_cleanup EXIT
net_add_unit_addr 1 10
net_add_unit_addr 1 11
net_add_unit_addr 1 12
net_add_unit_addr 2 20
net_add_unit_addr 2 21
sim_start --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
    --unit 130,0012AB34CD57,0x0201,10.201.1.11 \
    --unit 129,0012AB34CD58,0x0100,10.201.1.12 \
    --unit 130,A0B1C2D3E4F5,0x0A05,10.201.2.20 \
    --unit 128,A0B1C2D3E4F6,0x0136,10.201.2.21

start_xvfb
start_lister

compare_rows() {
    local want
    want=$(sort)
    if [ "$want" != "$(cat "$ROWS.sorted")" ]; then
        echo "--- rows expected:"
        echo "$want"
        echo "--- rows listed:"
        cat "$ROWS"
        fail "the list does not hold the expected units"
    fi
}

T=$'\t'

# Two interfaces: a budget of 2 x 28 ticks of 250 ms.
find_once
echo "[ figure ] search dialog with two interfaces: $DIALOG_MS ms"
compare_rows <<ROWS
TARVO-G20A${T}0012AB34CD56${T}http://10.201.1.10/ek2km/login?guid=ON${T}1.37
TARVO-57L${T}0012AB34CD57${T}http://10.201.1.11/w390z/login?guid=ON${T}2.01
TARVO-57L${T}A0B1C2D3E4F5${T}http://10.201.2.20/zk9f1/login?guid=ON${T}A.05
TARVO-G20A${T}A0B1C2D3E4F6${T}${T}1.36
ROWS
# Closed by itself at the end of its budget, not when the units had answered.
[ "$DIALOG_MS" -ge 13000 ] || fail "the dialog closed after $DIALOG_MS ms, before its 14 s budget"
[ "$DIALOG_MS" -le 30000 ] || fail "the dialog took $DIALOG_MS ms for a 14 s budget"

if [ -n "${TARVO_E2E_SCREENSHOT:-}" ] && command -v import >/dev/null; then
    sleep 0.5
    import -display "$DISPLAY" -window "$WIN" "$TARVO_E2E_SCREENSHOT"
    echo "screenshot: $TARVO_E2E_SCREENSHOT"
fi

# One interface: the second network leaves the search side's table, and its
# units are switched off (a simulated unit answers a request from any network).
ip -n "$NS_S" addr del 10.201.2.1/24 dev s2
sim_stop
sim_start --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
    --unit 130,0012AB34CD57,0x0201,10.201.1.11 \
    --unit 129,0012AB34CD58,0x0100,10.201.1.12
find_once
echo "[ figure ] search dialog with one interface: $DIALOG_MS ms"
compare_rows <<ROWS
TARVO-G20A${T}0012AB34CD56${T}http://10.201.1.10/ek2km/login?guid=ON${T}1.37
TARVO-57L${T}0012AB34CD57${T}http://10.201.1.11/w390z/login?guid=ON${T}2.01
ROWS
[ "$DIALOG_MS" -ge 6000 ] || fail "the dialog closed after $DIALOG_MS ms, before its 7 s budget"
[ "$DIALOG_MS" -le 20000 ] || fail "the dialog took $DIALOG_MS ms for a 7 s budget"

kill -0 "$LISTER_PID" 2>/dev/null || fail "tarvo-lister ended"

# The menus have no shortcuts: Ctrl+Q, the toolkit's usual one for Exit, does nothing.
xdotool windowfocus --sync "$WIN" key ctrl+q
sleep 1
kill -0 "$LISTER_PID" 2>/dev/null || fail "Ctrl+Q ended tarvo-lister"
echo "PASS"
