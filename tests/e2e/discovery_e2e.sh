#!/usr/bin/env bash
# A search through the real interface table on a two-network LAN finds
# exactly the simulated units, each at its own address, by directed broadcast.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
PROBE=${2:?path to search_probe}
. "$HERE/netns.sh"
net_require_root
net_up disc

net_add_unit_addr 1 10
net_add_unit_addr 1 11
net_add_unit_addr 1 12
net_add_unit_addr 2 20
net_add_unit_addr 2 21

sim_start --log - \
    --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
    --unit 130,0012AB34CD57,0x0201,10.201.1.11 \
    --unit 129,0012AB34CD58,0x0100,10.201.1.12 \
    --unit 130,A0B1C2D3E4F5,0x0A05,10.201.2.20 \
    --unit 128,A0B1C2D3E4F6,0x0136,10.201.2.21,long17

out=$(ip netns exec "$NS_S" "$PROBE")
sim_stop
echo "$out"

# Both networks were searched, through the system's own table.
grep -q '^interface 10.201.1.1/255.255.255.0$' <<<"$out"
grep -q '^interface 10.201.2.1/255.255.255.0$' <<<"$out"

# Each unit answers each of the (at least three) requests sent to its network,
# so compare the distinct records; kind 129 and the 17-byte reply give none.
got=$(grep '^record ' <<<"$out" | sort -u)
want=$(sort <<'LIST'
record 0 0012AB34CD56 10.201.1.10 0x0137
record 1 0012AB34CD57 10.201.1.11 0x0201
record 1 A0B1C2D3E4F5 10.201.2.20 0x0A05
LIST
)
if [ "$got" != "$want" ]; then
    echo "FAIL: records differ"
    diff <(echo "$want") <(echo "$got") || true
    exit 1
fi

# Every request went to a directed broadcast address, never to the limited one.
if grep -q '255\.255\.255\.255' "$SIM_OUT"; then
    echo "FAIL: a request went to the limited broadcast address"
    exit 1
fi
grep -Eq '10\.201\.1\.255|10\.201\.2\.255' "$SIM_OUT" || echo "note: the simulator's log names no destination"

# With nobody answering, two interfaces take about 12 seconds.
out=$(ip netns exec "$NS_S" "$PROBE")
grep -q '^record ' <<<"$out" && { echo "FAIL: records with no unit running"; exit 1; }
echo "[ figure ] search over two interfaces with no unit answering: $(sed -n 's/^elapsed_ms //p' <<<"$out") ms"
echo "PASS"
