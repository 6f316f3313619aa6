#!/usr/bin/env bash
# A hostile network: while real simulated units answer on two networks, a
# flooder on the units' side sends a million datagrams (half valid replies
# with random MACs, half garbage) to the searching machine.
#
# tarvo-find --fast: ends by itself soon after the store is full (replies it
# refuses are no new units), says that the limit was reached, and still lists
# the real units in valid JSON.
# tarvo-lister (when given): the search dialog closes on its budget, the real
# units are listed, the window answers a menu key, and the program's peak
# memory stays under 100 MB.
#
# The store keeps the first 65,536 records of a search, so a unit that first
# answers after a flood has filled it is not listed; the flood therefore
# starts once every real unit has answered.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FLOODER=${2:?path to flooder}
FIND=${3:?path to tarvo-find}
LISTER=${4:-}
FLOOD_COUNT=1000000
PEAK_LIMIT_KB=$((100 * 1024))
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
[ -z "$LISTER" ] || lister_require_tools Xvfb xdotool xprop

net_up flood
trap lister_cleanup EXIT
for h in 10 11; do net_add_unit_addr 1 $h; done
for h in 20 21; do net_add_unit_addr 2 $h; done
SIM_LOG="$WORK/sim.log"
sim_start --log "$SIM_LOG" \
    --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
    --unit 130,0012AB34CD57,0x0201,10.201.1.11 \
    --unit 130,A0B1C2D3E4F5,0x0A05,10.201.2.20 \
    --unit 128,A0B1C2D3E4F6,0x0136,10.201.2.21
REAL_MACS="0012AB34CD56 0012AB34CD57 A0B1C2D3E4F5 A0B1C2D3E4F6"

lister_fail_extra() {
    echo "--- flooder:"
    cat "$WORK/flood.log" 2>/dev/null || true
}

# Waits until every real unit has answered since line $1 of the simulator's log.
wait_units_answered() {
    local from=$1 addr answered
    for _ in $(seq 1 600); do
        answered=0
        for addr in 10.201.1.10 10.201.1.11 10.201.2.20 10.201.2.21; do
            tail -n +"$from" "$SIM_LOG" | grep -q "^\[.*\] reply from $addr to " &&
                answered=$((answered + 1))
        done
        [ "$answered" = 4 ] && return 0
        sleep 0.05
    done
    return 1
}

flood_start() {
    ip netns exec "$NS_U" "$FLOODER" 10.201.1.1 "$FLOOD_COUNT" >"$WORK/flood.log" 2>&1 &
    FLOOD_PID=$!
}

flood_running() { kill -0 "$FLOOD_PID" 2>/dev/null; }

flood_end() {
    wait "$FLOOD_PID" || fail "the flooder failed"
    cat "$WORK/flood.log"
}

missing_units() {  # MACs listed on standard input; prints the real ones not among them
    local listed mac
    listed=$(cat)
    for mac in $REAL_MACS; do
        grep -qx "$mac" <<<"$listed" || echo "$mac"
    done
}

# --- tarvo-find --fast -------------------------------------------------------
from=$(($(wc -l <"$SIM_LOG") + 1))
t0=$(now_ms)
# A fixed quiet time: the flood starts only once the units have answered, later
# than the answers' own quiet time would wait.
ip netns exec "$NS_S" "$FIND" --fast --quiet 1500 --timeout 120 --json --stats "$WORK/find.stats" \
    >"$WORK/find.json" 2>"$WORK/find.err" &
