#!/usr/bin/env bash
# Signing as a release needs it, in the build (no Wine):
#   - TARVO_RELEASE=1 scripts/build-windows.sh without TARVO_SIGN_PKCS12, or
#     without TARVO_SIGN_TIMESTAMP_URL, stops before building anything (its
#     folder is not even made), names the missing variable and fails;
#   - TARVO_RELEASE=true (or yes: anything but 0, 1 or empty) stops
#     build-windows.sh before building, and a build of a configured tree;
#   - the last check of a release (sign.sh --verify) fails, naming each
#     file, on one signed without a time stamp, one unsigned, and one whose
#     time stamp comes from a server outside the trusted roots;
#   - a release build, time-stamped by a local RFC 3161 server (openssl ts
#     -reply behind timestamp_server.py, on loopback, with a TSA certificate
#     made here), signs and time-stamps every file it ships, which
#     osslsigncode verifies; the same build fails at its end when the time
#     stamps are checked against other roots;
#   - in a configured build, another key signs the shipped files again at the
#     next build, with no new configure; the key taken away, they are built
#     unsigned and the build says so; the caller's key (or none) given back,
#     they are signed as before, the setup and the MSI too.
# Run last: the shipped files are signed anew, and the packages made from
# them earlier no longer hold the very same bytes until the next build.
#
# Usage: release_signing_test.sh BUILD-WINDOWS-DIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
SIGN="$ROOT/packaging/windows/sign.sh"
BUILD=${1:?the Windows build folder}
WORK=$(mktemp -d)
TSA_PID=
trap '[ -z "$TSA_PID" ] || kill "$TSA_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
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

# --- TARVO_RELEASE is 1 or 0: a script's "true" must not build unsigned.
for value in true yes; do
    rc=0
    TARVO_RELEASE=$value "$ROOT/scripts/build-windows.sh" "$WORK/release" >"$WORK/out" 2>&1 || rc=$?
    [ "$rc" != 0 ] || fail "TARVO_RELEASE=$value was built"
    grep -q "TARVO_RELEASE is \"$value\": it must be 1" "$WORK/out" || fail "TARVO_RELEASE=$value: $(cat "$WORK/out")"
    [ ! -e "$WORK/release" ] || fail "TARVO_RELEASE=$value began to build"
done
rc=0
TARVO_RELEASE=true cmake --build "$BUILD" >"$WORK/out" 2>&1 || rc=$?
[ "$rc" != 0 ] && grep -q 'TARVO_RELEASE is "true"' "$WORK/out" ||
    fail "TARVO_RELEASE=true in a configured build: status $rc, $(tail -n5 "$WORK/out")"
echo "TARVO_RELEASE=true or yes: stopped ($(grep -m1 TARVO_RELEASE "$WORK/out"))"

# --- A time-stamping server of the test's own, on loopback.
mkdir "$WORK/tsa"
openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=TARVO lister throwaway test TSA" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,timeStamping" \
    -addext "basicConstraints=critical,CA:FALSE" \
    -keyout "$WORK/tsa/key.pem" -out "$WORK/tsa/cert.pem" 2>/dev/null
echo 01 >"$WORK/tsa/serial"
cat >"$WORK/tsa/ts.cnf" <<EOF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $WORK/tsa/serial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
python3 "$HERE/timestamp_server.py" "$WORK/tsa/port" "$WORK/tsa/count" "$WORK/tsa/ts.cnf" \
    "$WORK/tsa/cert.pem" "$WORK/tsa/key.pem" 2>"$WORK/tsa/log" &
TSA_PID=$!
for _ in $(seq 1 600); do
    [ ! -s "$WORK/tsa/port" ] || break
    kill -0 "$TSA_PID" 2>/dev/null || fail "the time-stamping server ended: $(cat "$WORK/tsa/log")"
    sleep 0.05
done
[ -s "$WORK/tsa/port" ] || fail "the time-stamping server did not start"
TSA_URL="http://127.0.0.1:$(cat "$WORK/tsa/port")/"
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1
key=(TARVO_SIGN_PKCS12="$WORK/key/sign.p12" TARVO_SIGN_PASSWORD_FILE="$WORK/key/password")
stamped() { grep -q '^Timestamp Server Signature verification: ok' "$1"; }

# --- The release's last check, on files signed in every way but the right one.
"$ROOT/packaging/windows/throwaway-cert.sh" "$WORK/other" >/dev/null
osslsigncode remove-signature -in "$BUILD/bin/command_recorder.exe" -out "$WORK/stamped.exe" >/dev/null 2>&1 ||
    cp "$BUILD/bin/command_recorder.exe" "$WORK/stamped.exe"
