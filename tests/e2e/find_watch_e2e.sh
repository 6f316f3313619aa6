#!/usr/bin/env bash
# tarvo-find for monitoring, on a two-network LAN of namespaces:
#
# - --expect: the monitoring plugin's four statuses against an inventory made
#   by --json (OK; WARNING for a new and a changed unit; CRITICAL naming the
#   missing one; UNKNOWN for an inventory that cannot be read and for a port
#   that another program holds);
# - --stream | head -1: a reader that has gone is a write error, status 4;
# - --watch --stream --metrics: units come, one changes its firmware, all
#   leave; the events (checked against docs/tarvo-find-watch.schema.json), the
#   metrics file checked by promtool and read back through a real
#   prometheus-node-exporter on the namespace's loopback, and SIGTERM ending
#   it with status 0; the table form ended by SIGINT;
# - the shipped systemd service: systemd-analyze verify, and its address
#   families (RestrictAddressFamilies=) let tarvo-find find its interfaces.
#
#   find_watch_e2e.sh UNITSIM FIND
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FIND=${2:?path to tarvo-find}
SERVICE=$SRC/packaging/linux/systemd/tarvo-find-watch.service
. "$HERE/netns.sh"
net_require_root
for tool in promtool prometheus-node-exporter systemd-analyze python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/deps.sh --test installs it)"
        exit $E2E_SKIP
    fi
done
if ! python3 -c 'import jsonschema' 2>/dev/null; then
    echo "SKIP: python3-jsonschema is not installed (scripts/deps.sh --test installs it)"
    exit $E2E_SKIP
