#!/usr/bin/env bash
# Signs Windows files in place (Authenticode, SHA-256) with osslsigncode when a
# key is given; without one it says that the files stay unsigned, and succeeds,
# except for a release, which fails. The key comes only from the environment,
# never from the repository:
#   TARVO_SIGN_PKCS12         the certificate with its key: a PKCS#12 file (.pfx, .p12)
#   TARVO_SIGN_PASSWORD_FILE  a file holding that file's password (optional)
#   TARVO_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server, so that the
#                             signatures outlive the certificate
#   TARVO_RELEASE=1           a release: the key and the server are both needed
# Usage: sign.sh FILE...      (the build runs it on every file it ships)
#        sign.sh --id FILE    writes to FILE what the signing depends on, only
#                             when it changed (the build signs again when it does)
#        sign.sh --check      fails, naming what is missing, when this is a
#                             release that could not be signed
set -euo pipefail

# A release lacking its key or its time-stamping server fails, naming them.
check_release() {
    [ "${TARVO_RELEASE:-0}" = 1 ] || return 0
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

if [ "${1:-}" = --id ]; then
    out=${2:?sign.sh --id FILE}
    hash=
    if [ -n "${TARVO_SIGN_PKCS12:-}" ] && [ -f "$TARVO_SIGN_PKCS12" ]; then
        hash=$(sha256sum "$TARVO_SIGN_PKCS12" | cut -d' ' -f1)
    fi
    id="${TARVO_SIGN_PKCS12:-}|$hash|${TARVO_SIGN_TIMESTAMP_URL:-}|${TARVO_RELEASE:-0}"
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
