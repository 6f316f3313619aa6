#!/usr/bin/env bash
# Builds and runs every test: the normal build (a GCC Release build, warnings
# as errors, with unit, engine, GUI under Xvfb and network tests when root)
# and its Debian package installed into a clean root, then the core and its
# tests under ASan+UBSan and under TSan, with GCC and with clang (each sees
# races and faults the other misses; the clang ASan tree builds the desktop
# program and its tests too), a short libFuzzer run of the core's parsers, and
# the Windows build with its tests under Wine, its installer, MSI, portable
# zip and signatures, and its desktop program end to end.
#
# Usage: scripts/test.sh [STAGE...]    (no stage: all of them, in this order)
#   normal package asan tsan clang-tsan clang-asan fuzz windows wine release
# A stage run alone builds its own tree; package and wine also use the normal
# stage's build/, and wine and release the windows stage's build-windows/.
#   JOBS        parallel build and test jobs (default: the number of cores)
#   WAIT_JOBS   parallel jobs for the tests that mostly wait (default: 2 x JOBS)
#   TARVO_CACHE_DIR  where builds that outlive a clone are kept: wxWidgets for
#               Windows and, when ccache is installed, compiled objects
#               (ccache/ in it; without it, ccache's own folder)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
JOBS=${JOBS:-$(nproc)}
WAIT_JOBS=${WAIT_JOBS:-$((JOBS * 2))}
ALL=(normal package asan tsan clang-tsan clang-asan fuzz windows wine release)

STAGES=("$@")
[ "${#STAGES[@]}" -gt 0 ] || STAGES=("${ALL[@]}")
for stage in "${STAGES[@]}"; do
    [[ " ${ALL[*]} " == *" $stage "* ]] || {
        echo "test.sh: no stage \"$stage\"; the stages: ${ALL[*]}" >&2
        exit 2
    }
done
selected() { [[ " ${STAGES[*]} " == *" $1 "* ]]; }

# Objects compiled by an earlier run are taken from ccache: a run compiles
# only what changed since. The paths are made relative to the clone, so that
# clones in other folders share the cache.
if command -v ccache >/dev/null; then
    [ -z "${TARVO_CACHE_DIR:-}" ] || export CCACHE_DIR=${CCACHE_DIR:-$TARVO_CACHE_DIR/ccache}
    export CCACHE_BASEDIR=$ROOT CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G} \
        CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

# wxWidgets for Windows, when not cached, takes about a quarter of an hour of
# both cores: it is built from the start, at the lowest priority, beside the
# Linux stages (whose tests mostly wait on timers), and the Windows stage
# waits for it.
WX_PID=
WX_LOG=
if selected windows && [ "${TARVO_WINDOWS_GUI:-1}" != 0 ]; then
    WX_LOG=$(mktemp)
    # In a session of its own, so that a run that stops early stops it too.
    # Where the kernel groups each session's processes for the scheduler
    # (autogroup), a nice value counts only inside its group: the group's own
    # is set too, or the build would take half the machine.
    setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null
        exec nice -n 19 scripts/build-wx-windows.sh' >"$WX_LOG" 2>&1 &
    WX_PID=$!
fi
SIGN_DIR=
cleanup() {
    [ -z "$WX_PID" ] || kill -- -"$WX_PID" 2>/dev/null || true
    [ -z "$WX_LOG" ] || rm -f "$WX_LOG"
    [ -z "$SIGN_DIR" ] || rm -rf "$SIGN_DIR"
}
trap cleanup EXIT
# ctest starts the tests that took longest in the last run first (and those
# that failed), by the times it keeps in the tree's
# Testing/Temporary/CTestCostData.txt, so that no long test starts last; a
# fresh clone has none, so they are kept in the cache folder between runs.
COSTS=${TARVO_CACHE_DIR:+$TARVO_CACHE_DIR/ctest-costs}
with_costs() { # DIR COMMAND...: COMMAND runs DIR's tests
    local data=$1/Testing/Temporary/CTestCostData.txt kept status=0
    kept=$COSTS/$(basename "$1").txt
    shift
    if [ -n "$COSTS" ] && [ -f "$kept" ]; then
        mkdir -p "${data%/*}"
        cp "$kept" "$data"
    fi
    "$@" || status=$?
    if [ -n "$COSTS" ] && [ -f "$data" ]; then
        mkdir -p "$COSTS"
        cp "$data" "$kept.new" && mv "$kept.new" "$kept"
    fi
    return "$status"
}
# A stage that takes another's build says which to run first.
need() { # FILE STAGE
    [ -e "$1" ] || {
        echo "test.sh: $1 is missing: run the $2 stage first (scripts/test.sh $2 ...)" >&2
        exit 2
    }
}

