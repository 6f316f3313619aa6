#!/usr/bin/env bash
# tarvo-find's reach: units on a subnet behind a router, which no local
# broadcast reaches, asked with --target; the search narrowed with --interface;
# and --stream's lines as the units answer, in both searches.
#
#   search side "$NS_S"           units side "$NS_U"
#     s1 10.201.1.1/24  <-- veth -->  u1 (units .10 .11)
#     s2 10.201.2.1/24  <-- veth -->  u2 (unit .20)
#     s3 10.203.1.1/24  <-- veth -->  router "$NS_R" r1 10.203.1.2/24
#                                      router r2 10.204.0.1/24 <-- veth --> far "$NS_F" f1 10.204.0.2/24
#                                                                             (units .10 .11)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FIND=${2:?path to tarvo-find}
. "$HERE/netns.sh"
net_require_root
net_up reach

NS_R="tarvo-r-reach-$$"
NS_F="tarvo-f-reach-$$"
FAR_PID=
reach_down() {
    [ -n "$FAR_PID" ] && kill "$FAR_PID" 2>/dev/null
    net_down
    ip netns del "$NS_R" 2>/dev/null
    ip netns del "$NS_F" 2>/dev/null
    return 0
}
trap reach_down EXIT
ip netns add "$NS_R"
ip netns add "$NS_F"
ip -n "$NS_R" link set lo up
ip -n "$NS_F" link set lo up
ip link add s3 netns "$NS_S" type veth peer name r1 netns "$NS_R"
ip link add r2 netns "$NS_R" type veth peer name f1 netns "$NS_F"
ip -n "$NS_S" addr add 10.203.1.1/24 dev s3
ip -n "$NS_R" addr add 10.203.1.2/24 dev r1
ip -n "$NS_R" addr add 10.204.0.1/24 dev r2
ip -n "$NS_F" addr add 10.204.0.2/24 dev f1
for link in "$NS_S s3" "$NS_R r1" "$NS_R r2" "$NS_F f1"; do
    set -- $link
    ip -n "$1" link set "$2" up
done
ip -n "$NS_S" route add 10.204.0.0/24 via 10.203.1.2
ip -n "$NS_F" route add default via 10.204.0.1
ip netns exec "$NS_R" sysctl -qw net.ipv4.ip_forward=1
# Routers drop directed broadcasts unless told to pass them on: Linux (since
# 5.0) needs "all" and the interface they come in on.
ip netns exec "$NS_R" sysctl -qw net.ipv4.conf.all.bc_forwarding=1
ip netns exec "$NS_R" sysctl -qw net.ipv4.conf.r1.bc_forwarding=1
ip -n "$NS_F" addr add 10.204.0.10/32 dev f1
ip -n "$NS_F" addr add 10.204.0.11/32 dev f1

for h in 10 11; do net_add_unit_addr 1 $h; done
net_add_unit_addr 2 20
LOCAL_UNITS=$(mktemp)
cat >"$LOCAL_UNITS" <<'LIST'
128,0012AB34CD10,0x0137,10.201.1.10
130,0012AB34CD11,0x0201,10.201.1.11
130,0012AB34CD20,0x0201,10.201.2.20
LIST
sim_start --units "$LOCAL_UNITS" --jitter 20 --log -

FAR_OUT=$(mktemp)
ip netns exec "$NS_F" "$UNITSIM" --unit 130,00FA00000010,0x0201,10.204.0.10 \
    --unit 128,00FA00000011,0x0137,10.204.0.11 --jitter 20 >"$FAR_OUT" 2>&1 &
FAR_PID=$!
for _ in $(seq 1 200); do grep -q '^ready' "$FAR_OUT" && break; sleep 0.05; done
grep -q '^ready' "$FAR_OUT" || { echo "FAIL: far tarvo-unitsim did not start"; cat "$FAR_OUT"; exit 1; }

