#!/usr/bin/env bash
# Runs the micro benchmarks and keeps their JSON in bench/results/.
#   bench/micro.sh [BUILD_DIR]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
mkdir -p "$ROOT/bench/results"
"$BUILD/bin/micro_core" --benchmark_out="$ROOT/bench/results/micro_core.json" \
    --benchmark_out_format=json
if [ -x "$BUILD/bin/micro_list" ]; then
    GDK_BACKEND=x11 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$BUILD/bin/micro_list" --benchmark_out="$ROOT/bench/results/micro_list.json" \
        --benchmark_out_format=json
fi
