#!/usr/bin/env bash
# tarvo-find.exe, the Windows build, under Wine in the search namespace of a
# two-network LAN: it must list exactly the units that the Linux tarvo-unitsim
# simulates on both networks, the same rows as the Linux tarvo-find. Its
# interface table comes from Windows' own table as Wine gives it, so equal rows
# show that both networks were found there. The second network's adapter has
# a name outside ASCII ("イーサ2"): --interface takes it from the command line,
# and a console shows it right. A port held by another program ends it with
# exit status 3, as on Linux; so does a port that the system refuses (access
# denied), with words of its own. Its version block and manifest (UTF-8 code
# page, no rights asked) are checked too.
#
# Usage: find_wine_e2e.sh TARVO-UNITSIM TARVO-FIND TARVO-FIND.EXE
# win_probe.exe, which runs it in a console, is taken from beside it.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to the Linux tarvo-unitsim}
FIND=${2:?path to the Linux tarvo-find}
FIND_EXE=${3:?path to tarvo-find.exe}
WIN_PROBE=$(cd "$(dirname "$FIND_EXE")" && pwd)/win_probe.exe
. "$HERE/wine.sh"
lister_require_tools wrestool

net_up wine
trap wine_cleanup EXIT

# Adapter names outside ASCII, as Windows in Japanese names them
# ("イーサネット"; a Linux name holds at most 15 bytes).
NAME2=イーサ2
ip -n "$NS_S" link set s2 down
ip -n "$NS_S" link set s2 name "$NAME2"
ip -n "$NS_S" link set "$NAME2" up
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

# Wine keeps a console's screen (which the console check reads back) only on
# a display: a virtual one, outside the namespaces. A UTF-8 locale, so that
# Wine reads the adapter names as UTF-8.
start_xvfb
export LANG=C.UTF-8
wine_up

rows() {
    python3 -c '
import json, sys
text = sys.stdin.read()
rows = json.loads(text) if text.strip() else []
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

# Checks from here on do not stop the run: one run shows every fault.

# Its resources: a version block, and a manifest with UTF-8 as its code page.
version=$(wrestool -x --raw -t 16 "$FIND_EXE" 2>/dev/null | strings -el -n 3 | tr '\n' '|' || true)
for want in 'FileDescription|TARVO lister command-line finder|' 'FileVersion|1.0|' \
    'OriginalFilename|tarvo-find.exe|' 'ProductName|TARVO|' 'ProductVersion|1.0|'; do
    grep -qF "$want" <<<"$version" || fault "tarvo-find.exe's version block lacks '$want'"
done
manifest=$(wrestool -x --raw -t 24 "$FIND_EXE" 2>/dev/null | tr -s ' \n' ' ' || true)
for want in '>UTF-8</activeCodePage>' 'level="asInvoker"'; do
    grep -qF "$want" <<<"$manifest" || fault "tarvo-find.exe's manifest lacks $want"
done

# --interface with the adapter's own name: the same rows as the Linux
# tarvo-find asked the same way, the units of that network only (a simulated
# unit answers only the requests that reach its own network).
set +e
in_wine "$FIND_EXE" --json --interface "$NAME2" >"$WORK/named.out" 2>"$WORK/named.err"
rc=$?
set -e
named=$(tr -d '\r' <"$WORK/named.out" | rows)
linux_named=$(ip netns exec "$NS_S" "$FIND" --json --interface "$NAME2" | rows)
if [ "$rc" != 0 ] || [ "$named" != "$linux_named" ]; then
    fault "--interface $NAME2: exit $rc, rows [$named], not those of tarvo-find: $(tr -d '\r' <"$WORK/named.err")"
fi

# What a console shows when the names are listed: an interface that is not
# there is a usage error naming those there are.
windows_path() { echo "Z:${1//\//\\}"; }
status=$(in_wine "$WIN_PROBE" console-run "$(windows_path "$WORK/console.txt")" \
    "$(windows_path "$(cd "$(dirname "$FIND_EXE")" && pwd)/$(basename "$FIND_EXE")")" \
    --interface no-such-adapter 2>"$WORK/console.err" | tr -d '\r' || true)
shown=$(cat "$WORK/console.txt" 2>/dev/null || true)
echo "the console shows (exit ${status:-?}):"
echo "$shown"
[ "$status" = 2 ] || fault "--interface no-such-adapter in a console: exit '$status', not 2"
# A long line wraps at the console's width.
tr -d '\n' <<<"$shown" | grep -qF "the interfaces are: s1, $NAME2" ||
    fault "the console does not show the adapter name $NAME2"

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
tr -d '\r' <"$WORK/held.err" | grep -q "cannot bind UDP port 12104: another program is using it" || { echo "FAIL: no message"; cat "$WORK/held.err"; exit 1; }

# The system refuses the port: Windows answers "access denied" (WSAEACCES)
# for a port it reserves (Hyper-V and WSL reserve ranges) or a policy blocks.
# Here Linux refuses it: in this namespace only privileged programs may bind
# ports below 12105, and Wine (its server binds the sockets) runs without that
# privilege.
WINEPREFIX="$PREFIX" "$WINESERVER" -k 2>/dev/null || true
ip netns exec "$NS_S" sysctl -q -w net.ipv4.ip_unprivileged_port_start=12105
set +e
wine_env
ip netns exec "$NS_S" setpriv --inh-caps=-net_bind_service --bounding-set=-net_bind_service \
    env "${WINE_ENV[@]}" "$WINE" "$FIND_EXE" --json >"$WORK/denied.out" 2>"$WORK/denied.err"
rc=$?
set -e
WINEPREFIX="$PREFIX" "$WINESERVER" -k 2>/dev/null || true
denied=$(tr -d '\r' <"$WORK/denied.err")
echo "a refused port: exit $rc: $denied"
[ $rc = 3 ] || fault "exit $rc with the port refused, want 3"
grep -qF "cannot bind UDP port 12104: access denied: Windows reserves the port" <<<"$denied" ||
    fault "a refused port is not told as one: $denied"

wine_faults_end
echo PASS
