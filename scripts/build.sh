#!/usr/bin/env bash
# Configures and builds one tree.
#
#   scripts/build.sh [DIR] [extra cmake args...]              everything: programs,
#       tests, benchmarks, manual pages (needs scripts/deps.sh --test)
#   scripts/build.sh --programs [DIR] [extra cmake args...]   the three programs
#       only (needs scripts/deps.sh)
#   scripts/build.sh --lister [DIR] [extra cmake args...]     the desktop program
#       and its catalogs only: what starting it needs (needs scripts/deps.sh)
#
# DIR defaults to build/. Each run says what it builds, so a folder made by one
# form is rebuilt right by another. Warnings are errors here (TARVO_WERROR);
# a plain CMake build only shows them.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PARTS=(-DTARVO_BUILD_TESTS=ON -DTARVO_BUILD_BENCH=ON -DTARVO_MAN_PAGES=ON)
TARGETS=()
case "${1:-}" in
--programs | --lister)
    [ "$1" = --programs ] || TARGETS=(--target tarvo-lister catalogs)
    shift
    PARTS=(-DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCH=OFF -DTARVO_MAN_PAGES=OFF)
    ;;
esac
DIR=${1:-$ROOT/build}
shift || true
cmake -S "$ROOT" -B "$DIR" -G Ninja -DTARVO_WERROR=ON "${PARTS[@]}" "$@" >/dev/null
cmake --build "$DIR" "${TARGETS[@]}"
