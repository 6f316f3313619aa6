#!/usr/bin/env bash
# Bash completion of tarvo-find and tarvo-unitsim as bash-completion loads it:
# options from each program's own --help, the values of --fault and
# --generate-kind, and for --interface the names of the interfaces that carry
# an IPv4 address, in a namespace whose interfaces the test made.
#
#   completion_e2e.sh COMPLETION_DIR BIN_DIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
COMPLETIONS=$(cd "${1:?folder of the completion files}" && pwd)
BIN=$(cd "${2:?folder of the programs}" && pwd)
. "$HERE/netns.sh"
net_require_root
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
    echo "SKIP: bash-completion is not installed (scripts/deps.sh --test installs it)"
    exit $E2E_SKIP
fi
NS="tarvo-c-$$"
trap 'ip netns del "$NS" 2>/dev/null || true' EXIT
ip netns add "$NS"
ip -n "$NS" link set lo up
# veth pairs, whose far ends (bare0, bare1) carry no address.
for i in 0 1; do
    ip -n "$NS" link add "lan$i" type veth peer name "bare$i"
    ip -n "$NS" link set "lan$i" up
done
ip -n "$NS" addr add 10.9.0.1/24 dev lan0
ip -n "$NS" addr add 10.9.1.1/24 dev lan1
ip -n "$NS" addr add 10.9.1.2/24 dev lan1
# An alias: an address of its own label, which --interface takes too.
ip -n "$NS" addr add 10.9.1.3/24 dev lan1 label lan1:1

ip netns exec "$NS" env PATH="$BIN:$PATH" COMPLETIONS="$COMPLETIONS" bash --norc -c '
. /usr/share/bash-completion/bash_completion
. "$COMPLETIONS/tarvo-find"
. "$COMPLETIONS/tarvo-unitsim"
fail=0
# expect "WORDS..." "WANT": completing the last word of WORDS offers WANT.
expect() {
    local -a words
    read -ra words <<<"$1"
    [ "${1: -1}" = " " ] && words+=("")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$1
    COMP_POINT=${#1}
    COMPREPLY=()
    local fn
    fn=$(complete -p "${words[0]}" | sed -n "s/.*-F \([^ ]*\).*/\1/p")
    "$fn" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD-1]}"
    local got
    got=$(printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ $//")
    if [ "$got" = "$2" ]; then
        echo "ok: [$1] -> $got"
    else
        echo "FAIL: [$1] -> [$got], want [$2]"
        fail=1
    fi
}
expect "tarvo-find --in" "--interface"
expect "tarvo-find --s" "--stats --stream"
expect "tarvo-find --ver" "--version"
expect "tarvo-find --interface " "lan0 lan1 lan1:1"
expect "tarvo-find --interface l" "lan0 lan1 lan1:1"
expect "tarvo-find --json --interface lan1 --interface la" "lan0 lan1 lan1:1"
# Bash breaks words at the colon: what follows it is what is offered.
expect "tarvo-find --interface lan1:" "1"
expect "tarvo-find --wa" "--warning --watch"
expect "tarvo-find --watch " ""
expect "tarvo-find --target " ""
expect "tarvo-find --expect units.json -c " ""
expect "tarvo-find --expect units.json --mac " ""
expect "tarvo-unitsim --gen" "--generate --generate-kind"
expect "tarvo-unitsim --ver" "--version"
expect "tarvo-unitsim --fault s" "short15 silent"
expect "tarvo-unitsim --generate-kind " "128 129 130 131 mixed"
exit $fail
'
echo PASS