fi
net_up watch
WORK=$(mktemp -d)
WATCH_PID=
EXPORTER_PID=
watch_down() {
    for pid in "$WATCH_PID" "$EXPORTER_PID"; do
        [ -z "$pid" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
    done
    net_down
    rm -rf "$WORK"
}
trap watch_down EXIT
fail() {
    echo "FAIL: $*"
    for f in "$WORK"/*.err "$WORK"/events.*; do
        [ -f "$f" ] && { echo "--- $(basename "$f"):"; cat "$f"; }
    done
    exit 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
run_find() { ip netns exec "$NS_S" "$FIND" "$@"; }

for h in 10 11 12; do net_add_unit_addr 1 $h; done
net_add_unit_addr 2 20
A=130,0012AB34CD57,0x0201,10.201.1.11
B=128,0012AB34CD56,0x0137,10.201.1.10
B2=128,0012AB34CD56,0x0138,10.201.1.10
C=128,A0B1C2D3E4F6,0x0136,10.201.2.20
D=130,0012AB34CD59,0x0100,10.201.1.12
units() {  # restarts the simulator with these units
    sim_stop
    local args=()
    for u in "$@"; do args+=(--unit "$u"); done
    sim_start "${args[@]}"
}

# --- --expect ------------------------------------------------------------------
units "$A" "$B" "$C"
run_find --fast --json >"$WORK/inventory.json"
# expect WANT_STATUS [LINE_PATTERN]: one check; its output is kept in expect.out.
expect() {
    local rc=0
    run_find --fast --expect "${INVENTORY:-$WORK/inventory.json}" >"$WORK/expect.out" \
        2>"$WORK/expect.err" || rc=$?
    echo "[ figure ] --expect, exit $rc:"
    sed 's/^/    /' "$WORK/expect.out"
    [ "$rc" = "$1" ] || fail "--expect ended with $rc, not $1"
    [ -z "${2:-}" ] || head -n1 "$WORK/expect.out" | grep -Eq "$2" || fail "status line: want /$2/"
}
expect 0 '^TARVO OK - 3 of 3 expected units answered \| expected=3;;;0 found=3;;;0 missing=0;;0;0 new=0;;;0 changed=0;;;0 time=[0-9.]+s;;;0$'
units "$A" "$B2" "$C" "$D"
expect 1 '^TARVO WARNING - 3 of 3 expected units answered; 1 new; 1 changed \| .* new=1;;;0 changed=1;;;0 time='
grep -qx 'changed: 0012AB34CD56 firmware 1.37 -> 1.38' "$WORK/expect.out" || fail "no changed line"
grep -qx 'new: 0012AB34CD59 TARVO-57L 10.201.1.12 1.00' "$WORK/expect.out" || fail "no new line"
units "$A" "$B"
expect 2 '^TARVO CRITICAL - 2 of 3 expected units answered; missing A0B1C2D3E4F6 \| .* missing=1;;0;0 '
grep -qx 'missing: A0B1C2D3E4F6 TARVO-G20A 10.201.2.20 1.36' "$WORK/expect.out" || fail "no missing line"
echo '[{"mac": "0012AB34CD57"}, {"mac": "0012AB34CD57"}]' >"$WORK/twice.json"
INVENTORY=$WORK/twice.json expect 3 '^TARVO UNKNOWN - the inventory .* cannot be used: it lists 0012AB34CD57 twice$'

# --- a reader that has gone ---------------------------------------------------
# head ends after the first line; a write after that fails, as on a full disk.
t0=$(now_ms)
set +e
run_find --fast --stream 2>"$WORK/head.err" | head -n1 >"$WORK/head.out"
status=${PIPESTATUS[0]}
set -e
echo "[ figure ] tarvo-find --fast --stream | head -1: exit $status after $(($(now_ms) - t0)) ms"
[ "$status" = 4 ] || fail "tarvo-find --stream | head -1 ended with $status, not 4"
grep -q '^tarvo-find: cannot write the list: Broken pipe$' "$WORK/head.err" || fail "no word of the pipe"
[ "$(wc -l <"$WORK/head.out")" = 1 ] || fail "head did not get its line"

# --- --watch --stream --metrics, read by node_exporter ----------------------------
# As docs/monitoring.md sets it up: node_exporter reads its own folder, where
# a link leads to the file the watch writes in a folder of its own.
PROM=$WORK/prom
TEXTFILES=$WORK/textfiles
mkdir "$PROM" "$TEXTFILES"
ln -s "$PROM/tarvo.prom" "$TEXTFILES/tarvo.prom"
ip netns exec "$NS_S" prometheus-node-exporter --web.listen-address=127.0.0.1:9100 \
    --collector.disable-defaults --collector.textfile --collector.textfile.directory="$TEXTFILES" \
    >"$WORK/exporter.err" 2>&1 &
EXPORTER_PID=$!
scrape() {  # the tarvo_ lines node_exporter serves, and whether it could read them
    ip netns exec "$NS_S" python3 -c '
import sys, urllib.request
text = urllib.request.urlopen("http://127.0.0.1:9100/metrics", timeout=5).read().decode()
sys.stdout.write("".join(l + "\n" for l in text.splitlines()
                         if l.startswith(("tarvo_", "node_textfile_scrape_error"))))'
}
wait_for 10 scrape >/dev/null || fail "node_exporter did not answer"

units "$A" "$B" "$C"
# Started itself, not in a function's subshell, so that its PID is the program's.
ip netns exec "$NS_S" "$FIND" --watch 2 --stream --gone-after 2 --metrics "$PROM/tarvo.prom" \
    >"$WORK/events.jsonl" 2>"$WORK/watch.err" &
WATCH_PID=$!
# has_events KIND N: N events of KIND so far.
has_events() { [ "$(grep -c "\"event\":\"$1\"" "$WORK/events.jsonl")" = "$2" ]; }
wait_for 20 has_events appeared 3 || fail "the three units did not appear"
# The watch holds the port: a check made meanwhile waits for it, and then
# cannot search.
run_find --fast --expect "$WORK/inventory.json" >"$WORK/expect.out" 2>&1 && rc=0 || rc=$?
echo "[ figure ] --expect while the watch holds the port, exit $rc: $(head -n1 "$WORK/expect.out")"
[ "$rc" = 3 ] || fail "--expect with the port held ended with $rc, not 3"
grep -q '^TARVO UNKNOWN - cannot bind UDP port 12104: another program is using it (waited 10 s)$' "$WORK/expect.out" ||
    fail "UNKNOWN does not name the port"

wait_for 10 grep -q '^tarvo_units 3$' "$PROM/tarvo.prom" || fail "the metrics do not count 3 units"
# The alerting rules docs/monitoring.md gives are the shipped ones (their
# behaviour is tested by promtool test rules, tests/prometheus).
sed -n '/^```yaml$/,/^```$/p' "$SRC/docs/monitoring.md" | sed '1d;$d' >"$WORK/rules.yml"
diff -u "$SRC/packaging/linux/prometheus/tarvo-find.rules.yml" "$WORK/rules.yml" ||
    fail "docs/monitoring.md's rules are not the shipped file"
promtool check rules "$WORK/rules.yml" >"$WORK/rules.out" 2>&1 || { cat "$WORK/rules.out"; fail "the rules"; }
echo "[ figure ] promtool check metrics:"
promtool check metrics <"$PROM/tarvo.prom" >"$WORK/promtool.out" 2>&1 || { cat "$WORK/promtool.out"; fail "promtool"; }
sed 's/^/    /' "$WORK/promtool.out"
[ ! -s "$WORK/promtool.out" ] || fail "promtool has remarks"
scrape >"$WORK/scrape.txt"
echo "[ figure ] node_exporter's tarvo_ lines with three units:"
sed 's/^/    /' "$WORK/scrape.txt"
for mac in 0012AB34CD57 0012AB34CD56 A0B1C2D3E4F6; do
    grep -q "^tarvo_unit_info{firmware=\"[0-9A-F.]*\",ip=\"[0-9.]*\",mac=\"$mac\",model=\"TARVO-" \
        "$WORK/scrape.txt" || fail "node_exporter does not serve $mac"
    grep -q "^tarvo_unit_up{mac=\"$mac\"} 1$" "$WORK/scrape.txt" || fail "node_exporter: $mac is not up"
done
grep -q '^tarvo_units 3$' "$WORK/scrape.txt" || fail "node_exporter: tarvo_units is not 3"
grep -q '^node_textfile_scrape_error 0$' "$WORK/scrape.txt" || fail "node_exporter could not read the file"

units "$A" "$B2" "$C"
wait_for 20 has_events changed 1 || fail "the firmware change was not seen"
wait_for 10 grep -q 'mac="0012AB34CD56",model="TARVO-G20A",ip="10.201.1.10",firmware="1.38"} 1' \
    "$PROM/tarvo.prom" || fail "the metrics do not have the new firmware"
grep -q 'firmware="1.37"' "$PROM/tarvo.prom" && fail "the old firmware's series is still there"

sim_stop
wait_for 30 has_events gone 3 || fail "the units did not go"
wait_for 10 grep -q '^tarvo_units 0$' "$PROM/tarvo.prom" || fail "the metrics still count units"
scrape >"$WORK/scrape.txt"
grep -q '^tarvo_unit_info' "$WORK/scrape.txt" && fail "node_exporter still serves a gone unit's values"
[ "$(grep -c '^tarvo_unit_up{mac="[0-9A-F]*"} 0$' "$WORK/scrape.txt")" = 3 ] ||
    fail "node_exporter does not serve the three gone units at 0"
grep -q '^tarvo_units 0$' "$WORK/scrape.txt" || fail "node_exporter: tarvo_units is not 0"
[ "$(ls -A "$PROM")" = tarvo.prom ] || fail "more than the metrics file in its folder: $(ls -A "$PROM")"

t0=$(now_ms)
kill -TERM "$WATCH_PID"
status=0
wait "$WATCH_PID" || status=$?
WATCH_PID=
echo "[ figure ] SIGTERM ended the watch with exit $status after $(($(now_ms) - t0)) ms"
[ "$status" = 0 ] || fail "the watch ended with $status after SIGTERM, not 0"
echo "[ figure ] the watch's events:"
sed 's/^/    /' "$WORK/events.jsonl"
[ "$(wc -l <"$WORK/events.jsonl")" = 7 ] || fail "want 7 events: 3 appeared, 1 changed, 3 gone"
python3 "$HERE/check_json_schema.py" "$SRC/docs" watch "$WORK/events.jsonl" || fail "events off their schema"
python3 - "$WORK/events.jsonl" <<'PY' || fail "the changed event"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
changed = [l for l in lines if l["event"] == "changed"][0]
assert changed["mac"] == "0012AB34CD56" and changed["firmware"] == "1.38", changed
assert changed["before"]["firmware"] == "1.37" and changed["before"]["mac"] == "0012AB34CD56", changed
assert [l["event"] for l in lines] == ["appeared"] * 3 + ["changed"] + ["gone"] * 3, lines
PY
[ ! -s "$WORK/watch.err" ] || fail "the watch wrote to standard error"

# The table form, and Ctrl+C.
units "$C"
ip netns exec "$NS_S" "$FIND" --watch 2 >"$WORK/events.txt" 2>"$WORK/watch.err" &
WATCH_PID=$!
wait_for 20 grep -q . "$WORK/events.txt" || fail "no event in the table form"
kill -INT "$WATCH_PID"
status=0
wait "$WATCH_PID" || status=$?
WATCH_PID=
echo "[ figure ] the table form's events, then SIGINT: exit $status"
sed 's/^/    /' "$WORK/events.txt"
[ "$status" = 0 ] || fail "the watch ended with $status after SIGINT, not 0"
[ "$(cat "$WORK/events.txt")" = "+ TARVO-G20A A0B1C2D3E4F6 10.201.2.20 - 1.36" ] || fail "table form"

# --- the systemd service -------------------------------------------------------
# Checked in a root of its own that holds the program where the unit runs it
# and the system's units it depends on.
ROOT=$WORK/root
mkdir -p "$ROOT/usr/bin" "$ROOT/etc/systemd/system" "$ROOT/lib/systemd"
cp "$FIND" "$ROOT/usr/bin/tarvo-find"
cp "$SERVICE" "$ROOT/etc/systemd/system/"
cp -r /lib/systemd/system "$ROOT/lib/systemd/"
# The manual page it names is the package's, not installed here.
(cd "$ROOT" && systemd-analyze verify --man=no --root="$ROOT" tarvo-find-watch.service) >"$WORK/verify.out" 2>&1 ||
    { cat "$WORK/verify.out"; fail "systemd-analyze verify"; }
[ ! -s "$WORK/verify.out" ] || { cat "$WORK/verify.out"; fail "systemd-analyze verify has remarks"; }
echo "[ figure ] systemd-analyze verify: no remarks"
# Its address families: tarvo-find still sees its interfaces (over netlink).
# Without netlink it would see none.
units "$A"
restricted() {
    ip netns exec "$NS_S" python3 "$HERE/restrict_families.py" "$1" -- \
        "$FIND" --fast --json --interface s1 >"$WORK/restricted.out" 2>"$WORK/restricted.err"
}
rc=0
restricted "$SERVICE" || rc=$?
[ "$rc" = 77 ] && { echo "PASS (the address families were not tried: not x86-64)"; exit 0; }
[ "$rc" = 0 ] && grep -q 0012AB34CD57 "$WORK/restricted.out" ||
    fail "with the service's address families tarvo-find ended with $rc"
sed 's/ AF_NETLINK//' "$SERVICE" >"$WORK/no-netlink.service"
rc=0
restricted "$WORK/no-netlink.service" || rc=$?
echo "[ figure ] with AF_INET only (no netlink): exit $rc: $(head -n1 "$WORK/restricted.err")"
[ "$rc" = 2 ] || fail "without netlink tarvo-find still found its interfaces (exit $rc)"
echo PASS
