#!/usr/bin/env bash
# Every unit that answers is listed, however often the others answer and
# however few addresses they share.
#
# Repeats: 70 units on the first network answer each request 1,000 times (a
# switching loop that repeats the broadcast, or faulty units: 70,000 replies a
# request); one unit on the second network answers once. tarvo-find (default
# search and --fast) and the desktop program (when given) list all 71: the
# repeats of units already heard never take the place of a unit not yet heard.
#
# A large site: 10,000 units behind 200 addresses (50 each) are all listed by
# tarvo-find --fast; the share of units one address may bring is far above it.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FIND=${2:?path to tarvo-find}
LISTER=${3:-}
. "$HERE/netns.sh"
net_require_root
. "$HERE/lister.sh"
[ -z "$LISTER" ] || lister_require_tools Xvfb xdotool

net_up limits
trap lister_cleanup EXIT

# The "mac" of each object of the JSON array in file $1, one a line.
macs() { python3 -c 'import json,sys; [print(o["mac"]) for o in json.load(sys.stdin)]' <"$1"; }

# The second network's unit answers once: its own simulator, in a namespace
# of its own.
net_split_u2
ip -n "$NS_U2" addr add 10.201.2.20/32 dev u2
SIM_NS=$NS_U2 sim_start --unit 130,A0B1C2D3E4F5,0x0A05,10.201.2.20
rm -f "$SIM_OUT"
LONE_MAC=A0B1C2D3E4F5

REPEATING=(--generate 70 --subnet 10.201.1.0/24 --repeat 1000)
net_add_unit_range 1 10 79
"$UNITSIM" "${REPEATING[@]}" --print-units-json >"$WORK/repeating.json"
sim_start "${REPEATING[@]}"
WANT=$( (macs "$WORK/repeating.json"; echo "$LONE_MAC") | sort)
[ "$(wc -l <<<"$WANT")" = 71 ] || fail "the simulator does not play 70 units: $(cat "$WORK/repeating.json")"

# check_macs WHAT: the MACs on standard input, one a line, must be $WANT.
check_macs() {
    local got missing extra
    got=$(sort -u)
    missing=$(comm -23 <(echo "$WANT") <(echo "$got") | tr '\n' ' ')
    extra=$(comm -13 <(echo "$WANT") <(echo "$got") | tr '\n' ' ')
    [ -z "$missing$extra" ] ||
        fail "$1 listed $(grep -c . <<<"$got") rows for $(wc -l <<<"$WANT") units; missing: ${missing:-none}; not expected: ${extra:-none}"
}

# find_units LABEL ARGS...: tarvo-find --json ARGS in the search namespace; it
# must end with status 0, say nothing of a limit and list exactly $WANT.
find_units() {
    local label=$1 t0 status=0
    shift
    t0=$(now_ms)
    ip netns exec "$NS_S" "$FIND" --json --stats "$WORK/stats.json" "$@" \
        >"$WORK/find.json" 2>"$WORK/find.err" || status=$?
    echo "[ figure ] $label: $(($(now_ms) - t0)) ms, $(cat "$WORK/stats.json" 2>/dev/null)"
    [ "$status" = 0 ] || { cat "$WORK/find.err"; fail "$label ended with status $status"; }
    macs "$WORK/find.json" | check_macs "$label"
    ! grep -E 'limit reached|answered for more than' "$WORK/find.err" ||
        fail "$label said a limit was reached, with no flood on the network"
}

find_units "tarvo-find, 70 units answering 1,000 times"
# The simulator sends a unit's 1,000 replies one after the other, and a
# request's replies only after all of the request before: a unit is first
# heard after every repeat of the units before it (on a busy machine more
# than the quick search's own 0.2 s can pass between two new units), and one
# whose first replies were lost comes again only some 70,000 replies later.
# A fixed quiet time waits for the second round.
find_units "tarvo-find --fast, 70 units answering 1,000 times" --fast --quiet 5000

if [ -n "$LISTER" ]; then
    start_xvfb
    start_lister
    find_once
    echo "[ figure ] desktop search, 70 units answering 1,000 times: dialog $DIALOG_MS ms, $(wc -l <"$ROWS") rows"
    cut -f2 "$ROWS" | check_macs "tarvo-lister"
    stop_pid "$LISTER_PID"
    LISTER_PID=
fi

# --- a large site behind few addresses ---------------------------------------
# Replies within 100 ms of each request, as a site's units would send them.
sim_stop
SITE=(--generate 10000 --subnet 10.201.1.0/24 --addresses 200 --jitter 100)
net_add_unit_range 1 80 209
"$UNITSIM" "${SITE[@]}" --print-units-json >"$WORK/site.json"
sim_start "${SITE[@]}"
WANT=$( (macs "$WORK/site.json"; echo "$LONE_MAC") | sort)
[ "$(wc -l <<<"$WANT")" = 10001 ] || fail "the simulator does not play 10,000 units"
find_units "tarvo-find --fast, 10,000 units behind 200 addresses" --fast
echo "PASS"
