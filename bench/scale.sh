#!/usr/bin/env bash
# Scale run: N simulated units on one network answer with a jitter of 0..100 ms;
# the desktop program's search (its 7 s budget for one interface) and tarvo-find
# each list what they heard. Prints one TSV line per run and writes them to OUT.
# Where tarvo-find has --stream, its quick search runs also with the fixed quiet
# time of 1.5 s it had before the quiet time followed the answers
# (tarvo-find-fast-1500), and streaming, timed to its first line.
#
#   sudo bench/scale.sh [BUILD_DIR] [OUT.tsv] [LABEL] [N...]
#
# Needs root (network namespaces). LABEL tags the lines (e.g. "before"/"after").
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
OUT=${2:-$ROOT/bench/results/scale.tsv}
LABEL=${3:-current}
shift 3 2>/dev/null || shift $#
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(0 10 100 1000 10000)
JITTER_MS=${JITTER_MS:-100}

UNITSIM=$BUILD/bin/tarvo-unitsim
DRIVER=$BUILD/bin/search_driver
FIND=$BUILD/bin/tarvo-find
[ "$(id -u)" = 0 ] || { echo "scale.sh needs root (network namespaces)" >&2; exit 1; }
for b in "$UNITSIM" "$DRIVER" "$FIND"; do
    [ -x "$b" ] || { echo "missing $b: build with -DTARVO_BUILD_BENCH=ON" >&2; exit 1; }
done
mkdir -p "$(dirname "$OUT")"
[ -s "$OUT" ] || printf 'label\tprogram\tunits_present\tunits_listed\tlast_new_ms\ttotal_ms\tcpu_ms\tpeak_kb\tfirst_line_ms\n' >"$OUT"

NS_S="tarvo-bench-s-$$"
NS_U="tarvo-bench-u-$$"
SIM_PID=
cleanup() {
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
    ip netns del "$NS_S" 2>/dev/null || true
    ip netns del "$NS_U" 2>/dev/null || true
}
trap cleanup EXIT
ip netns add "$NS_S"
ip netns add "$NS_U"
ip -n "$NS_S" link set lo up
ip -n "$NS_U" link set lo up
ip link add s1 netns "$NS_S" type veth peer name u1 netns "$NS_U"
ip -n "$NS_S" addr add 10.202.0.1/16 dev s1
ip -n "$NS_U" addr add 10.202.0.2/16 dev u1
ip -n "$NS_S" link set s1 up
ip -n "$NS_U" link set u1 up
ulimit -n "$(ulimit -Hn)"  # one reply socket per unit address

ADDRS_ADDED=0
add_addresses() {  # the first $1 hosts from .10 on, as the simulator hands them out
    local want=$1
    [ "$want" -le "$ADDRS_ADDED" ] && return 0
    python3 - "$ADDRS_ADDED" "$want" <<'PY' | ip -n "$NS_U" -batch -
import sys
lo, hi = int(sys.argv[1]), int(sys.argv[2])
for i in range(lo, hi):
    h = 10 + i
    print(f"addr add 10.202.{h >> 8}.{h & 255}/32 dev u1")
PY
    ADDRS_ADDED=$want
}

# run PROGRAM_LABEL N COMMAND...: one search in the search side's namespace.
measure() {
    local program=$1 n=$2
    shift 2
    local tfile out
    tfile=$(mktemp)
    out=$(ip netns exec "$NS_S" /usr/bin/time -f '%e %U %S %M' -o "$tfile" "$@" || true)
    read -r wall user sys peak < <(tail -n 1 "$tfile")  # after any "exited with" line
    rm -f "$tfile"
    local listed last total cpu
    if [ "$program" = desktop ]; then
        listed=$(sed -n 's/.*"units": \([0-9]*\).*/\1/p' <<<"$out")
        last=$(sed -n 's/.*"last_new_ms": \([0-9]*\).*/\1/p' <<<"$out")
    else
        listed=$(python3 -c 'import json,sys; print(len({r["mac"] for r in json.load(sys.stdin)}))' <<<"$out")
        last=$(sed -n 's/.*"last_new_ms": *\([0-9]*\).*/\1/p' "$STATS" 2>/dev/null || true)
        [ -n "$last" ] || last=NA
    fi
    total=$(python3 -c "print(round($wall*1000))")
    cpu=$(python3 -c "print(round(($user+$sys)*1000))")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\tNA\n' "$LABEL" "$program" "$n" "$listed" "$last" "$total" "$cpu" "$peak" | tee -a "$OUT"
}

