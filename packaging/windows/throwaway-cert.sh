#!/usr/bin/env bash
# Makes a self-signed code-signing certificate that lives for one test run, in
# DIR: sign.p12 (certificate and key), password (its password) and cert.pem
# (the certificate alone, the trusted root when the signatures are checked).
# A release is signed with the real certificate instead (docs/windows.md, Signing).
# Usage: throwaway-cert.sh DIR
set -euo pipefail
DIR=${1:?folder for the certificate}
mkdir -p "$DIR"
chmod 700 "$DIR"
openssl req -x509 -newkey rsa:3072 -sha256 -days 2 -nodes -subj "/CN=TARVO lister throwaway test signer" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -addext "basicConstraints=critical,CA:FALSE" \
    -keyout "$DIR/key.pem" -out "$DIR/cert.pem" 2>/dev/null
openssl rand -hex 24 >"$DIR/password"
openssl pkcs12 -export -inkey "$DIR/key.pem" -in "$DIR/cert.pem" -passout "file:$DIR/password" \
    -out "$DIR/sign.p12"
rm -f "$DIR/key.pem"
