#!/usr/bin/env bash
# The signing step (packaging/windows/sign.sh) and the signatures of what the
# Windows build ships:
#   - without a key it says the file stays unsigned, succeeds, and leaves it
#     as it was;
#   - with a throwaway key it signs an .exe and an .msi so that osslsigncode
#     verifies them against that certificate and not against another one; a
#     byte changed after signing fails the check;
#   - a wrong password fails the step and leaves the file as it was;
#   - when TARVO_VERIFY_CA is given (CI's run), every file the build ships
#     verifies against it: the programs and Uninstall.exe with the NSIS
#     uninstaller it carries, the setup, the MSI and the programs in the zip.
#
# Usage: signing_test.sh BUILD-WINDOWS-DIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:?the Windows build folder}
SIGN="$HERE/../../packaging/windows/sign.sh"
CERT="$HERE/../../packaging/windows/throwaway-cert.sh"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
verify() { osslsigncode verify -CAfile "$1" -in "$2" >"$WORK/verify.log" 2>&1; }

# Unsigned copies of one program and of the MSI.
unsigned() {
    osslsigncode remove-signature -in "$1" -out "$2" >/dev/null 2>&1 || cp "$1" "$2"
}
unsigned "$BUILD/bin/command_recorder.exe" "$WORK/a.exe"
unsigned "$BUILD/tarvo-lister-1.0.0-x64.msi" "$WORK/a.msi"

# --- No key: nothing changes, and it says so.
cp "$WORK/a.exe" "$WORK/before.exe"
out=$(env -u TARVO_SIGN_PKCS12 "$SIGN" "$WORK/a.exe")
[ "$out" = "sign: a.exe left unsigned (TARVO_SIGN_PKCS12 is not set)" ] || fail "without a key: '$out'"
cmp -s "$WORK/a.exe" "$WORK/before.exe" || fail "without a key the file changed"

# --- A throwaway key signs; its certificate, and only it, verifies.
"$CERT" "$WORK/key"
"$CERT" "$WORK/other"
export TARVO_SIGN_PKCS12="$WORK/key/sign.p12" TARVO_SIGN_PASSWORD_FILE="$WORK/key/password"
unset TARVO_SIGN_TIMESTAMP_URL
"$SIGN" "$WORK/a.exe" "$WORK/a.msi" >/dev/null || fail "signing failed"
for f in a.exe a.msi; do
    verify "$WORK/key/cert.pem" "$WORK/$f" || { cat "$WORK/verify.log"; fail "$f does not verify"; }
    ! verify "$WORK/other/cert.pem" "$WORK/$f" || fail "$f verifies against another certificate"
done
grep -q 'Message digest algorithm *: SHA256' "$WORK/verify.log" || fail "not SHA-256: $(cat "$WORK/verify.log")"
cp "$WORK/a.exe" "$WORK/changed.exe"
printf 'X' | dd of="$WORK/changed.exe" bs=1 seek=1000 conv=notrunc status=none
! verify "$WORK/key/cert.pem" "$WORK/changed.exe" || fail "a changed file still verifies"
echo "a throwaway key signed an .exe and an .msi (SHA-256); a changed byte fails the check"

# --- A wrong password: the step fails, the file stays as it was.
unsigned "$BUILD/bin/command_recorder.exe" "$WORK/b.exe"
cp "$WORK/b.exe" "$WORK/b-before.exe"
echo wrong >"$WORK/wrong"
! TARVO_SIGN_PASSWORD_FILE="$WORK/wrong" "$SIGN" "$WORK/b.exe" >/dev/null 2>&1 ||
    fail "signing with a wrong password succeeded"
cmp -s "$WORK/b.exe" "$WORK/b-before.exe" || fail "a failed signing changed the file"
[ -z "$(ls "$WORK" | grep -e '\.signed')" ] || fail "a failed signing left a file behind"
echo "a wrong password fails the step"

# --- What the build ships.
if [ -z "${TARVO_VERIFY_CA:-}" ]; then
    echo "the build's files not checked: TARVO_VERIFY_CA is not set"
else
    mkdir "$WORK/zip"
    python3 -m zipfile -e "$BUILD/tarvo-lister-1.0.0-win64-portable.zip" "$WORK/zip"
    for f in "$BUILD"/windows-files/*.exe "$BUILD/tarvo-lister-1.0.0-win64-setup.exe" \
        "$BUILD/packaging/windows/uninstaller-1.0.0/uninstall-core.exe" \
        "$BUILD/tarvo-lister-1.0.0-x64.msi" "$WORK"/zip/*/*.exe; do
        verify "$TARVO_VERIFY_CA" "$f" || { cat "$WORK/verify.log"; fail "no valid signature on $f"; }
        echo "signed: ${f#"$WORK"/}"
    done
fi
echo PASS
