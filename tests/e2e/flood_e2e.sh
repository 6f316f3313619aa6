#!/usr/bin/env bash
# A hostile network: while real simulated units answer on two networks, a
# flooder on the units' side sends a million datagrams (half valid replies
# with random MACs, half garbage) to the searching machine.
#
# From one address, started before the search: tarvo-find and the desktop
# program (when given) list the real units of both networks, and tarvo-find
# names the flooding address on standard error. One address brings at most
# 1,024 units, so the flood cannot use up the room of the units elsewhere.
#
# From 128 addresses (a flood that forges many senders), once the real units
# have answered: the store stops at its 65,536 units; tarvo-find --fast says
# so, ends on its own time while the flood still runs and stays within 40 MB
# with the 65,536 rows written out as JSON; the desktop
# program's dialog keeps its budget, the real units are listed, the window
# answers a menu key, and the program's peak memory stays under 100 MB.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FLOODER=${2:?path to flooder}
FIND=${3:?path to tarvo-find}
LISTER=${4:-}
FLOOD_COUNT=1000000
MAX_UNITS=65536
PER_SOURCE=1024
PEAK_LIMIT_KB=$((100 * 1024))
# The rows are written as they are made: a full store and its output fit in this.
FIND_PEAK_LIMIT_KB=$((40 * 1024))
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
lister_require_tools /usr/bin/time
[ -z "$LISTER" ] || lister_require_tools Xvfb xdotool xprop

net_up flood
trap lister_cleanup EXIT
for h in 10 11; do net_add_unit_addr 1 $h; done
# The forged senders of the second flood.
net_add_unit_range 1 100 227
# The second network's units hear only the second network's requests, which
# a search sends after the first network's: their own simulator, in a
# namespace of their own.
net_split_u2
for h in 20 21; do ip -n "$NS_U2" addr add "10.201.2.$h/32" dev u2; done
SIM_NS=$NS_U2 sim_start --log "$WORK/sim2.log" \
    --unit 130,A0B1C2D3E4F5,0x0A05,10.201.2.20 \
    --unit 128,A0B1C2D3E4F6,0x0136,10.201.2.21
rm -f "$SIM_OUT"
sim_start --log "$WORK/sim1.log" \
    --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
    --unit 130,0012AB34CD57,0x0201,10.201.1.11
REAL_MACS="0012AB34CD56 0012AB34CD57 A0B1C2D3E4F5 A0B1C2D3E4F6"

lister_fail_extra() {
    echo "--- flooder:"
    cat "$WORK/flood.log" 2>/dev/null || true
}

# The simulators' log lines so far, for wait_units_answered.
log_marks() { echo "$(wc -l <"$WORK/sim1.log") $(wc -l <"$WORK/sim2.log")"; }

# Waits until every real unit has answered since the log marks $1 and $2.
wait_units_answered() {
    local from1=$(($1 + 1)) from2=$(($2 + 1)) addr answered replies
    for _ in $(seq 1 600); do
        replies=$(tail -n +"$from1" "$WORK/sim1.log"; tail -n +"$from2" "$WORK/sim2.log")
        answered=0
        for addr in 10.201.1.10 10.201.1.11 10.201.2.20 10.201.2.21; do
            grep -q "^\[.*\] reply from $addr to " <<<"$replies" && answered=$((answered + 1))
        done
        [ "$answered" = 4 ] && return 0
        sleep 0.05
    done
    return 1
}

# flood_start [FLOODER_ARGS...]: a million datagrams to the search side, in
# the background.
flood_start() {
    ip netns exec "$NS_U" "$FLOODER" 10.201.1.1 "$FLOOD_COUNT" "$@" >"$WORK/flood.log" 2>&1 &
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
        grep -qx "$mac" <<<"$listed" || printf '%s ' "$mac"
    done
}

# check_listed WHO MIN MAX: the MACs on standard input hold the real units
# and number MIN to MAX; sets LISTED to their number.
check_listed() {
    local macs missing
    macs=$(cat)
    LISTED=$(grep -c . <<<"$macs" || true)
    missing=$(missing_units <<<"$macs")
    [ -z "$missing" ] || fail "$1 did not list the real units $missing($LISTED rows)"
    [ "$LISTED" -ge "$2" ] && [ "$LISTED" -le "$3" ] || fail "$1 listed $LISTED rows, not $2 to $3"
}

# check_find_json MIN MAX: tarvo-find's rows, in $WORK/find.json.
check_find_json() {
    python3 -c 'import json, sys; [print(r["mac"]) for r in json.load(sys.stdin)]' \
        <"$WORK/find.json" >"$WORK/find.macs" || fail "tarvo-find's output is no JSON list of rows"
    check_listed tarvo-find "$1" "$2" <"$WORK/find.macs"
}

ONE_SOURCE=10.201.1.2
QUOTA_MESSAGE="tarvo-find: $ONE_SOURCE answered for more than $PER_SOURCE units; later ones from that address are not listed"

