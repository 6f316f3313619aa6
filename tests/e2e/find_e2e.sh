#!/usr/bin/env bash
# tarvo-find on a two-network LAN of namespaces: the simulator serves units on
# both networks, bad datagrams among them; every output form lists exactly the
# expected rows, and the quick search lists the same ones.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FIND=${2:?path to tarvo-find}
. "$HERE/netns.sh"
net_require_root
net_up find

for h in 10 11 12 13 14 15; do net_add_unit_addr 1 $h; done
for h in 20 21 22; do net_add_unit_addr 2 $h; done

UNITS=$(mktemp)
cat >"$UNITS" <<'LIST'
# good units, both kinds, both networks
128,0012AB34CD56,0x0137,10.201.1.10
130,0012AB34CD57,0x0201,10.201.1.11
128,0012AB34CD58,0x0136,10.201.2.20
130,A0B1C2D3E4F5,0x0A05,10.201.2.21
# a second reply from a known MAC, another kind: the first record wins
128,0012AB34CD57,0x0999,10.201.1.12
# bad datagrams and kinds that are never listed
130,BADBADBAD001,0x0100,10.201.1.13,long17
130,BADBADBAD002,0x0100,10.201.1.14,lower-magic
128,BADBADBAD003,0x0100,10.201.1.15,short15
129,BADBADBAD004,0x0100,10.201.2.22
LIST
trap 'net_down; rm -f "$UNITS" "$UNITS.err"' EXIT
# No jitter: the units of one request answer in the list's order, so the
# second reply from 0012AB34CD57 always comes after the first.
sim_start --units "$UNITS"

run_find() { ip netns exec "$NS_S" "$FIND" "$@"; }

# JSON: the exact rows, in the order the replies came (the two networks are
# searched in turn, so each network's rows are contiguous; compare as a set).
t0=$(date +%s%N)
json=$(run_find --json)
t1=$(date +%s%N)
default_ms=$(( (t1 - t0) / 1000000 ))
expected=$(cat <<'ROWS'
{"firmware":"1.37","ip":"10.201.1.10","mac":"0012AB34CD56","model":"TARVO-G20A","url":"http://10.201.1.10/@@@/login?guid=ON"}
{"firmware":"2.01","ip":"10.201.1.11","mac":"0012AB34CD57","model":"TARVO-57L","url":"http://10.201.1.11/@@@/login?guid=ON"}
{"firmware":"1.36","ip":"10.201.2.20","mac":"0012AB34CD58","model":"TARVO-G20A","url":""}
{"firmware":"A.05","ip":"10.201.2.21","mac":"A0B1C2D3E4F5","model":"TARVO-57L","url":"http://10.201.2.21/@@@/login?guid=ON"}
ROWS
)
normalise() {
    # One row a line with sorted keys; the path token is checked apart.
    python3 -c '
import json, re, sys
rows = json.load(sys.stdin)
assert all(list(r) == ["model", "mac", "ip", "url", "firmware"] for r in rows), "key order"
for r in rows:
    if r["url"]:
        assert re.fullmatch(r"http://[0-9.]+/[a-z][0-9a-z][0-9][0-9a-z]{2}/login\?guid=ON", r["url"]), r["url"]
        r["url"] = re.sub(r"/[0-9a-z]{5}/", "/@@@/", r["url"])
    print(json.dumps(r, sort_keys=True, separators=(",", ":")))
' | sort
}
got=$(normalise <<<"$json")
if [ "$got" != "$(sort <<<"$expected")" ]; then
    echo "FAIL: --json rows differ"; diff <(sort <<<"$expected") <(echo "$got") || true; exit 1
fi
# The 10.201.1.x rows come before the 10.201.2.x rows: the networks are searched in turn.
order=$(python3 -c 'import json,sys; print(" ".join(r["ip"].split(".")[2] for r in json.load(sys.stdin)))' <<<"$json")
[ "$order" = "1 1 2 2" ] || { echo "FAIL: rows not in record order: $order"; exit 1; }

# CSV and the table carry the same rows.
csv=$(run_find --csv)
[ "$(head -1 <<<"$csv")" = "model,mac,ip,url,firmware" ] || { echo "FAIL: CSV header"; exit 1; }
[ "$(tail -n +2 <<<"$csv" | wc -l)" = 4 ] || { echo "FAIL: CSV rows"; echo "$csv"; exit 1; }
python3 - "$json" "$csv" <<'PY'
import csv, io, json, sys
rows = json.loads(sys.argv[1])
got = list(csv.DictReader(io.StringIO(sys.argv[2])))
assert sorted(map(lambda r: tuple(r.values()), rows)) == sorted(map(lambda r: tuple(r.values()), got)), (rows, got)
PY
table=$(run_find)
head -1 <<<"$table" | grep -Eq '^Model +MAC address +Local URL +Firmware Ver\.$' || { echo "FAIL: table headings"; echo "$table"; exit 1; }
for mac in 0012AB34CD56 0012AB34CD57 0012AB34CD58 A0B1C2D3E4F5; do
    grep -q "$mac" <<<"$table" || { echo "FAIL: table lacks $mac"; exit 1; }
