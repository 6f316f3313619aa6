#!/usr/bin/env bash
# The shipped alerting rules in a real Prometheus server: Debian's prometheus
# scrapes a real prometheus-node-exporter that reads the file of a real
# tarvo-find --watch, all in the test's namespace. A unit leaves: the server
# fires TarvoUnitGone for it. The watch stops and its file goes, as systemd
# removes the service's folder: the server fires TarvoWatchDown.
#
# The rules are the shipped file with its waits shortened (for: and the
# 300 s staleness), so that the test takes seconds; promtool test rules
# (tests/prometheus) checks them with their real times.
#
#   find_prometheus_e2e.sh UNITSIM FIND
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
UNITSIM=${1:?path to tarvo-unitsim}
FIND=${2:?path to tarvo-find}
. "$HERE/netns.sh"
net_require_root
for tool in prometheus prometheus-node-exporter python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/deps.sh --test installs it)"
        exit $E2E_SKIP
    fi
done
net_up prom
WORK=$(mktemp -d)
PIDS=()
prom_down() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    net_down
    rm -rf "$WORK"
}
trap prom_down EXIT
fail() {
    echo "FAIL: $*"
    for f in "$WORK"/*.err "$WORK"/alerts.json; do
        [ -f "$f" ] && { echo "--- $(basename "$f"):"; tail -n 20 "$f"; }
    done
    exit 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
in_ns() { ip netns exec "$NS_S" "$@"; }

net_add_unit_addr 1 10
net_add_unit_addr 1 11
A=130,0012AB34CD57,0x0201,10.201.1.11
B=128,0012AB34CD56,0x0137,10.201.1.10
sim_start --unit "$A" --unit "$B"

mkdir "$WORK/textfiles" "$WORK/data"
sed -e 's/for: [0-9]*m$/for: 2s/' -e '/^ *#/!s/\b300\b/8/g' \
    "$SRC/packaging/linux/prometheus/tarvo-find.rules.yml" >"$WORK/rules.yml"
grep -v '^ *#' "$WORK/rules.yml" | grep -Eq '\b300\b|for: [0-9]+m' && fail "a wait of the rules was not shortened"
cat >"$WORK/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $WORK/rules.yml
scrape_configs:
  - job_name: node
    static_configs:
      - targets: ['127.0.0.1:9101']
YAML
ip netns exec "$NS_S" prometheus-node-exporter --web.listen-address=127.0.0.1:9101 --collector.disable-defaults \
    --collector.textfile --collector.textfile.directory="$WORK/textfiles" >"$WORK/exporter.err" 2>&1 &
PIDS+=($!)
ip netns exec "$NS_S" prometheus --config.file="$WORK/prometheus.yml" --storage.tsdb.path="$WORK/data" \
    --web.listen-address=127.0.0.1:9091 >"$WORK/prometheus.err" 2>&1 &
PIDS+=($!)
# Started itself, not in a function's subshell, so that its PID is the program's.
ip netns exec "$NS_S" "$FIND" --watch 2 --gone-after 1 --metrics "$WORK/textfiles/tarvo.prom" \
    >"$WORK/events.txt" 2>"$WORK/watch.err" &
WATCH_PID=$!
PIDS+=($WATCH_PID)

# firing ALERTNAME [MAC]: whether the server fires that alert (for that unit);
# the alerts it has are kept in alerts.json.
firing() {
    in_ns python3 - "$1" "${2:-}" >"$WORK/alerts.json.new" <<'PY' || return 1
import json, sys, urllib.request
name, mac = sys.argv[1], sys.argv[2]
try:
    alerts = json.load(urllib.request.urlopen("http://127.0.0.1:9091/api/v1/alerts", timeout=5))
except OSError:
    sys.exit(1)
alerts = alerts["data"]["alerts"]
print(json.dumps(alerts, indent=1))
sys.exit(0 if any(a["labels"]["alertname"] == name and a["state"] == "firing" and
                  (not mac or a["labels"].get("mac") == mac) for a in alerts) else 1)
PY
}
alerts_file() { mv "$WORK/alerts.json.new" "$WORK/alerts.json" 2>/dev/null || true; }
up_series() {  # the server has the watch's series for both units
    in_ns python3 - <<'PY'
import json, sys, urllib.request
try:
    r = json.load(urllib.request.urlopen(
        "http://127.0.0.1:9091/api/v1/query?query=tarvo_unit_up%3D%3D1", timeout=5))
except OSError:
    sys.exit(1)
sys.exit(0 if len(r["data"]["result"]) == 2 else 1)
PY
}
t0=$(now_ms)
wait_for 60 up_series || fail "the server did not get both units from node_exporter"
echo "[ figure ] the server had both units after $(($(now_ms) - t0)) ms"
firing TarvoUnitGone && { alerts_file; fail "a unit alert with every unit there"; }

t0=$(now_ms)
sim_stop
sim_start --unit "$A"
wait_for 60 firing TarvoUnitGone 0012AB34CD56 || { alerts_file; fail "TarvoUnitGone did not fire"; }
alerts_file
echo "[ figure ] TarvoUnitGone firing for 0012AB34CD56 $(($(now_ms) - t0)) ms after it left"
firing TarvoUnitGone 0012AB34CD57 && fail "the unit that stayed alerts too"

# The service stops: systemd removes its folder, and the file with it.
t0=$(now_ms)
kill -TERM "$WATCH_PID"
wait "$WATCH_PID" || fail "the watch ended with $?"
rm -f "$WORK/textfiles/tarvo.prom"
wait_for 60 firing TarvoWatchDown || { alerts_file; fail "TarvoWatchDown did not fire"; }
alerts_file
echo "[ figure ] TarvoWatchDown firing $(($(now_ms) - t0)) ms after the watch stopped"
# The unit alert goes with the watch's series.
wait_for 20 eval '! firing TarvoUnitGone' || { alerts_file; fail "a unit still alerts with the watch down"; }
echo PASS
