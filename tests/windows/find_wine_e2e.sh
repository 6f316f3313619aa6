#!/usr/bin/env bash
# tarvo-find.exe, the Windows build, under Wine in the search namespace of a
# two-network LAN: it must list exactly the units that the Linux tarvo-unitsim
# simulates on both networks, the same rows as the Linux tarvo-find. Its
# interface table comes from Windows' own table as Wine gives it, so equal rows
# show that both networks were found there. A port held by another program
# ends it with exit status 3, as on Linux.
#
# Usage: find_wine_e2e.sh TARVO-UNITSIM TARVO-FIND TARVO-FIND.EXE
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to the Linux tarvo-unitsim}
FIND=${2:?path to the Linux tarvo-find}
FIND_EXE=${3:?path to tarvo-find.exe}
. "$HERE/../e2e/netns.sh"
net_require_root
WINE=$(command -v wine64 || command -v wine || ls /usr/lib/wine/wine64 2>/dev/null || true)
WINESERVER=$(command -v wineserver || ls /usr/lib/wine/wineserver 2>/dev/null || echo true)
if [ -z "$WINE" ]; then
    echo "SKIP: Wine is not installed (scripts/deps.sh --test installs it)"
    exit $E2E_SKIP
fi

WORK=$(mktemp -d)
cleanup() {
    # Wine's server and its helpers live in the namespace with the prefix.
    WINEPREFIX="$WORK/wine" "$WINESERVER" -k 2>/dev/null || true
    net_down
    rm -rf "$WORK"
}
net_up wine
trap cleanup EXIT

for h in 10 11 12 13; do net_add_unit_addr 1 $h; done
for h in 20 21; do net_add_unit_addr 2 $h; done
cat >"$WORK/units" <<'LIST'
128,0012AB34CD56,0x0137,10.201.1.10
130,0012AB34CD57,0x0201,10.201.1.11
130,BADBADBAD001,0x0100,10.201.1.12,long17
129,BADBADBAD002,0x0100,10.201.1.13
128,0012AB34CD58,0x0136,10.201.2.20
130,A0B1C2D3E4F5,0x0A05,10.201.2.21
LIST
sim_start --units "$WORK/units" --jitter 20

# Everything of Wine's starts inside the namespace: its server makes the
# sockets, so a server started outside would search the machine's own network.
in_wine() {
    ip netns exec "$NS_S" env WINEPREFIX="$WORK/wine" WINEDEBUG=-all \
        WINEDLLOVERRIDES="mscoree,mshtml=" "$WINE" "$@"
}
t0=$(date +%s%N)
in_wine wineboot -i >/dev/null 2>&1 || true
t1=$(date +%s%N)
echo "[ figure ] Wine prefix made in $(( (t1 - t0) / 1000000 )) ms"

rows() {
    python3 -c '
import json, sys
rows = json.load(sys.stdin)
for r in sorted(rows, key=lambda r: r["mac"]):
    print(json.dumps(r, sort_keys=True))'
}

linux=$(ip netns exec "$NS_S" "$FIND" --json | rows)
t0=$(date +%s%N)
windows_raw=$(in_wine "$FIND_EXE" --json --stats - 2>"$WORK/stats" | tr -d '\r')
t1=$(date +%s%N)
windows=$(rows <<<"$windows_raw")
search_ms=$(tr -d '\r' <"$WORK/stats" | python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["total_ms"])')
echo "[ figure ] tarvo-find.exe under Wine, two networks: search $search_ms ms, $(( (t1 - t0) / 1000000 )) ms with Wine's start"

if [ "$windows" != "$linux" ]; then
    echo "FAIL: tarvo-find.exe lists other rows than tarvo-find"
    diff <(echo "$linux") <(echo "$windows") || true
    exit 1
fi
for mac in 0012AB34CD56 0012AB34CD57 0012AB34CD58 A0B1C2D3E4F5; do
    grep -q "\"$mac\"" <<<"$windows" || { echo "FAIL: $mac not listed"; echo "$windows"; exit 1; }
done
if grep -q BADBADBAD <<<"$windows"; then echo "FAIL: a bad reply was listed"; exit 1; fi
[ "$(wc -l <<<"$windows")" = 4 ] || { echo "FAIL: not four rows"; echo "$windows"; exit 1; }

# Another program holds UDP port 12104.
ip netns exec "$NS_S" python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 12104))
print("held", flush=True)
time.sleep(60)' >"$WORK/holder" &
HOLDER=$!
for _ in $(seq 1 100); do grep -q held "$WORK/holder" && break; sleep 0.05; done
set +e
in_wine "$FIND_EXE" --json >"$WORK/held.out" 2>"$WORK/held.err"
rc=$?
set -e
kill $HOLDER 2>/dev/null || true
[ $rc = 3 ] || { echo "FAIL: exit $rc with the port held, want 3"; cat "$WORK/held.err"; exit 1; }
tr -d '\r' <"$WORK/held.err" | grep -q "cannot bind UDP port 12104" || { echo "FAIL: no message"; cat "$WORK/held.err"; exit 1; }
echo PASS