done
if grep -q BADBADBAD <<<"$json$csv$table"; then echo "FAIL: a bad datagram was listed"; exit 1; fi

# The quick search lists the same rows, much sooner.
t0=$(date +%s%N)
fast=$(run_find --json --fast --quiet 500)
t1=$(date +%s%N)
[ "$(normalise <<<"$fast")" = "$got" ] || { echo "FAIL: --fast rows differ"; echo "$fast"; exit 1; }
echo "[ figure ] tarvo-find over two interfaces: $default_ms ms; --fast --quiet 500: $(( (t1 - t0) / 1000000 )) ms"

# A list that cannot be written is an error (status 4), and so is a figures
# file that cannot be written, found out before any search.
set +e
run_find --fast --quiet 300 >/dev/full 2>"$UNITS.err"; rc=$?
set -e
[ $rc = 4 ] || { echo "FAIL: exit $rc writing to /dev/full, want 4"; cat "$UNITS.err"; exit 1; }
grep -q '^tarvo-find: cannot write the list' "$UNITS.err" || { echo "FAIL: no message for /dev/full"; cat "$UNITS.err"; exit 1; }
set +e
t0=$(date +%s%N)
run_find --stats /nonexistent/folder/stats.json >/dev/null 2>"$UNITS.err"; rc=$?
t1=$(date +%s%N)
set -e
[ $rc = 4 ] || { echo "FAIL: exit $rc for an unwritable --stats file, want 4"; exit 1; }
[ $(( (t1 - t0) / 1000000 )) -lt 5000 ] || { echo "FAIL: searched before finding --stats unwritable"; exit 1; }
grep -q 'cannot write the figures to /nonexistent/folder/stats.json' "$UNITS.err" ||
    { echo "FAIL: no message for --stats"; cat "$UNITS.err"; exit 1; }

# Exit status 1 when nothing answers.
sim_stop
set +e
run_find --json >/dev/null 2>&1; rc=$?
set -e
[ $rc = 1 ] || { echo "FAIL: exit $rc with no unit, want 1"; exit 1; }

# The quick search with nobody answering waits out its cap, 1.5 s; a lone unit
# that takes 0.4 s or 0.9 s to answer is listed.
set +e
t0=$(date +%s%N)
run_find --fast >/dev/null 2>&1; rc=$?
t1=$(date +%s%N)
set -e
none_ms=$(( (t1 - t0) / 1000000 ))
echo "[ figure ] tarvo-find --fast with no unit: exit $rc after $none_ms ms"
[ $rc = 1 ] || { echo "FAIL: exit $rc with no unit, want 1"; exit 1; }
[ "$none_ms" -ge 1450 ] || { echo "FAIL: --fast gave up after $none_ms ms, before its 1.5 s"; exit 1; }
for delay in 400 900; do
    sim_start --unit 130,0012AB34CD57,0x0201,10.201.1.11 --delay "$delay"
    t0=$(date +%s%N)
    slow=$(run_find --fast --json) || { echo "FAIL: --fast missed a unit answering after $delay ms"; exit 1; }
    t1=$(date +%s%N)
    grep -q 0012AB34CD57 <<<"$slow" || { echo "FAIL: --fast did not list the slow unit"; exit 1; }
    echo "[ figure ] tarvo-find --fast with one unit answering after $delay ms: $(( (t1 - t0) / 1000000 )) ms"
    sim_stop
done

# A machine that reaches no IPv4 network at all (a namespace with loopback
# alone): every request fails, and tarvo-find says so.
NS_LONE="tarvo-lone-find-$$"
ip netns add "$NS_LONE"
ip -n "$NS_LONE" link set lo up
set +e
ip netns exec "$NS_LONE" "$FIND" --fast >/dev/null 2>"$UNITS.err"; rc=$?
set -e
ip netns del "$NS_LONE"
[ $rc = 1 ] || { echo "FAIL: exit $rc with no network, want 1"; cat "$UNITS.err"; exit 1; }
grep -q '^tarvo-find: no request could be sent (.*): no IPv4 network is reachable' "$UNITS.err" ||
    { echo "FAIL: no word of the failed sends"; cat "$UNITS.err"; exit 1; }
echo PASS
