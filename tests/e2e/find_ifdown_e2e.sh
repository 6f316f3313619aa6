#!/usr/bin/env bash
# An interface that goes away while tarvo-find searches: sends through it fail,
# which costs that network its attempts and nothing more. The units found before
# stay listed, the other network is searched as usual, nothing is reported, and
# the search ends within its budget.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FIND=${2:?path to tarvo-find}
. "$HERE/netns.sh"
net_require_root
net_up ifdown

net_add_unit_addr 1 10
net_add_unit_addr 2 20
sim_start --unit 130,0012AB34CD57,0x0201,10.201.1.10 --unit 128,A0B1C2D3E4F6,0x0137,10.201.2.20

OUT=$(mktemp -d)
ip netns exec "$NS_S" "$FIND" --json --stats "$OUT/stats.json" >"$OUT/rows.json" 2>"$OUT/err.txt" &
FIND_PID=$!
# The first network's unit answers the first request; its link then goes away
# in the middle of the first interface's six seconds.
sleep 3
ip -n "$NS_S" link del s1
set +e
wait "$FIND_PID"
rc=$?
set -e

[ $rc = 0 ] || { echo "FAIL: exit $rc, want 0"; cat "$OUT/err.txt"; exit 1; }
[ ! -s "$OUT/err.txt" ] || { echo "FAIL: a failed send was reported:"; cat "$OUT/err.txt"; exit 1; }
macs=$(python3 -c 'import json,sys; print(" ".join(sorted(r["mac"] for r in json.load(sys.stdin))))' <"$OUT/rows.json")
[ "$macs" = "0012AB34CD57 A0B1C2D3E4F6" ] || { echo "FAIL: listed $macs"; cat "$OUT/rows.json"; exit 1; }
total=$(python3 -c 'import json,sys; print(json.load(sys.stdin)["total_ms"])' <"$OUT/stats.json")
echo "[ figure ] search with an interface removed after 3 s: $total ms"
# Two interfaces: a budget of 14 s; the worker ends before it.
[ "$total" -lt 14000 ] || { echo "FAIL: the search ran $total ms"; exit 1; }
rm -rf "$OUT"
echo PASS
