#!/usr/bin/env bash
# Cross-builds the Windows programs and their tests with Debian's mingw-w64:
# the core, tarvo-find.exe, tarvo-unitsim.exe, and the unit and engine tests.
# Usage: scripts/build-windows.sh [DIR] [extra cmake args...]   (DIR: build-windows)
# `ctest --test-dir DIR` then runs the tests under Wine. -O2, not -O3: GCC 12 warns
# falsely (-Wrestrict) inside std::string at -O3.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DIR=${1:-$ROOT/build-windows}
shift || true
cmake -S "$ROOT" -B "$DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DTARVO_BUILD_GUI=OFF -DTARVO_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$DIR"