for f in no-stamp unsigned; do cp "$WORK/stamped.exe" "$WORK/$f.exe"; done
env "${key[@]}" TARVO_SIGN_TIMESTAMP_URL= "$SIGN" "$WORK/no-stamp.exe" >/dev/null
env "${key[@]}" TARVO_SIGN_TIMESTAMP_URL="$TSA_URL" "$SIGN" "$WORK/stamped.exe" >/dev/null
verify_release() { # TSA-ROOTS FILE...
    local roots=$1
    shift
    TARVO_RELEASE=1 TARVO_VERIFY_CA="$WORK/key/cert.pem" TARVO_VERIFY_TSA_CA="$roots" "$SIGN" --verify "$@"
}
verify_release "$WORK/tsa/cert.pem" "$WORK/stamped.exe" >"$WORK/out" 2>&1 ||
    fail "a time-stamped file did not verify: $(cat "$WORK/out")"
rc=0
verify_release "$WORK/tsa/cert.pem" "$WORK"/{stamped,no-stamp,unsigned}.exe >"$WORK/out" 2>&1 || rc=$?
[ "$rc" != 0 ] || fail "the release's check passed files without a time stamp: $(cat "$WORK/out")"
for want in "stamped.exe signed, time-stamped" "no-stamp.exe is signed without a time stamp" \
    "unsigned.exe has no valid signature"; do
    grep -q "$want" "$WORK/out" || fail "the release's check did not say '$want': $(cat "$WORK/out")"
done
rc=0
verify_release "$WORK/other/cert.pem" "$WORK/stamped.exe" >"$WORK/out" 2>&1 || rc=$?
[ "$rc" != 0 ] && grep -q "stamped.exe has a time stamp that does not verify" "$WORK/out" ||
    fail "a time stamp of other roots passed: $(cat "$WORK/out")"
echo "the release's check names each file signed without a time stamp, unsigned, or stamped outside the roots"

# --- A release build, time-stamped by the local server: what it ships
# (release-verify: the packages of the tests' earlier versions wait for the
# next full build).
t1=$(date +%s%N)
env "${key[@]}" TARVO_RELEASE=1 TARVO_SIGN_TIMESTAMP_URL="$TSA_URL" TARVO_VERIFY_CA="$WORK/key/cert.pem" \
    TARVO_VERIFY_TSA_CA="$WORK/tsa/cert.pem" cmake --build "$BUILD" --target release-verify >"$WORK/build.log" 2>&1 ||
    { cat "$WORK/build.log"; fail "the release build failed"; }
echo "[ figure ] release build, every shipped file signed and time-stamped again: $((($(date +%s%N) - t1) / 1000000)) ms, $(cat "$WORK/tsa/count") time stamps"
for f in "$BUILD"/windows-files/{TARVOlister,tarvo-find,Uninstall}.exe "$BUILD/tarvo-lister-1.0.0-win64-setup.exe" \
    "$BUILD/tarvo-lister-1.0.0-x64.msi"; do
    name=$(basename "$f")
    grep -q "sign: $name signed, time-stamped" "$WORK/build.log" ||
        fail "the release build did not check $name: $(grep 'sign:' "$WORK/build.log")"
    osslsigncode verify -CAfile "$WORK/key/cert.pem" -TSA-CAfile "$WORK/tsa/cert.pem" -in "$f" >"$WORK/verify.log" 2>&1 &&
        stamped "$WORK/verify.log" || { cat "$WORK/verify.log"; fail "$name is not signed and time-stamped"; }
    echo "$name: $(grep -m1 'Timestamp time:' "$WORK/verify.log" | sed 's/^[[:space:]]*//')"
done
rc=0
env "${key[@]}" TARVO_RELEASE=1 TARVO_SIGN_TIMESTAMP_URL="$TSA_URL" TARVO_VERIFY_CA="$WORK/key/cert.pem" \
    TARVO_VERIFY_TSA_CA="$WORK/other/cert.pem" cmake --build "$BUILD" --target release-verify >"$WORK/build.log" 2>&1 || rc=$?
[ "$rc" != 0 ] && grep -q 'TARVOlister.exe has a time stamp that does not verify' "$WORK/build.log" ||
    fail "the release build passed time stamps of other roots: status $rc, $(grep 'sign:' "$WORK/build.log")"
echo "a release build whose time stamps lead to other roots fails at its end"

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

# The setup and the MSI too: the release build above signed them.
cmake --build "$BUILD" --target release-verify >"$WORK/build.log" 2>&1 || { cat "$WORK/build.log"; fail "the build failed"; }
if [ -n "${TARVO_VERIFY_CA:-}" ]; then
    signed_by "$TARVO_VERIFY_CA" || fail "the key given back did not sign: $(cat "$WORK/verify.log")"
    echo "the key given back: signed with it again"
fi
echo "[ figure ] release signing test: $((($(date +%s%N) - t0) / 1000000)) ms"
echo PASS
