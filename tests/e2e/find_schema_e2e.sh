#!/usr/bin/env bash
# tarvo-find's --json and --stream output, from a real search on a two-network
# LAN, against the JSON Schemas in docs/ (python3-jsonschema). The units
# include the shapes the schemas allow: both models, a TARVO-G20A below
# firmware 1.37 with no page, and hex digits in MAC and version.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
DOCS=$(cd "$HERE/../../docs" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FIND=${2:?path to tarvo-find}
. "$HERE/netns.sh"
net_require_root
if ! python3 -c 'import jsonschema' 2>/dev/null; then
    echo "SKIP: python3-jsonschema is not installed (scripts/deps.sh --test installs it)"
    exit $E2E_SKIP
fi
net_up schema

net_add_unit_addr 1 10
net_add_unit_addr 1 11
net_add_unit_addr 2 20
sim_start --unit 128,0012AB34CD56,0x0137,10.201.1.10 \
    --unit 130,A0B1C2D3E4F5,0x0A05,10.201.1.11 \
    --unit 128,00000000BEEF,0x0136,10.201.2.20

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"; net_down' EXIT
ip netns exec "$NS_S" "$FIND" --fast --json >"$WORK/units.json"
ip netns exec "$NS_S" "$FIND" --fast --stream >"$WORK/units.jsonl"
python3 "$HERE/check_json_schema.py" "$DOCS" json "$WORK/units.json"
python3 "$HERE/check_json_schema.py" "$DOCS" stream "$WORK/units.jsonl"
# Both outputs list the three units, one with an empty URL.
python3 - "$WORK/units.json" "$WORK/units.jsonl" <<'PY'
import json, sys
units = json.load(open(sys.argv[1]))
lines = [json.loads(l) for l in open(sys.argv[2])]
assert len(units) == 3 and len(lines) == 4, (units, lines)
assert sorted(u["url"] == "" for u in units) == [False, False, True], units
assert lines[-1] == {"done": True, "units": 3}, lines
PY

# The check itself: output that breaks the shape is caught.
python3 - "$WORK/units.json" "$WORK/bad.json" <<'PY'
import json, sys
units = json.load(open(sys.argv[1]))
units[0]["mac"] = units[0]["mac"].lower()
units[1]["extra"] = 1
del units[2]["firmware"]
json.dump(units, open(sys.argv[2], "w"))
PY
if python3 "$HERE/check_json_schema.py" "$DOCS" json "$WORK/bad.json" >"$WORK/faults.txt"; then
    echo "FAIL: broken output passed the schema"
    exit 1
fi
[ "$(wc -l <"$WORK/faults.txt")" = 3 ] || { echo "FAIL: want 3 faults:"; cat "$WORK/faults.txt"; exit 1; }
echo PASS
