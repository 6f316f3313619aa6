#!/usr/bin/env bash
# tarvo-unitsim's units answer only the requests that reach them, as real
# units do: sent to the unit's own address, or on the unit's own link to its
# network's broadcast or to 255.255.255.255. Raw requests from the search
# side, each from a socket tied to one link, and the MACs that answer.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
. "$HERE/netns.sh"
net_require_root
net_up reach1

net_add_unit_addr 1 10
net_add_unit_addr 1 11
net_add_unit_addr 2 20
sim_start --unit 128,00000000000A,0x0137,10.201.1.10 \
    --unit 130,00000000000B,0x0201,10.201.1.11 \
    --unit 130,000000000014,0x0201,10.201.2.20

ip netns exec "$NS_S" python3 - <<'PY'
import socket, time

# (what, link, destination, MACs that answer)
cases = [
    ("a unit's own address", "s1", "10.201.1.10", {"00000000000A"}),
    ("its network's broadcast", "s1", "10.201.1.255", {"00000000000A", "00000000000B"}),
    ("the other network's broadcast", "s2", "10.201.2.255", {"000000000014"}),
    ("the limited broadcast on s1", "s1", "255.255.255.255", {"00000000000A", "00000000000B"}),
    ("the limited broadcast on s2", "s2", "255.255.255.255", {"000000000014"}),
    ("a broadcast of no unit's network", "s1", "10.201.255.255", set()),
]
# The request every search sends: "REPLY", revision 1.0, code 0 (every kind).
request = b"REPLY" + bytes([1, 0, 0, 1, 0]) + b"\xff" * 6
failed = False
for what, link, dest, want in cases:
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, link.encode())
    s.bind(("", 0))
    s.sendto(request, (dest, 12103))
    got = set()
    s.settimeout(0.1)
    end = time.monotonic() + 1.0
    while time.monotonic() < end:
        try:
            data, _ = s.recvfrom(64)
        except socket.timeout:
            continue
        got.add(data[10:16].hex().upper())
    s.close()
    mark = "ok" if got == want else "FAIL"
    failed |= got != want
    print(f"{mark}: {what} ({dest} on {link}): {sorted(got)}, want {sorted(want)}")
raise SystemExit(1 if failed else 0)
PY
echo PASS