# measure_stream N ARGS...: tarvo-find --stream read line by line as it writes
# them, timed from the start to its first unit and to its end.
measure_stream() {
    local n=$1
    shift
    local tfile line
    tfile=$(mktemp)
    line=$(ip netns exec "$NS_S" python3 - "$tfile" "$FIND" --stream "$@" <<'PY'
import json, subprocess, sys, time
tfile, cmd = sys.argv[1], sys.argv[2:]
t0 = time.monotonic()
p = subprocess.Popen(["/usr/bin/time", "-f", "%e %U %S %M", "-o", tfile] + cmd,
                     stdout=subprocess.PIPE, text=True)
first, macs = None, set()
for line in p.stdout:
    obj = json.loads(line)
    if "mac" in obj:
        first = first if first is not None else time.monotonic() - t0
        macs.add(obj["mac"])
p.wait()
total = time.monotonic() - t0
print(len(macs), "NA" if first is None else round(first * 1000), round(total * 1000))
PY
)
    read -r listed first total <<<"$line"
    read -r _ user sys peak < <(tail -n 1 "$tfile")
    rm -f "$tfile"
    local cpu
    cpu=$(python3 -c "print(round(($user+$sys)*1000))")
    printf '%s\t%s\t%s\t%s\tNA\t%s\t%s\t%s\t%s\n' "$LABEL" tarvo-find-stream "$n" "$listed" "$total" "$cpu" "$peak" "$first" | tee -a "$OUT"
}

FIND_HAS_FAST=0
"$FIND" --help 2>&1 | grep -q -- '--fast' && FIND_HAS_FAST=1
FIND_HAS_STREAM=0
"$FIND" --help 2>&1 | grep -q -- '--stream' && FIND_HAS_STREAM=1
FIND_HAS_STATS=0
"$FIND" --help 2>&1 | grep -q -- '--stats' && FIND_HAS_STATS=1
STATS=$(mktemp)

for n in "${SIZES[@]}"; do
    if [ "$n" = 0 ]; then  # nobody answering: what an idle search costs
        measure desktop 0 "$DRIVER"
        measure tarvo-find 0 "$FIND" --json
        continue
    fi
    add_addresses "$n"
    SIM_LOG=$(mktemp)
    ip netns exec "$NS_U" "$UNITSIM" --generate "$n" --subnet 10.202.0.0/16 \
        --jitter "$JITTER_MS" >"$SIM_LOG" 2>&1 &
    SIM_PID=$!
    for _ in $(seq 1 600); do grep -q '^ready' "$SIM_LOG" && break; sleep 0.05; done
    grep -q '^ready' "$SIM_LOG" || { cat "$SIM_LOG"; exit 1; }

    measure desktop "$n" "$DRIVER"
    stats=()
    [ $FIND_HAS_STATS = 1 ] && stats=(--stats "$STATS")
    : >"$STATS"
    measure tarvo-find "$n" "$FIND" --json "${stats[@]}"
    if [ $FIND_HAS_FAST = 1 ]; then
        : >"$STATS"
        measure tarvo-find-fast "$n" "$FIND" --json --fast "${stats[@]}"
    fi
    if [ $FIND_HAS_STREAM = 1 ]; then
        : >"$STATS"
        measure tarvo-find-fast-1500 "$n" "$FIND" --json --fast --quiet 1500 "${stats[@]}"
        measure_stream "$n" --fast
    fi
    kill "$SIM_PID"; wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=
    rm -f "$SIM_LOG"
done
