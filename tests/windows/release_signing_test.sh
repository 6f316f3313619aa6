#!/usr/bin/env bash
# Signing as a release needs it, in the build (no Wine):
#   - TARVO_RELEASE=1 scripts/build-windows.sh without TARVO_SIGN_PKCS12, or
#     without TARVO_SIGN_TIMESTAMP_URL, stops before building anything (its
#     folder is not even made), names the missing variable and fails;
#   - in a configured build, another key signs the shipped files again at the
#     next build, with no new configure; the key taken away, they are built
#     unsigned and the build says so; the caller's key (or none) given back,
#     they are signed as before.
# Run last: the shipped files are signed anew, and the packages made from
# them earlier no longer hold the very same bytes until the next build.
#
# Usage: release_signing_test.sh BUILD-WINDOWS-DIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${1:?the Windows build folder}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
t0=$(date +%s%N)

# --- A release without its key or its time-stamping server.
"$ROOT/packaging/windows/throwaway-cert.sh" "$WORK/key" >/dev/null
for missing in TARVO_SIGN_PKCS12 TARVO_SIGN_TIMESTAMP_URL; do
    rc=0
    (
        export TARVO_RELEASE=1 TARVO_SIGN_PKCS12="$WORK/key/sign.p12" \
            TARVO_SIGN_PASSWORD_FILE="$WORK/key/password" TARVO_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/
        unset "$missing"
        "$ROOT/scripts/build-windows.sh" "$WORK/release"
    ) >"$WORK/out" 2>&1 || rc=$?
    [ "$rc" != 0 ] || fail "a release without $missing was built"
    grep -q "$missing is not set" "$WORK/out" || fail "a release without $missing: $(cat "$WORK/out")"
    [ ! -e "$WORK/release" ] || fail "a release without $missing began to build"
    echo "a release without $missing: status $rc, before building: $(head -n1 "$WORK/out")"
done

# --- A key changed, taken away, given back: no configure in between.
files=("$BUILD"/windows-files/{TARVOlister,tarvo-find,Uninstall}.exe)
signed_by() { # CERT.pem: every shipped program verifies against it
    local f
    for f in "${files[@]}"; do
        osslsigncode verify -CAfile "$1" -in "$f" >"$WORK/verify.log" 2>&1 || return 1
    done
}
rebuild() { cmake --build "$BUILD" --target windows-files >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "the build failed"; }; }

TARVO_SIGN_PKCS12="$WORK/key/sign.p12" TARVO_SIGN_PASSWORD_FILE="$WORK/key/password" \
    TARVO_SIGN_TIMESTAMP_URL= rebuild
signed_by "$WORK/key/cert.pem" || fail "another key did not sign the files again: $(cat "$WORK/verify.log")"
echo "another key: the shipped programs signed again with it"

(
    unset TARVO_SIGN_PKCS12
    rebuild
)
grep -q 'TARVOlister.exe left unsigned (TARVO_SIGN_PKCS12 is not set)' "$WORK/build.log" ||
    fail "the build without a key did not say so: $(cat "$WORK/build.log")"
! signed_by "$WORK/key/cert.pem" || fail "the key taken away, the files are still signed"
echo "no key: the shipped programs built unsigned, and the build said so"

rebuild
if [ -n "${TARVO_VERIFY_CA:-}" ]; then
    signed_by "$TARVO_VERIFY_CA" || fail "the key given back did not sign: $(cat "$WORK/verify.log")"
    echo "the key given back: signed with it again"
fi
echo "[ figure ] release signing test: $((($(date +%s%N) - t0) / 1000000)) ms"
echo PASS