if selected normal; then
    echo "== [$SECONDS s] build and test: normal (GCC, Release, warnings as errors)"
    scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
    # The network and GUI tests mostly wait on timers in namespaces and X
    # servers of their own: more jobs than cores (the heavy ones run alone).
    with_costs build ctest --test-dir build --output-on-failure -j"$WAIT_JOBS"
fi

if selected package; then
    need build/bin/tarvo-lister normal
    echo "== [$SECONDS s] package: Debian package, lintian, hardening-check, launcher entry and metainfo; installed into a clean Debian 12 root"
    packaging/linux/test-package.sh build
fi

for san in address thread; do
    stage=$([ $san = address ] && echo asan || echo tsan)
    selected "$stage" || continue
    echo "== [$SECONDS s] build and test: sanitizer $san (core, tools and their tests)"
    scripts/build.sh "build-$san" -DTARVO_SANITIZE=$san -DTARVO_BUILD_GUI=OFF -DTARVO_BUILD_BENCH=OFF
    with_costs "build-$san" ctest --test-dir "build-$san" --output-on-failure -j"$JOBS" -LE e2e
done

if selected clang-tsan; then
    echo "== [$SECONDS s] build and test: clang sanitizer thread (core, tools and their tests)"
    CC=clang CXX=clang++ scripts/build.sh build-clang-thread -DTARVO_SANITIZE=thread \
        -DTARVO_BUILD_GUI=OFF -DTARVO_BUILD_BENCH=OFF
    with_costs build-clang-thread ctest --test-dir build-clang-thread --output-on-failure -j"$JOBS" -LE e2e
fi

if selected clang-asan; then
    # The desktop program and its tests are built with clang here, so that
    # clang's warnings reach them too; the GUI tests themselves run in the
    # normal stage (GTK and its libraries are not built for LeakSanitizer).
    echo "== [$SECONDS s] build and test: clang sanitizer address (core, tools and their tests; the desktop program and its tests built)"
    CC=clang CXX=clang++ scripts/build.sh build-clang-address -DTARVO_SANITIZE=address \
        -DTARVO_BUILD_BENCH=OFF -DTARVO_MAN_PAGES=OFF
    with_costs build-clang-address ctest --test-dir build-clang-address --output-on-failure -j"$JOBS" \
        -LE "e2e|gui"
fi

if selected fuzz; then
    echo "== [$SECONDS s] fuzz: every target for a bounded time"
    scripts/fuzz.sh
fi

if selected windows || selected wine || selected release; then
    # Everything the Windows build ships is signed with a certificate made for
    # this run only; the tests check each signature against it.
    SIGN_DIR=$(mktemp -d)
    packaging/windows/throwaway-cert.sh "$SIGN_DIR"
    export TARVO_SIGN_PKCS12="$SIGN_DIR/sign.p12" TARVO_SIGN_PASSWORD_FILE="$SIGN_DIR/password" \
        TARVO_VERIFY_CA="$SIGN_DIR/cert.pem"
fi

if selected windows; then
    echo "== [$SECONDS s] build and test: Windows (mingw-w64; wxWidgets for Windows from its cache, or built), unit and engine tests under Wine"
    if [ -n "$WX_PID" ]; then
        wx_status=0
        wait "$WX_PID" || wx_status=$?
        cat "$WX_LOG"
        rm -f "$WX_LOG"
        WX_PID=
        [ "$wx_status" = 0 ] || { echo "test.sh: wxWidgets for Windows did not build"; exit 1; }
    fi
    scripts/build-windows.sh build-windows
    with_costs build-windows tests/windows/ctest-wine.sh build-windows --output-on-failure -j"$WAIT_JOBS"
    echo "== [$SECONDS s] signing: the signing step, and the signature of every file the Windows build ships"
    tests/windows/signing_test.sh build-windows
    echo "== [$SECONDS s] hardening: ASLR, DEP, stack protector and _FORTIFY_SOURCE of the Windows files"
    tests/windows/hardening_test.sh build-windows
fi

