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
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
        exit $E2E_SKIP
    fi
done

WORK=$(mktemp -d)
XVFB_PID=
LISTER_PID=
stop_pid() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}
cleanup() {
    stop_pid "$LISTER_PID"
    stop_pid "$XVFB_PID"
    sim_stop || true
    net_down
    rm -rf "$WORK"
}
fail() {
    echo "FAIL: $*"
    echo "--- tarvo-lister's output:"
    cat "$WORK/lister.log" 2>/dev/null || true
    exit 1
}

net_up gui
trap cleanup EXIT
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

# The X server runs outside the namespaces; the program reaches it through
# the socket file in /tmp/.X11-unix.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 1 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.05
done
[ -s "$WORK/display" ] || { cat "$WORK/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$WORK/display")"

mkdir -p "$WORK/home" "$WORK/run"
chmod 700 "$WORK/run"
ROWS="$WORK/rows.txt"
ip netns exec "$NS_S" env HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" DISPLAY="$DISPLAY" \
    GDK_BACKEND=x11 NO_AT_BRIDGE=1 TARVO_LISTER_DUMP_ROWS="$ROWS" \
    "$LISTER" >"$WORK/lister.log" 2>&1 &
LISTER_PID=$!

WIN=
for _ in $(seq 1 200); do
    WIN=$(xdotool search --onlyvisible --name '^TARVO lister$' 2>/dev/null | head -n1) || true
    [ -n "$WIN" ] && break
    kill -0 "$LISTER_PID" 2>/dev/null || fail "tarvo-lister ended at start-up"
    sleep 0.05
done
[ -n "$WIN" ] || fail "no main window"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
dialog_shown() { xdotool search --onlyvisible --name '^Search\.\.\.$' >/dev/null 2>&1; }
not_found_shown() { xdotool search --onlyvisible --name '^Missing ' >/dev/null 2>&1; }

# Presses File > Find from the keyboard and waits for the search dialog.
# Prints the time it was first seen.
press_find() {
    local try i
    for try in 1 2 3; do
        xdotool windowfocus --sync "$WIN"
        xdotool key alt+f
        sleep 0.3
        xdotool key i
        for i in $(seq 1 100); do
            if dialog_shown; then
                now_ms
                return 0
            fi
            sleep 0.02
        done
        # The menu may have missed the key: close it and try again.
        xdotool key Escape
    done
    return 1
}

# Waits until the dialog has closed by itself; prints the time it went.
wait_dialog_gone() {
    local i
    for i in $(seq 1 1200); do
        not_found_shown && return 1
        if ! dialog_shown; then
            now_ms
            return 0
        fi
        sleep 0.02
    done
    return 1
}

# One Find; sets DIALOG_MS and leaves the rows, sorted, in $ROWS.sorted.
find_once() {
    rm -f "$ROWS"
    local shown gone
    shown=$(press_find) || fail "the search dialog did not appear after File > Find"
    gone=$(wait_dialog_gone) || fail "the search dialog did not close by itself (units not found?)"
    DIALOG_MS=$((gone - shown))
    for _ in $(seq 1 200); do
        [ -f "$ROWS" ] && break
        sleep 0.02
    done
    [ -f "$ROWS" ] || fail "no rows were written after Find"
    sort "$ROWS" >"$ROWS.sorted"
}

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
echo "PASS"
