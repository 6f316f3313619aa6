#!/usr/bin/env bash
# scripts/try-simulated.sh, the first look with simulated units, run as a
# newcomer would, with a stand-in for the desktop program that reports the
# network it was given and ends at once: the simulated units answer on it,
# and when the program ends the script leaves no namespace, process or
# temporary file behind.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FIND=${2:?path to tarvo-find}
. "$HERE/netns.sh"
net_require_root

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/build/bin" "$WORK/tmp"
ln -s "$(realpath "$UNITSIM")" "$WORK/build/bin/tarvo-unitsim"
# The stand-in lists the units with tarvo-find from where the program would run.
cat >"$WORK/build/bin/tarvo-lister" <<STANDIN
#!/bin/sh
"$(realpath "$FIND")" --csv --fast >"$WORK/rows.csv"
STANDIN
chmod 755 "$WORK/build/bin/tarvo-lister"

TMPDIR=$WORK/tmp DISPLAY=:none "$SRC/scripts/try-simulated.sh" "$WORK/build" >"$WORK/out.txt" 2>&1 ||
    { echo "FAIL: try-simulated.sh failed:"; cat "$WORK/out.txt"; exit 1; }

rows=$(tail -n +2 "$WORK/rows.csv" | cut -d, -f2 | sort | tr '\n' ' ')
[ "$rows" = "0012AB34CD56 0012AB34CD57 A0B1C2D3E4F5 A0B1C2D3E4F6 " ] ||
    { echo "FAIL: the program's side listed [$rows]"; cat "$WORK/out.txt"; exit 1; }
left=$(ls -A "$WORK/tmp")
[ -z "$left" ] || { echo "FAIL: left in TMPDIR: $left"; exit 1; }
# The script's own namespaces by name (it prints them), not those of other
# runs going on at the same time.
ns_s=$(grep -o 'tarvo-s-try-[0-9]*' "$WORK/out.txt" | head -n1)
[ -n "$ns_s" ] || { echo "FAIL: the script named no namespace"; cat "$WORK/out.txt"; exit 1; }
listed=$(ip netns list)
for ns in "$ns_s" "${ns_s/-s-/-u-}"; do
    if grep -q "^$ns\b" <<<"$listed"; then
        echo "FAIL: the namespace $ns was left behind"
        exit 1
    fi
done
echo PASS
