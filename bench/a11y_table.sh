#!/usr/bin/env bash
# The desktop program's list at the unit limit, as a screen reader meets it.
# A flood from 64 addresses (half of it valid replies with new MACs, 1,024
# units kept from each address) fills the store with 65,536 units while the
# program searches, and is over before the search's budget is, so that the
# worker's stop waits for no datagram still coming; it runs on a virtual X
# display with GTK's accessibility bridge on and a reader connected that
# follows the events a screen reader follows (tests/support/atspi.sh). After
# the search: how long the list took to hold the rows after the dialog went,
# how long the reader's questions for the table's size and for the cells of
# its first 20 rows took (each a call through AT-SPI), and the program's
# memory: at start, once the rows are listed, and its peak. Prints one TSV
# line and appends it to OUT.
#
#   sudo bench/a11y_table.sh [BUILD_DIR] [OUT.tsv] [LABEL] [--no-reader]
#
# --no-reader leaves the reader out (the bridge still runs).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
OUT=${2:-$ROOT/bench/results/a11y.tsv}
LABEL=${3:-current}
READER=yes
[ "${4:-}" != --no-reader ] || READER=no

UNITSIM=$BUILD/bin/tarvo-unitsim
LISTER=$BUILD/bin/tarvo-lister
FLOODER=${FLOODER:-$BUILD/tests/e2e/flooder}
SENDERS=64
DATAGRAMS=${DATAGRAMS:-250000}
[ "$(id -u)" = 0 ] || { echo "a11y_table.sh needs root (network namespaces)" >&2; exit 1; }
for b in "$UNITSIM" "$LISTER" "$FLOODER"; do
    [ -x "$b" ] || { echo "missing $b" >&2; exit 1; }
done
mkdir -p "$(dirname "$OUT")"
[ -s "$OUT" ] || printf 'label\treader\trows\tdialog_ms\tlisted_ms\ttable_size_ms\tfirst_20_rows_ms\tstart_kb\tlisted_kb\tpeak_kb\n' >"$OUT"

. "$ROOT/tests/e2e/netns.sh"
. "$ROOT/tests/e2e/lister.sh"
. "$ROOT/tests/support/atspi.sh"
lister_require_tools Xvfb xdotool
atspi_available || { echo "at-spi2-core, dbus-daemon or python3-pyatspi is missing" >&2; exit 1; }
cleanup() {
    stop_pid "$LISTER_PID"
    LISTER_PID=
    atspi_stop
    lister_cleanup
}
net_up a11yb
trap cleanup EXIT
ip -n "$NS_S" addr del 10.201.2.1/24 dev s2
net_add_unit_addr 1 10
net_add_unit_range 1 100 $((100 + SENDERS - 1))
sim_start --unit 128,0012AB34CD56,0x0137,10.201.1.10

kb() { sed -n "s/^$1:[[:space:]]*\\([0-9]*\\) kB\$/\\1/p" "/proc/$LISTER_PID/status"; }

start_xvfb
atspi_start "$WORK/run"
[ "$READER" = no ] || atspi_listen
# Without GL: under Xvfb GTK would map the software GL driver only to choose a visual.
LISTER_AT_BRIDGE=1 start_lister GDK_GL=disable
start_kb=$(kb VmRSS)

rm -f "$ROWS"
seen=$(press_find) || fail "the search dialog did not appear"
ip netns exec "$NS_U" "$FLOODER" 10.201.1.1 "$DATAGRAMS" --from 10.201.1.100 \
    --sources "$SENDERS" >"$WORK/flood.log" 2>&1 &
FLOOD_PID=$!
gone=$(wait_dialog_gone) || fail "the search dialog did not close by itself"
! kill -0 "$FLOOD_PID" 2>/dev/null || echo "note: the flood still ran when the search ended" >&2
for _ in $(seq 1 6000); do
    [ -f "$ROWS" ] && break
    sleep 0.01
done
[ -f "$ROWS" ] || fail "no rows were written after Find"
listed=$(now_ms)
listed_kb=$(kb VmRSS)
rows=$(wc -l <"$ROWS")
wait "$FLOOD_PID" || true

atspi_tree table --pid "$LISTER_PID" --rows 20 --timeout 60 >"$WORK/table.json" ||
    fail "the table was not read: $(cat "$WORK/table.json")"
read -r table_rows size_ms rows_ms < <("$ATSPI_READER" -c '
import json, sys
t = json.load(sys.stdin)
assert len(t["cells"]) == min(20, t["rows"]) and all(all(c for c in row[:2]) for row in t["cells"])
print(t["rows"], round(t["size_s"] * 1000), round(t["rows_s"] * 1000))
' <"$WORK/table.json") || fail "the table's first rows are not all there: $(cat "$WORK/table.json")"
[ "$table_rows" = "$rows" ] || fail "the table has $table_rows rows, the list $rows"
peak_kb=$(kb VmHWM)

printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$LABEL" "$READER" "$rows" "$((gone - seen))" \
    "$((listed - gone))" "$size_ms" "$rows_ms" "$start_kb" "$listed_kb" "$peak_kb" | tee -a "$OUT"
