#!/usr/bin/env bash
# Cross-builds the Windows programs and their tests with Debian's mingw-w64:
# the core, tarvo-find.exe, tarvo-unitsim.exe, the desktop program
# TARVOlister.exe with its resources, its installer, and the unit and engine
# tests. wxWidgets for Windows comes from scripts/build-wx-windows.sh, which
# builds it once (about 20 minutes) into a cache outside the clone.
# Usage: scripts/build-windows.sh [DIR] [extra cmake args...]   (DIR: build-windows)
# `tests/windows/ctest-wine.sh DIR` then runs the tests under Wine (ctest
# in one Wine session; a plain `ctest --test-dir DIR` works too, a minute slower).
# TARVO_WINDOWS_GUI=0 leaves the desktop program, and so wxWidgets, out.
# TARVO_RELEASE=1 makes a release: without TARVO_SIGN_PKCS12 and
# TARVO_SIGN_TIMESTAMP_URL (packaging/windows/sign.sh) it stops before
# building anything, naming what is missing, and so does any value of
# TARVO_RELEASE but 1, 0 or empty; it ends by verifying every shipped file's
# signature and time stamp.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/packaging/windows/sign.sh" --check || exit 1
DIR=${1:-$ROOT/build-windows}
shift || true
GUI=(-DTARVO_BUILD_GUI=OFF)
if [ "${TARVO_WINDOWS_GUI:-1}" != 0 ]; then
    WX_CONFIG=$("$ROOT/scripts/build-wx-windows.sh" | tail -n1)
    GUI=(-DTARVO_BUILD_GUI=ON -DwxWidgets_CONFIG_EXECUTABLE="$WX_CONFIG")
fi
cmake -S "$ROOT" -B "$DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release "${GUI[@]}" \
    -DTARVO_BUILD_BENCH=OFF -DTARVO_WERROR=ON "$@" >/dev/null
cmake --build "$DIR"
