# Shared by the network tests: a small LAN of network namespaces.
#
#   search side "$NS_S"            units side "$NS_U"
#     s1 10.201.1.1/24  <-- veth -->  u1 10.201.1.2/24 (+ unit addresses)
#     s2 10.201.2.1/24  <-- veth -->  u2 10.201.2.2/24 (+ unit addresses)
#
# Source this file, call net_up, and net_down runs on exit. net_split_u2 gives
# the second network's units a namespace of their own, "$NS_U2".

E2E_SKIP=77

net_require_root() {
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: network tests need root (network namespaces)"
        exit $E2E_SKIP
    fi
    if ! command -v ip >/dev/null; then
        echo "SKIP: iproute2 is not installed"
        exit $E2E_SKIP
    fi
}

net_up() {
    local tag="${1:-t}"
    NS_S="tarvo-s-$tag-$$"
    NS_U="tarvo-u-$tag-$$"
    NET_TAG=$tag
    trap net_down EXIT
    ip netns add "$NS_S"
    ip netns add "$NS_U"
    ip -n "$NS_S" link set lo up
    ip -n "$NS_U" link set lo up
    local i
    for i in 1 2; do
        ip link add "s$i" netns "$NS_S" type veth peer name "u$i" netns "$NS_U"
        ip -n "$NS_S" addr add "10.201.$i.1/24" dev "s$i"
        ip -n "$NS_U" addr add "10.201.$i.2/24" dev "u$i"
        ip -n "$NS_S" link set "s$i" up
        ip -n "$NS_U" link set "u$i" up
    done
}

# Moves u2 into a third namespace, "$NS_U2", with its address: a simulator
# binds the units' port on every address of its namespace, so a second one,
# answering otherwise, needs a namespace of its own. Its unit addresses go on
# with ip -n "$NS_U2".
net_split_u2() {
    NS_U2="tarvo-v-$NET_TAG-$$"
    ip netns add "$NS_U2"
    ip -n "$NS_U2" link set lo up
    ip -n "$NS_U" link set u2 netns "$NS_U2"
    ip -n "$NS_U2" addr add 10.201.2.2/24 dev u2
    ip -n "$NS_U2" link set u2 up
}

# net_add_unit_addr SUBNET_INDEX HOST: an address for one simulated unit.
net_add_unit_addr() {
    ip -n "$NS_U" addr add "10.201.$1.$2/32" dev "u$1"
}

# Adds many addresses at once through ip's batch mode.
# net_add_unit_range SUBNET_INDEX FIRST LAST
net_add_unit_range() {
    local h
    for h in $(seq "$2" "$3"); do
        echo "addr add 10.201.$1.$h/32 dev u$1"
    done | ip -n "$NS_U" -batch -
}

net_down() {
    local pids
    for ns in "$NS_S" "$NS_U" "${NS_U2:-}"; do
        [ -n "$ns" ] || continue
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill $pids 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
    # The simulator's output is read up to the end, so it goes with the network.
    [ -z "${SIM_OUT:-}" ] || rm -f "$SIM_OUT"
    return 0
}

# sim_start ARGS...: starts tarvo-unitsim in the units' namespace (or in
# "$SIM_NS" when set) and waits for "ready".
sim_start() {
    SIM_OUT=$(mktemp)
    ip netns exec "${SIM_NS:-$NS_U}" "$UNITSIM" "$@" >"$SIM_OUT" 2>&1 &
    SIM_PID=$!
    local i
    for i in $(seq 1 200); do
        grep -q '^ready' "$SIM_OUT" && return 0
        kill -0 "$SIM_PID" 2>/dev/null || break
        sleep 0.05
    done
    echo "FAIL: tarvo-unitsim did not start:"
    cat "$SIM_OUT"
    exit 1
}

sim_stop() {
    [ -n "${SIM_PID:-}" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
    SIM_PID=
    return 0
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds;
# fails once SECONDS have gone by without.
wait_for() {
    local limit=$(($1 * 10))
    shift
    for _ in $(seq 1 "$limit"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
