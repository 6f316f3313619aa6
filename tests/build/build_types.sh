#!/usr/bin/env bash
# Builds the whole tree in every CMake build type with GCC and with clang,
# warnings as errors, and runs each tree's unit, engine and GUI tests: what a
# packager may choose must build and pass, not only the types CI builds.
#
# Usage: tests/build/build_types.sh [WORK-DIR]   (default: a new temporary folder)
#   TYPES      the build types (default: Debug Release RelWithDebInfo MinSizeRel None)
#   COMPILERS  gcc, clang or both (default: gcc clang)
# Prints one line per tree and ends non-zero when one failed; its logs stay
# in WORK-DIR.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=${1:-$(mktemp -d)}
TYPES=${TYPES:-Debug Release RelWithDebInfo MinSizeRel None}
COMPILERS=${COMPILERS:-gcc clang}
mkdir -p "$WORK"
failed=0
for compiler in $COMPILERS; do
    case $compiler in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
    *) echo "build_types: no compiler \"$compiler\" (gcc or clang)" >&2; exit 2 ;;
    esac
    for type in $TYPES; do
        dir=$WORK/$compiler-$type
        start=$SECONDS
        if CC=$cc CXX=$cxx cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
            -DTARVO_WERROR=ON >"$dir.log" 2>&1 &&
            cmake --build "$dir" >>"$dir.log" 2>&1 &&
            ctest --test-dir "$dir" -LE "e2e|soak|build" -j"$(nproc)" --output-on-failure \
                >>"$dir.log" 2>&1; then
            echo "$compiler $type: built and passed in $((SECONDS - start)) s"
        else
            echo "$compiler $type: FAILED after $((SECONDS - start)) s (log: $dir.log)"
            failed=1
        fi
    done
done
exit $failed
