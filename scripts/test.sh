#!/usr/bin/env bash
# Builds and runs every test: the normal build (unit, engine, GUI under Xvfb,
# network tests when root) and its Debian package installed into a clean root,
# then the core and its tests under ASan+UBSan and under TSan, with GCC and
# with clang (each sees races and faults the other misses), a short libFuzzer
# run of the core's parsers, and the Windows build with its tests under Wine,
# its installer, MSI, portable zip and signatures, and its desktop program end
# to end.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
JOBS=${JOBS:-$(nproc)}

echo "== [$SECONDS s] build and test: normal"
scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$JOBS"

echo "== [$SECONDS s] package: Debian package, lintian, hardening-check, launcher entry and metainfo; installed into a clean Debian 12 root"
packaging/linux/test-package.sh build

for san in address thread; do
    echo "== [$SECONDS s] build and test: sanitizer $san (core, tools and their tests)"
    scripts/build.sh "build-$san" -DTARVO_SANITIZE=$san -DTARVO_BUILD_GUI=OFF -DTARVO_BUILD_BENCH=OFF
    ctest --test-dir "build-$san" --output-on-failure -j"$JOBS" -LE e2e
done

for san in thread address; do
    echo "== [$SECONDS s] build and test: clang sanitizer $san (core, tools and their tests)"
    CC=clang CXX=clang++ scripts/build.sh "build-clang-$san" -DTARVO_SANITIZE=$san \
        -DTARVO_BUILD_GUI=OFF -DTARVO_BUILD_BENCH=OFF
    ctest --test-dir "build-clang-$san" --output-on-failure -j"$JOBS" -LE e2e
done

echo "== [$SECONDS s] fuzz: every target for a bounded time"
scripts/fuzz.sh

echo "== [$SECONDS s] build and test: Windows (mingw-w64; wxWidgets for Windows from its cache, or built), unit and engine tests under Wine"
# Everything the Windows build ships is signed with a certificate made for this
# run only; the tests check each signature against it.
SIGN_DIR=$(mktemp -d)
trap 'rm -rf "$SIGN_DIR"' EXIT
packaging/windows/throwaway-cert.sh "$SIGN_DIR"
export TARVO_SIGN_PKCS12="$SIGN_DIR/sign.p12" TARVO_SIGN_PASSWORD_FILE="$SIGN_DIR/password" \
    TARVO_VERIFY_CA="$SIGN_DIR/cert.pem"
scripts/build-windows.sh build-windows
ctest --test-dir build-windows --output-on-failure -j"$JOBS"
echo "== [$SECONDS s] signing: the signing step, and the signature of every file the Windows build ships"
tests/windows/signing_test.sh build-windows
echo "== [$SECONDS s] hardening: ASLR, DEP, stack protector and _FORTIFY_SOURCE of the Windows files"
tests/windows/hardening_test.sh build-windows
echo "== [$SECONDS s] network test: tarvo-find.exe under Wine in the two-network LAN"
tests/windows/find_wine_e2e.sh build/bin/tarvo-unitsim build/bin/tarvo-find \
    build-windows/bin/tarvo-find.exe
echo "== [$SECONDS s] desktop program under Wine: installer, Find, rows, clicks, uninstaller"
tests/windows/lister_wine_e2e.sh build/bin/tarvo-unitsim build-windows/tarvo-lister-1.0.0-win64-setup.exe \
    build-windows/bin/listview_rows.exe
echo "== [$SECONDS s] desktop program under Wine in English and each of its languages, at 96 and 192 DPI: texts against the catalogs, nothing cut or overlapping, screenshots; the setup in each language"
tests/windows/languages_wine_e2e.sh build-windows/windows-files/TARVOlister.exe build-windows/bin/win_probe.exe \
    build-windows/share/locale po/LINGUAS build-windows/screenshots/windows build-windows/tarvo-lister-1.0.0-win64-setup.exe
echo "== [$SECONDS s] installer under Wine: upgrade in place, a running copy, firewall rules, uninstaller"
tests/windows/installer_wine_e2e.sh build/bin/tarvo-unitsim \
    build-windows/tests/windows/tarvo-lister-0.9.0-win64-setup.exe \
    build-windows/tarvo-lister-1.0.0-win64-setup.exe build-windows/windows-files \
    build-windows/bin/command_recorder.exe build-windows/tarvo-lister-1.0.0-x64.msi
echo "== [$SECONDS s] MSI under Wine: msiexec upgrade, the installed program finds the units, removal"
tests/windows/msi_wine_e2e.sh build/bin/tarvo-unitsim build-windows/tests/windows/tarvo-lister-0.9.0-x64.msi \
    build-windows/tarvo-lister-1.0.0-x64.msi build-windows/tests/windows/tarvo-lister-1.0.0-rebuilt-x64.msi \
    build-windows/tarvo-lister-1.0.0-win64-setup.exe build-windows/windows-files \
    build-windows/bin/command_recorder.exe build-windows/bin/listview_rows.exe
echo "== [$SECONDS s] portable zip under Wine"
tests/windows/portable_wine_e2e.sh build-windows/tarvo-lister-1.0.0-win64-portable.zip LICENSE
echo "== [$SECONDS s] release signing: a release fails without its key; a changed key signs again with no new configure"
tests/windows/release_signing_test.sh build-windows
echo "== [$SECONDS s] all passed"