# --- one address, from before the search: tarvo-find -----------------------------
flood_start --from "$ONE_SOURCE"
sleep 0.3
flood_running || fail "the flood was over before the search began"
t0=$(now_ms)
find_status=0
ip netns exec "$NS_S" "$FIND" --json >"$WORK/find.json" 2>"$WORK/find.err" || find_status=$?
t_end=$(now_ms)
flood_was_running=no
flood_running && flood_was_running=yes
flood_end
[ "$find_status" = 0 ] || { cat "$WORK/find.err"; fail "tarvo-find ended with status $find_status"; }
echo "[ figure ] tarvo-find under a flood from one address: $((t_end - t0)) ms; the flood still ran at its end: $flood_was_running"
check_find_json 4 $((4 + PER_SOURCE))
echo "[ figure ] tarvo-find under a flood from one address: $LISTED rows"
grep -qxF "$QUOTA_MESSAGE" "$WORK/find.err" ||
    { cat "$WORK/find.err"; fail "tarvo-find did not name the flooding address"; }
! grep 'unit limit reached' "$WORK/find.err" || fail "one address used up the unit limit"

# --- many addresses, once the units have answered: tarvo-find --fast ---------------
marks=$(log_marks)
t0=$(now_ms)
# A fixed quiet time: the flood starts only once the units have answered, later
# than the answers' own quiet time would wait.
# Its peak memory (GNU time's maximum resident size) with the store full and
# the 65,536 rows written out.
ip netns exec "$NS_S" /usr/bin/time -f '%M' -o "$WORK/find.peak" \
    "$FIND" --fast --quiet 1500 --timeout 120 --json >"$WORK/find.json" 2>"$WORK/find.err" &
FIND_PID=$!
wait_units_answered $marks || fail "the units did not answer tarvo-find"
flood_start --from 10.201.1.100 --sources 128
t_flood=$(now_ms)
find_status=0
wait "$FIND_PID" || find_status=$?
t_end=$(now_ms)
flood_was_running=no
flood_running && flood_was_running=yes
flood_end
echo "[ figure ] tarvo-find --fast ended $((t_end - t_flood)) ms after a flood from 128 addresses began ($((t_end - t0)) ms in all); the flood still ran: $flood_was_running"
[ "$find_status" = 0 ] || { cat "$WORK/find.err"; fail "tarvo-find ended with status $find_status"; }
grep -q '^tarvo-find: unit limit reached' "$WORK/find.err" ||
    { cat "$WORK/find.err"; fail "no unit limit message on standard error"; }
# Units the full store refuses must not hold the quick search open: it ends
# on its quiet time long before a million datagrams have come.
[ "$flood_was_running" = yes ] || fail "tarvo-find --fast ran until the flood was over"
check_find_json "$MAX_UNITS" "$MAX_UNITS"
find_peak=$(tail -n1 "$WORK/find.peak")
echo "[ figure ] tarvo-find --json's peak memory with $MAX_UNITS units: $find_peak KiB"
[ "$find_peak" -le "$FIND_PEAK_LIMIT_KB" ] || fail "tarvo-find's peak memory $find_peak KiB, over 40 MB"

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

# wait_rows MAX: the rows the Find before wrote hold the real units and at
# most MAX others; sets LISTED to their number.
wait_rows() {
    for _ in $(seq 1 1500); do
        [ -f "$ROWS" ] && break
        sleep 0.02
    done
    [ -f "$ROWS" ] || fail "no rows were written after Find"
    check_listed tarvo-lister 4 "$1" < <(cut -f2 "$ROWS")
}

# check_dialog SEEN GONE: the dialog closed on its budget for two interfaces.
check_dialog() {
    DIALOG_MS=$(($2 - $1))
    [ "$DIALOG_MS" -ge 13000 ] || fail "the dialog closed after $DIALOG_MS ms, before its 14 s budget"
    [ "$DIALOG_MS" -le 30000 ] || fail "the dialog took $DIALOG_MS ms for a 14 s budget"
}

start_xvfb
# Without GL: under Xvfb, GTK would map the software GL driver (about 55 MB of
# shared library pages) into the program only to choose a visual.
start_lister GDK_GL=disable

# One address, from before Find.
rm -f "$ROWS"
flood_start --from "$ONE_SOURCE"
sleep 0.3
flood_running || fail "the flood was over before Find"
seen=$(press_find) || fail "the search dialog did not appear after File > Find"
gone=$(wait_dialog_gone) || fail "the search dialog did not close by itself"
check_dialog "$seen" "$gone"
wait_rows $((4 + PER_SOURCE))
echo "[ figure ] tarvo-lister under a flood from one address: dialog $DIALOG_MS ms, $LISTED rows"
flood_end

# Many addresses, once the units have answered (the second network's half-way
# through the search).
rm -f "$ROWS"
marks=$(log_marks)
seen=$(press_find) || fail "the search dialog did not appear after File > Find"
wait_units_answered $marks || fail "the units did not answer tarvo-lister"
flood_start --from 10.201.1.100 --sources 128
gone=$(wait_dialog_gone) || fail "the search dialog did not close by itself"
check_dialog "$seen" "$gone"
wait_rows "$MAX_UNITS"
echo "[ figure ] tarvo-lister under a flood from 128 addresses: dialog $DIALOG_MS ms, $LISTED rows"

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
