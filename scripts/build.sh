#!/usr/bin/env bash
# Configures and builds one tree.
#
#   scripts/build.sh [DIR] [extra cmake args...]              everything: programs,
#       tests, benchmarks, manual pages (needs scripts/deps.sh --test)
#   scripts/build.sh --programs [DIR] [extra cmake args...]   the three programs
#       only (needs scripts/deps.sh)
#
# DIR defaults to build/. Each run says what it builds, so a folder made by one
# form is rebuilt right by the other.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PARTS=(-DTARVO_BUILD_TESTS=ON -DTARVO_BUILD_BENCH=ON -DTARVO_MAN_PAGES=ON)
if [ "${1:-}" = --programs ]; then
    shift
    PARTS=(-DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCH=OFF -DTARVO_MAN_PAGES=OFF)
fi
DIR=${1:-$ROOT/build}
shift || true
cmake -S "$ROOT" -B "$DIR" -G Ninja -DTARVO_WERROR=ON "${PARTS[@]}" "$@" >/dev/null
cmake --build "$DIR"