# One lane of Wine tests: each test in turn, its output kept in LOG_DIR.
wine_lane() { # NAME:COMMAND...
    local entry name start
    for entry in "$@"; do
        name=${entry%%:*}
        start=$SECONDS
        if bash -c "${entry#*:}" >"$LOG_DIR/$name.log" 2>&1; then
            echo "$name passed in $((SECONDS - start)) s" >"$LOG_DIR/$name.status"
        else
            echo "$name FAILED ($?) after $((SECONDS - start)) s" >"$LOG_DIR/$name.status"
        fi
    done
}

if selected wine; then
    need build/bin/tarvo-unitsim normal
    need build-windows/windows-files/TARVOlister.exe windows
    # Each Wine test has its own prefix, namespaces and X display, and mostly
    # waits on Wine: two lanes side by side (December 2026, warm: languages
    # 163 s; find 61, lister 95, installer 105, MSI 33, portable 11). The
    # installer test runs after the languages test is nearly done: run beside
    # it from its start, it failed twice in a row (a Wine command in it
    # failing or answering differently), so the lanes stay so until that is
    # understood.
    echo "== [$SECONDS s] Wine tests in two lanes:"
    echo "   network test: tarvo-find.exe under Wine in the two-network LAN"
    echo "   desktop program under Wine: installer, Find, rows, clicks, uninstaller"
    echo "   desktop program under Wine in English and each of its languages, at 96 and 192 DPI: texts against the catalogs, nothing cut or overlapping, screenshots; the setup in each language"
    echo "   installer under Wine: upgrade in place, a running copy, firewall rules, uninstaller"
    echo "   MSI under Wine: msiexec upgrade, the installed program finds the units, removal"
    echo "   portable zip under Wine"
    LOG_DIR=$(mktemp -d)
    W=build-windows
    wine_lane \
        "languages:tests/windows/languages_wine_e2e.sh $W/windows-files/TARVOlister.exe $W/bin/win_probe.exe \
            $W/share/locale po/LINGUAS $W/screenshots/windows $W/tarvo-lister-1.0.0-win64-setup.exe" &
    lane1=$!
    wine_lane \
        "find:tests/windows/find_wine_e2e.sh build/bin/tarvo-unitsim build/bin/tarvo-find $W/bin/tarvo-find.exe" \
        "lister:tests/windows/lister_wine_e2e.sh build/bin/tarvo-unitsim $W/tarvo-lister-1.0.0-win64-setup.exe \
            $W/bin/listview_rows.exe" \
        "installer:tests/windows/installer_wine_e2e.sh build/bin/tarvo-unitsim \
            $W/tests/windows/tarvo-lister-0.9.0-win64-setup.exe $W/tarvo-lister-1.0.0-win64-setup.exe \
            $W/windows-files $W/bin/command_recorder.exe $W/tarvo-lister-1.0.0-x64.msi" \
        "msi:tests/windows/msi_wine_e2e.sh build/bin/tarvo-unitsim $W/tests/windows/tarvo-lister-0.9.0-x64.msi \
            $W/tarvo-lister-1.0.0-x64.msi $W/tests/windows/tarvo-lister-1.0.0-rebuilt-x64.msi \
            $W/tarvo-lister-1.0.0-win64-setup.exe $W/windows-files $W/bin/command_recorder.exe \
            $W/bin/listview_rows.exe" \
        "portable:tests/windows/portable_wine_e2e.sh $W/tarvo-lister-1.0.0-win64-portable.zip LICENSE" &
    lane2=$!
    wait "$lane1" "$lane2"
    failed=0
    for name in find lister languages installer msi portable; do
        echo "== Wine test $name:"
        cat "$LOG_DIR/$name.log"
        cat "$LOG_DIR/$name.status"
        grep -q passed "$LOG_DIR/$name.status" || failed=1
    done
    rm -rf "$LOG_DIR"
    echo "== [$SECONDS s] Wine tests done"
    [ "$failed" = 0 ] || { echo "test.sh: a Wine test failed (above)"; exit 1; }
fi

if selected release; then
    need build-windows/build.ninja windows
    echo "== [$SECONDS s] release signing: a release fails without its key or with TARVO_RELEASE neither 0 nor 1; a release time-stamped on loopback is verified at its end; a changed key signs again with no new configure"
    tests/windows/release_signing_test.sh build-windows
fi
echo "== [$SECONDS s] all passed"
