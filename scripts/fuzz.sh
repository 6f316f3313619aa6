#!/usr/bin/env bash
# Builds the libFuzzer targets of the core with clang (ASan+UBSan) and fuzzes each
# for a bounded time, starting from a scratch copy of its seed corpus so the
# repository is never written. Fails when a target crashes or breaks an
# invariant, and names the input that did it.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 15; build tree: FUZZ_BUILD_DIR or build-fuzz)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:-15}
DIR=${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
TARGETS=(reply record rows addr_table)

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$DIR" -G Ninja -DTARVO_FUZZ=ON -DTARVO_BUILD_GUI=OFF \
    -DTARVO_BUILD_BENCH=OFF -DTARVO_WERROR=ON >/dev/null
cmake --build "$DIR" --target "${TARGETS[@]/#/fuzz_}"

SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
# Crash inputs outlive the scratch folder so a failure can be replayed.
ARTIFACTS=$DIR/fuzz-artifacts
status=0
for t in "${TARGETS[@]}"; do
    mkdir -p "$SCRATCH/$t" "$ARTIFACTS/$t"
    cp "$ROOT/tests/fuzz/corpus/$t/"* "$SCRATCH/$t/"
    log=$ARTIFACTS/$t.log
    # -timeout catches a hang in one input; the total time bounds the run.
    if "$DIR/tests/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$ARTIFACTS/$t/" "$SCRATCH/$t" >"$log" 2>&1; then
        execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
        inputs=$(find "$SCRATCH/$t" -type f | wc -l)
        echo "fuzz_$t: ${execs:-?} executions in ${SECONDS_EACH} s, corpus grew to $inputs inputs"
    else
        echo "fuzz_$t: FAILED (log $log)"
        grep -E "invariant failed|ERROR: |SUMMARY: |runtime error" "$log" | head -20 || true
        grep -E "Test unit written to|artifact_prefix" "$log" || true
        status=1
    fi
done
exit $status
