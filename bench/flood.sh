#!/usr/bin/env bash
# Flood run: a hostile host on the network sends COUNT datagrams (half valid
# replies with random MACs, half garbage of every length) to the searching
# machine while two real simulated units answer. Measures tarvo-find and the
# desktop program (on a virtual X display): rows listed, whether the real
# units are among them, peak memory and the length of the search. Prints one
# TSV line per run and appends it to OUT.
#
#   sudo bench/flood.sh [BUILD_DIR] [OUT.tsv] [LABEL] [PROGRAM:COUNT[:SENDERS]...]
#
# PROGRAM is tarvo-find or desktop; SENDERS is how many source addresses the
# flood comes from (default 1; more forge many senders, one batch from each in
# turn). The default runs are tarvo-find:300000, tarvo-find:1000000,
# desktop:1000000, tarvo-find:1000000:128 and desktop:1000000:128. FLOODER
# names the flood tool when BUILD_DIR's has no --from (an older build); it
# defaults to BUILD_DIR's.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
OUT=${2:-$ROOT/bench/results/flood.tsv}
LABEL=${3:-current}
shift 3 2>/dev/null || shift $#
RUNS=("$@")
[ ${#RUNS[@]} -gt 0 ] ||
    RUNS=(tarvo-find:300000 tarvo-find:1000000 desktop:1000000 tarvo-find:1000000:128
        desktop:1000000:128)

UNITSIM=$BUILD/bin/tarvo-unitsim
FIND=$BUILD/bin/tarvo-find
LISTER=$BUILD/bin/tarvo-lister
FLOODER=${FLOODER:-$BUILD/tests/e2e/flooder}
[ "$(id -u)" = 0 ] || { echo "flood.sh needs root (network namespaces)" >&2; exit 1; }
for b in "$UNITSIM" "$FIND" "$FLOODER"; do
    [ -x "$b" ] || { echo "missing $b" >&2; exit 1; }
done
mkdir -p "$(dirname "$OUT")"
[ -s "$OUT" ] || printf 'label\tprogram\tdatagrams\tflood_ms\trows\treal_listed\treal_units\tsearch_ms\tpeak_kb\tlimit_message\tstart_kb\tsenders\n' >"$OUT"

. "$ROOT/tests/e2e/netns.sh"
. "$ROOT/tests/e2e/lister.sh"
net_up flood
trap lister_cleanup EXIT
# One network: the second leaves the search side, so every real unit answers
# the first request, before the flood has filled anything.
ip -n "$NS_S" addr del 10.201.2.1/24 dev s2
net_add_unit_addr 1 10
net_add_unit_addr 1 11
# The flood's senders: 10.201.1.2 alone, or as many as asked from .100 on.
MAX_SENDERS=150
net_add_unit_range 1 100 $((100 + MAX_SENDERS - 1))
REAL_MACS="0012AB34CD56 0012AB34CD57"
sim_start --unit 128,0012AB34CD56,0x0137,10.201.1.10 --unit 130,0012AB34CD57,0x0201,10.201.1.11

# flood COUNT SENDERS: the flood from the units' side, in the background;
# sets FLOOD_PID.
flood() {
    local from=(--from 10.201.1.2)
    [ "$2" = 1 ] || from=(--from 10.201.1.100 --sources "$2")
    ip netns exec "$NS_U" "$FLOODER" 10.201.1.1 "$1" "${from[@]}" >"$WORK/flood.log" 2>&1 &
    FLOOD_PID=$!
}

# Waits for the flood to end; sets FLOOD_MS to how long it took the flooder.
flood_wait() {
    wait "$FLOOD_PID" || true
    FLOOD_MS=$(sed -n 's/.* in \([0-9]*\) ms$/\1/p' "$WORK/flood.log")
}

real_listed() {  # MACs on standard input, one a line
    local n=0 mac macs
    macs=$(cat)
    for mac in $REAL_MACS; do
        grep -qx "$mac" <<<"$macs" && n=$((n + 1))
    done
    echo "$n"
}

line() {
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$LABEL" "$@" | tee -a "$OUT"
}

# Which limit tarvo-find said it reached, from its standard error in $1.
limit_said() {
    if grep -q 'unit limit reached' "$1"; then
        echo units
    elif grep -q 'answered for more than' "$1"; then
        echo address
    elif grep -q 'reply limit reached' "$1"; then
        echo replies
    else
        echo no
    fi
}

run_find() {
    local count=$1 senders=$2 tfile="$WORK/time" json="$WORK/find.json" err="$WORK/find.err"
    ip netns exec "$NS_S" /usr/bin/time -f '%e %M' -o "$tfile" "$FIND" --json >"$json" 2>"$err" &
    local pid=$!
    sleep 0.3  # the real units answer the first request before the flood starts
    flood "$count" "$senders"
    wait "$pid" || true
    local wall peak rows real
    flood_wait
    read -r wall peak < <(tail -n 1 "$tfile")
    rows=$(python3 -c 'import json,sys; print(len(json.load(sys.stdin)))' <"$json")
    real=$(python3 -c 'import json,sys; [print(r["mac"]) for r in json.load(sys.stdin)]' <"$json" | real_listed)
    line tarvo-find "$count" "$FLOOD_MS" "$rows" "$real" 2 "$(python3 -c "print(round($wall*1000))")" \
        "$peak" "$(limit_said "$err")" NA "$senders"
}

run_desktop() {
    local count=$1 senders=$2
    [ -x "$LISTER" ] || { echo "missing $LISTER" >&2; exit 1; }
    lister_require_tools Xvfb xdotool
    [ -n "$XVFB_PID" ] || start_xvfb
    # Without GL: under Xvfb, GTK would map the software GL driver (about 55 MB
    # of shared library pages) into the program just to choose a visual.
    [ -n "$LISTER_PID" ] || start_lister GDK_GL=disable
    local start_kb
    start_kb=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$LISTER_PID/status")
    rm -f "$ROWS"
    local seen gone
    seen=$(press_find) || fail "the search dialog did not appear"
    flood "$count" "$senders"
    gone=$(wait_dialog_gone) || fail "the search dialog did not close by itself"
    for _ in $(seq 1 3000); do
        [ -f "$ROWS" ] && break
        sleep 0.02
    done
    [ -f "$ROWS" ] || fail "no rows were written after Find"
    local peak rows real
    # Read while the program still runs: the high-water mark of its whole life.
    peak=$(sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$LISTER_PID/status")
    rows=$(wc -l <"$ROWS")
    real=$(cut -f2 "$ROWS" | real_listed)
    # A new program for the next run, so each peak is its own.
    stop_pid "$LISTER_PID"
    LISTER_PID=
    flood_wait
    line desktop "$count" "$FLOOD_MS" "$rows" "$real" 2 "$((gone - seen))" "$peak" NA "$start_kb" \
        "$senders"
}

for run in "${RUNS[@]}"; do
    IFS=: read -r program count senders <<<"$run"
    senders=${senders:-1}
    [ "$senders" -ge 1 ] && [ "$senders" -le "$MAX_SENDERS" ] ||
        { echo "$run: 1 to $MAX_SENDERS senders" >&2; exit 2; }
    case "$program" in
        tarvo-find) run_find "$count" "$senders" ;;
        desktop) run_desktop "$count" "$senders" ;;
        *) echo "unknown run $run" >&2; exit 2 ;;
    esac
done