run_find() { ip netns exec "$NS_S" "$FIND" "$@"; }
# The MACs a --json output lists, sorted, on one line.
macs() { python3 -c 'import json,sys; print(" ".join(sorted(r["mac"] for r in json.load(sys.stdin))))'; }
L10=0012AB34CD10 L11=0012AB34CD11 L20=0012AB34CD20 F10=00FA00000010 F11=00FA00000011
# reach LABEL WANT_MACS WANT_ASKED ARGS...: one quick search lists WANT_MACS,
# and the local networks it asked are WANT_ASKED, told by the source address
# of the requests the local simulator logged (the search side's s1 or s2
# address). Each unit answers only the requests that reach it, as a real one
# does: so the rows tell which networks and addresses were asked.
reach() {
    local label=$1 want=$2 want_asked=$3
    shift 3
    local before got asked
    before=$(wc -l <"$SIM_OUT")
    got=$(run_find --json --fast "$@" | macs || true)
    asked=$(tail -n +$((before + 1)) "$SIM_OUT" | sed -n 's/.*request from \([0-9.]*\):.*/\1/p' |
        sort -u | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$want" ] || { echo "FAIL: $label: listed [$got], want [$want]"; exit 1; }
    [ "$asked" = "$want_asked" ] || { echo "FAIL: $label: asked [$asked], want [$want_asked]"; exit 1; }
    echo "ok: $label"
}
LOCAL="$L10 $L11 $L20"
# The routed subnet is out of every local broadcast's reach; a target reaches it.
reach "local interfaces" "$LOCAL" "10.201.1.1 10.201.2.1"
reach "--target subnet alone" "$F10 $F11" "" --target 10.204.0.0/24
reach "--target a unit's address" "$F10" "" --target 10.204.0.10
reach "--target beside s1" "$L10 $L11 $F10 $F11" "10.201.1.1" --target 10.204.0.0/24 --interface s1
reach "--interface s2" "$L20" "10.201.2.1" --interface s2
reach "--interface s2 s1" "$LOCAL" "10.201.1.1 10.201.2.1" --interface s2 --interface s1
# The routed network's rows carry the far addresses, the URLs made from them.
far=$(run_find --json --fast --target 10.204.0.0/24)
python3 - "$far" <<'PY'
import json, sys
rows = {r["mac"]: r for r in json.loads(sys.argv[1])}
assert rows["00FA00000010"]["ip"] == "10.204.0.10", rows
assert rows["00FA00000011"]["url"].startswith("http://10.204.0.11/"), rows
PY

# An unknown interface is a usage error that names the ones there are.
set +e
err=$(run_find --interface nope0 2>&1 >/dev/null); rc=$?
set -e
[ $rc = 2 ] || { echo "FAIL: exit $rc for an unknown interface, want 2"; exit 1; }
for name in nope0 s1 s2 s3; do
    grep -q "$name" <<<"$err" || { echo "FAIL: the usage error lacks $name: $err"; exit 1; }
done

# --stream: one object a line as each unit comes, the keys of --json, then the
# end line; each line is read the moment it is written (a pipe, not a file).
stream_check() {  # LABEL ARGS...
    local label=$1
    shift
    ip netns exec "$NS_S" python3 - "$label" "$FIND" "$@" <<'PY'
import json, subprocess, sys, time
label, cmd = sys.argv[1], sys.argv[2:]
t0 = time.monotonic()
p = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True, bufsize=1)
lines = []
for line in p.stdout:
    lines.append((time.monotonic() - t0, line))
p.wait()
total = time.monotonic() - t0
assert p.returncode == 0, (label, p.returncode)
assert lines, label
*units, (end_at, end_line) = lines
end = json.loads(end_line)
assert end == {"done": True, "units": len(units)}, (label, end_line)
macs = []
for at, line in units:
    obj = json.loads(line)
    assert list(obj) == ["model", "mac", "ip", "url", "firmware"], (label, line)
    macs.append(obj["mac"])
assert len(set(macs)) == len(macs), (label, macs)
want = {"0012AB34CD10", "0012AB34CD11", "0012AB34CD20", "00FA00000010", "00FA00000011"}
assert set(macs) == want, (label, macs)
first = units[0][0]
# Units come before the search ends, not all at its end.
assert first < total - 0.25, (label, first, total)
print(f"[ figure ] --stream {label}: first line after {first * 1000:.0f} ms, "
      f"search ended after {total * 1000:.0f} ms")
PY
}
stream_check "--fast" --stream --fast --target 10.204.0.0/24 --interface s1 --interface s2
stream_check "desktop search" --stream --target 10.204.0.0/24 --interface s1 --interface s2

# The figures' count of places asked: a repeated target is asked once, a /31
# (no broadcast address) asks both its addresses.
asked_count() {  # ARGS...: prints the "destinations" of --stats
    run_find --fast --stats "$STATS" "$@" >/dev/null 2>&1 || true
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["destinations"])' "$STATS"
}
STATS=$(mktemp)
trap 'rm -f "$STATS"; reach_down' EXIT
n=$(asked_count --target 10.204.0.0/24 --target 10.204.0.0/24 --target 10.204.0.7/24)
[ "$n" = 1 ] || { echo "FAIL: a repeated target was asked $n times"; exit 1; }
n=$(asked_count --target 10.204.0.10/31)
[ "$n" = 2 ] || { echo "FAIL: a /31 asked $n addresses, want 2"; exit 1; }
echo "ok: repeated targets and a /31"
for bad in 0.0.0.0 255.255.255.255 200.1.2.3/1; do
    set +e
    err=$(run_find --target "$bad" 2>&1 >/dev/null); rc=$?
    set -e
    [ $rc = 2 ] || { echo "FAIL: exit $rc for --target $bad, want 2"; exit 1; }
    grep -q "^tarvo-find: .*$bad" <<<"$err" || { echo "FAIL: --target $bad: $err"; exit 1; }
done
echo "ok: targets that reach nowhere or everywhere are refused"

# An address's alias label names that address alone; loopback is never asked.
# The alias is on a network of its own, where no unit is: asked alone, it
# lists nothing and asks nothing of s2's own network. A second address in
# s2's own network adds no place to ask: that broadcast address is asked once.
ip -n "$NS_S" addr add 10.201.5.5/24 dev s2 label s2:1
ip -n "$NS_S" addr add 10.201.2.6/24 dev s2
reach "--interface s2:1" "" "" --interface s2:1
n=$(asked_count --interface s2:1)
[ "$n" = 1 ] || { echo "FAIL: --interface s2:1 asked $n places, want 1"; exit 1; }
reach "--interface s2 with three addresses" "$L20" "10.201.2.1" --interface s2
n=$(asked_count --interface s2)
[ "$n" = 2 ] || { echo "FAIL: --interface s2 asked $n places, want 2: its network once, the alias's"; exit 1; }
ip -n "$NS_S" addr del 10.201.5.5/24 dev s2
ip -n "$NS_S" addr del 10.201.2.6/24 dev s2
set +e
err=$(run_find --interface lo 2>&1 >/dev/null); rc=$?
set -e
[ $rc = 2 ] || { echo "FAIL: exit $rc for --interface lo, want 2"; exit 1; }
grep -q '^tarvo-find: lo is the loopback interface, which is never searched' <<<"$err" ||
    { echo "FAIL: --interface lo: $err"; exit 1; }
echo "ok: alias labels and loopback"

echo PASS
