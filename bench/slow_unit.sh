#!/usr/bin/env bash
# What the quick search can miss: one network of 10 units answering within
# 0..100 ms, and one slow unit on a second network answering 1 s after each
# request. The default search, the quick one and the quick one with a fixed
# 1.5 s quiet time each list what they heard. One TSV line per search to OUT.
#
#   sudo bench/slow_unit.sh [BUILD_DIR] [OUT.tsv] [LABEL]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
OUT=${2:-$ROOT/bench/results/slow.tsv}
LABEL=${3:-current}
UNITSIM=$BUILD/bin/tarvo-unitsim
FIND=$BUILD/bin/tarvo-find
SLOW_MAC=00510000000F
[ "$(id -u)" = 0 ] || { echo "slow_unit.sh needs root (network namespaces)" >&2; exit 1; }
mkdir -p "$(dirname "$OUT")"
[ -s "$OUT" ] || printf 'label\tprogram\tunits_present\tunits_listed\tslow_listed\ttotal_ms\n' >"$OUT"

NS_S="tarvo-slow-s-$$"
NS_A="tarvo-slow-a-$$"
NS_B="tarvo-slow-b-$$"
PIDS=()
cleanup() {
    local p
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
    for ns in "$NS_S" "$NS_A" "$NS_B"; do ip netns del "$ns" 2>/dev/null || true; done
}
trap cleanup EXIT
for ns in "$NS_S" "$NS_A" "$NS_B"; do
    ip netns add "$ns"
    ip -n "$ns" link set lo up
done
ip link add s1 netns "$NS_S" type veth peer name u1 netns "$NS_A"
ip link add s2 netns "$NS_S" type veth peer name u2 netns "$NS_B"
ip -n "$NS_S" addr add 10.205.1.1/24 dev s1
ip -n "$NS_S" addr add 10.205.2.1/24 dev s2
ip -n "$NS_A" addr add 10.205.1.2/24 dev u1
ip -n "$NS_B" addr add 10.205.2.2/24 dev u2
for h in $(seq 10 19); do ip -n "$NS_A" addr add "10.205.1.$h/32" dev u1; done
ip -n "$NS_B" addr add 10.205.2.10/32 dev u2
ip -n "$NS_S" link set s1 up
ip -n "$NS_S" link set s2 up
ip -n "$NS_A" link set u1 up
ip -n "$NS_B" link set u2 up

start_sim() {  # NS ARGS...
    local ns=$1 log
    shift
    log=$(mktemp)
    ip netns exec "$ns" "$UNITSIM" "$@" >"$log" 2>&1 &
    PIDS+=($!)
    for _ in $(seq 1 200); do grep -q '^ready' "$log" && return 0; sleep 0.05; done
    cat "$log"
    exit 1
}
start_sim "$NS_A" --generate 10 --subnet 10.205.1.0/24 --jitter 100
start_sim "$NS_B" --unit "130,$SLOW_MAC,0x0201,10.205.2.10" --delay 1000

measure() {  # PROGRAM ARGS...
    local program=$1
    shift
    local t0 t1 out listed slow
    t0=$(date +%s%N)
    out=$(ip netns exec "$NS_S" "$FIND" --json "$@" || true)
    t1=$(date +%s%N)
    listed=$(python3 -c 'import json,sys; print(len({r["mac"] for r in json.load(sys.stdin)}))' <<<"$out")
    slow=no
    grep -q "$SLOW_MAC" <<<"$out" && slow=yes
    printf '%s\t%s\t11\t%s\t%s\t%s\n' "$LABEL" "$program" "$listed" "$slow" \
        $(((t1 - t0) / 1000000)) | tee -a "$OUT"
}
measure tarvo-find
measure tarvo-find-fast --fast
measure tarvo-find-fast-1500 --fast --quiet 1500
