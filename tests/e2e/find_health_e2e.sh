#!/usr/bin/env bash
# The watcher's own network down is not every unit gone: with the search
# side's links down, one search's metrics say tarvo_search_success 0, and a
# watch says so too, keeps its unit (no "gone" event, tarvo_unit_up still 1)
# however many rounds fail, and says 1 again once the links are back.
#
#   find_health_e2e.sh UNITSIM FIND
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FIND=${2:?path to tarvo-find}
. "$HERE/netns.sh"
net_require_root
net_up health
WORK=$(mktemp -d)
WATCH_PID=
health_down() {
    [ -z "$WATCH_PID" ] || { kill "$WATCH_PID" 2>/dev/null; wait "$WATCH_PID" 2>/dev/null || true; }
    net_down
    rm -rf "$WORK"
}
trap health_down EXIT
fail() {
    echo "FAIL: $*"
    for f in "$WORK"/*; do [ -f "$f" ] && { echo "--- $(basename "$f"):"; cat "$f"; }; done
    exit 1
}
links() { for i in 1 2; do ip -n "$NS_S" link set "s$i" "$1"; done; }
metric() { sed -n "s/^$1 //p" "$2"; }

net_add_unit_addr 1 10
sim_start --unit 130,0012AB34CD57,0x0201,10.201.1.10

# One search with the links down.
links down
rc=0
ip netns exec "$NS_S" "$FIND" --fast --metrics "$WORK/once.prom" 2>"$WORK/once.err" || rc=$?
echo "[ figure ] one search with the links down: exit $rc, tarvo_search_success $(metric tarvo_search_success "$WORK/once.prom")"
[ "$(metric tarvo_search_success "$WORK/once.prom")" = 0 ] || fail "one search: tarvo_search_success is not 0"
grep -q '^tarvo_last_success_timestamp_seconds' "$WORK/once.prom" && fail "a last success with none"
links up

# A watch whose links go down for several rounds.
ip netns exec "$NS_S" "$FIND" --watch 2 --gone-after 2 --stream --metrics "$WORK/watch.prom" \
    >"$WORK/events.jsonl" 2>"$WORK/watch.err" &
WATCH_PID=$!
up_is() { [ "$(metric 'tarvo_unit_up{mac="0012AB34CD57"}' "$WORK/watch.prom" 2>/dev/null)" = "$1" ]; }
success_is() { [ "$(metric tarvo_search_success "$WORK/watch.prom" 2>/dev/null)" = "$1" ]; }
wait_for 20 up_is 1 || fail "the unit did not appear"
success_is 1 || fail "the first round did not succeed"
links down
wait_for 20 success_is 0 || fail "tarvo_search_success did not become 0"
rounds=$(metric tarvo_search_rounds_total "$WORK/watch.prom")
# Three more failed rounds: more than --gone-after.
rounds_past() { [ "$(metric tarvo_search_rounds_total "$WORK/watch.prom")" -ge $((rounds + 3)) ]; }
wait_for 30 rounds_past || fail "the watch stopped searching"
success_is 0 || fail "a round with the links down succeeded"
up_is 1 || fail "the unit went while the watcher's links were down"
grep -q '"event":"gone"' "$WORK/events.jsonl" && fail "a gone event while the links were down"
failed=$(metric tarvo_requests_failed_total "$WORK/watch.prom")
[ "$failed" -gt 0 ] || fail "no failed request counted"
links up
wait_for 20 success_is 1 || fail "tarvo_search_success did not come back to 1"
up_is 1 || fail "the unit is not up after the links came back"
echo "[ figure ] the watch's metrics after the links came back:"
grep -v '^#' "$WORK/watch.prom" | sed 's/^/    /'
kill -TERM "$WATCH_PID"
wait "$WATCH_PID" || fail "the watch ended with $?"
WATCH_PID=
echo PASS
