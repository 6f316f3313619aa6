#!/usr/bin/env bash
# Signs Windows files in place (Authenticode, SHA-256) with osslsigncode when a
# key is given; without one it says that the files stay unsigned, and succeeds,
# except for a release, which fails. The key comes only from the environment,
# never from the repository:
#   TARVO_SIGN_PKCS12         the certificate with its key: a PKCS#12 file (.pfx, .p12)
#   TARVO_SIGN_PASSWORD_FILE  a file holding that file's password (optional)
#   TARVO_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server, so that the
#                             signatures outlive the certificate
#   TARVO_RELEASE=1           a release: the key and the server are both needed,
#                             and every shipped file is verified at the end;
#                             0 or empty: not one. Any other value (true, yes)
#                             stops the build: a release built unsigned because
#                             a script said "true" would go out unseen.
#   TARVO_VERIFY_CA           the roots the release's signatures must lead to
#   TARVO_VERIFY_TSA_CA       the roots its time stamps must lead to (both: the
#                             system's roots when not set)
# Usage: sign.sh FILE...      (the build runs it on every file it ships)
#        sign.sh --id FILE    writes to FILE what the signing depends on, only
#                             when it changed (the build signs again when it does)
#        sign.sh --check      fails, naming what is missing, when this is a
#                             release that could not be signed
#        sign.sh --verify FILE...  for a release, fails naming each file that
#                             is not signed, or not time-stamped, by a
#                             certificate of those roots (the build's last step)
set -euo pipefail

case "${TARVO_RELEASE:-0}" in
0 | '') RELEASE=0 ;;
1) RELEASE=1 ;;
*)
    echo "sign: TARVO_RELEASE is \"$TARVO_RELEASE\": it must be 1 (a release) or 0 (not one)" >&2
    exit 2
    ;;
esac

# A release lacking its key or its time-stamping server fails, naming them.
check_release() {
    [ "$RELEASE" = 1 ] || return 0
    local v ok=0
    for v in TARVO_SIGN_PKCS12 TARVO_SIGN_TIMESTAMP_URL; do
        if [ -z "${!v:-}" ]; then
            echo "sign: a release (TARVO_RELEASE=1) is signed and time-stamped, but $v is not set" >&2
            ok=1
        fi
    done
    if [ -n "${TARVO_SIGN_PKCS12:-}" ] && [ ! -f "$TARVO_SIGN_PKCS12" ]; then
        echo "sign: TARVO_SIGN_PKCS12 names no file: $TARVO_SIGN_PKCS12" >&2
        ok=1
    fi
    return $ok
}

if [ "${1:-}" = --check ]; then
    check_release
    exit
fi

# Each file's signature and time stamp, checked as Windows would: against the
# roots, and the time stamp's own chain. All are checked, then the step fails
# if one did not verify.
if [ "${1:-}" = --verify ]; then
    shift
    [ "$RELEASE" = 1 ] || exit 0
    args=()
    [ -z "${TARVO_VERIFY_CA:-}" ] || args+=(-CAfile "$TARVO_VERIFY_CA")
    [ -z "${TARVO_VERIFY_TSA_CA:-}" ] || args+=(-TSA-CAfile "$TARVO_VERIFY_TSA_CA")
    bad=0
    for f; do
        if [ ! -f "$f" ]; then
            echo "sign: $f is missing" >&2
            bad=1
        elif ! log=$(osslsigncode verify "${args[@]}" -in "$f" 2>&1); then
            echo "$log" | grep -i -m3 'error\|fail\|no signature' >&2 || true
            echo "sign: $(basename "$f") has no valid signature" >&2
            bad=1
        elif grep -q '^Timestamp is not available' <<<"$log"; then
            echo "sign: $(basename "$f") is signed without a time stamp" >&2
            bad=1
        elif ! grep -q '^Timestamp Server Signature verification: ok' <<<"$log"; then
            # osslsigncode verify ends with 0 all the same.
            echo "sign: $(basename "$f") has a time stamp that does not verify" >&2
            bad=1
        else
            echo "sign: $(basename "$f") signed, time-stamped $(sed -n 's/^Timestamp time: //p' <<<"$log" | head -n1)"
        fi
    done
    [ "$bad" = 0 ] || echo "sign: the release's files do not all verify (above)" >&2
    exit "$bad"
fi

if [ "${1:-}" = --id ]; then
    out=${2:?sign.sh --id FILE}
    hash=
    if [ -n "${TARVO_SIGN_PKCS12:-}" ] && [ -f "$TARVO_SIGN_PKCS12" ]; then
        hash=$(sha256sum "$TARVO_SIGN_PKCS12" | cut -d' ' -f1)
    fi
    id="${TARVO_SIGN_PKCS12:-}|$hash|${TARVO_SIGN_TIMESTAMP_URL:-}|$RELEASE"
    [ -f "$out" ] && [ "$(cat "$out")" = "$id" ] || echo "$id" >"$out"
    exit 0
fi

check_release || exit 1
if [ -z "${TARVO_SIGN_PKCS12:-}" ]; then
    for f; do
        echo "sign: $(basename "$f") left unsigned (TARVO_SIGN_PKCS12 is not set)"
    done
    exit 0
fi
args=(-pkcs12 "$TARVO_SIGN_PKCS12" -h sha256 -n "TARVO lister")
if [ -n "${TARVO_SIGN_PASSWORD_FILE:-}" ]; then
    args+=(-readpass "$TARVO_SIGN_PASSWORD_FILE")
fi
if [ -n "${TARVO_SIGN_TIMESTAMP_URL:-}" ]; then
    args+=(-ts "$TARVO_SIGN_TIMESTAMP_URL")
fi
for f; do
    # osslsigncode writes a new file; the signed one takes the old one's place.
    out="$f.signed"
    rm -f "$out"
    if ! osslsigncode sign "${args[@]}" -in "$f" -out "$out" >"$out.log" 2>&1; then
        cat "$out.log" >&2
        rm -f "$out" "$out.log"
        echo "sign: signing $f failed" >&2
        exit 1
    fi
    rm -f "$out.log"
    mv -f "$out" "$f"
    echo "sign: $(basename "$f") signed"
done