FIND_PID=$!
wait_units_answered "$from" || fail "the units did not answer tarvo-find"
flood_start
t_flood=$(now_ms)
find_status=0
wait "$FIND_PID" || find_status=$?
t_end=$(now_ms)
flood_was_running=no
flood_running && flood_was_running=yes
flood_end
echo "[ figure ] tarvo-find --fast ended $((t_end - t_flood)) ms after the flood began ($((t_end - t0)) ms in all); the flood still ran: $flood_was_running"
[ "$find_status" = 0 ] || { cat "$WORK/find.err"; fail "tarvo-find ended with status $find_status"; }
grep -q '^tarvo-find: reply limit reached' "$WORK/find.err" || { cat "$WORK/find.err"; fail "no limit message on standard error"; }
# Replies a full store refuses must not hold the quick search open: it ends
# on its quiet time long before a million datagrams have come.
[ "$flood_was_running" = yes ] || fail "tarvo-find --fast ran until the flood was over"
# The store is full (65,536 replies kept); the rows are one per MAC among them.
macs=$(python3 -c '
import json, sys
stats = json.load(open(sys.argv[1]))
assert stats["replies"] == 65536, stats
rows = json.load(sys.stdin)
assert 65000 < len(rows) <= 65536, len(rows)
for r in rows:
    print(r["mac"])
' "$WORK/find.stats" <"$WORK/find.json") || fail "tarvo-find did not keep 65,536 replies or its JSON is wrong"
missing=$(missing_units <<<"$macs")
[ -z "$missing" ] || fail "tarvo-find did not list the real units: $missing"

# --- tarvo-lister --------------------------------------------------------------
if [ -z "$LISTER" ]; then
    echo "PASS (tarvo-find only)"
    exit 0
fi

# Menus of the program: GTK maps each as a window of type POPUP_MENU.
menu_shown() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$LISTER_PID" 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q POPUP_MENU && return 0
    done
    return 1
}

start_xvfb
# Without GL: under Xvfb, GTK would map the software GL driver (about 55 MB of
# shared library pages) into the program only to choose a visual.
start_lister GDK_GL=disable
rm -f "$ROWS"
from=$(($(wc -l <"$SIM_LOG") + 1))
seen=$(press_find) || fail "the search dialog did not appear after File > Find"
# A simulated unit answers a request from either network, so all four have
# answered the first request; the flood then runs through the rest of the search.
wait_units_answered "$from" || fail "the units did not answer tarvo-lister"
flood_start
gone=$(wait_dialog_gone) || fail "the search dialog did not close by itself"
DIALOG_MS=$((gone - seen))
echo "[ figure ] search dialog with two interfaces under the flood: $DIALOG_MS ms"
[ "$DIALOG_MS" -ge 13000 ] || fail "the dialog closed after $DIALOG_MS ms, before its 14 s budget"
[ "$DIALOG_MS" -le 30000 ] || fail "the dialog took $DIALOG_MS ms for a 14 s budget"
for _ in $(seq 1 1500); do
    [ -f "$ROWS" ] && break
    sleep 0.02
done
[ -f "$ROWS" ] || fail "no rows were written after Find"
echo "[ figure ] rows listed: $(wc -l <"$ROWS")"
missing=$(cut -f2 "$ROWS" | missing_units)
[ -z "$missing" ] || fail "tarvo-lister did not list the real units: $missing"

# The window answers: File's menu opens, and closes again on Escape.
flood_was_running=no
flood_running && flood_was_running=yes
t0=$(now_ms)
xdotool windowfocus --sync "$WIN"
xdotool key alt+f
opened=no
for _ in $(seq 1 250); do
    if menu_shown; then opened=yes; break; fi
    sleep 0.02
done
echo "[ figure ] File menu shown $(($(now_ms) - t0)) ms after Alt+F; the flood still ran: $flood_was_running"
[ "$opened" = yes ] || fail "the File menu did not open"
xdotool key Escape

# Read while the program runs: the high-water mark of its whole life.
peak=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$LISTER_PID/status")
echo "[ figure ] tarvo-lister's peak memory: $peak KiB"
[ -n "$peak" ] && [ "$peak" -lt "$PEAK_LIMIT_KB" ] || fail "peak memory $peak KiB, over 100 MB"
flood_end
kill -0 "$LISTER_PID" 2>/dev/null || fail "tarvo-lister ended"
echo "PASS"
