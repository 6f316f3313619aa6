#!/usr/bin/env bash
# Signs Windows files in place (Authenticode, SHA-256) with osslsigncode when a
# key is given; without one it says that the files stay unsigned, and succeeds.
# The key comes only from the environment, never from the repository:
#   TARVO_SIGN_PKCS12         the certificate with its key: a PKCS#12 file (.pfx, .p12)
#   TARVO_SIGN_PASSWORD_FILE  a file holding that file's password (optional)
#   TARVO_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server (optional; a
#                             release needs one, so its signatures outlive the certificate)
# Usage: sign.sh FILE...      (the build runs it on every file it ships)
set -euo pipefail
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
