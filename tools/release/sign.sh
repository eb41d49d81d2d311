#!/usr/bin/env bash
# Signs Windows programs in place (Authenticode, with osslsigncode), so that
# SmartScreen and Smart App Control know who made them.
#
#   SIGN_CERT=cert.pem SIGN_KEY=key.pem [SIGN_TIMESTAMP_URL=URL] tools/release/sign.sh FILE...
#   tools/release/sign.sh --check
#
# SIGN_CERT: the code-signing certificate in PEM, followed by the CA's
# intermediate certificates if it has any; SIGN_KEY: its private key in PEM,
# unencrypted. Both stay outside the repository. With SIGN_TIMESTAMP_URL a
# time-stamping authority (RFC 3161) dates each signature, so that it stays
# valid after the certificate has expired.
#
# --check ends with 0 when both are set and usable, with 1 when neither is
# set, and with 2 and a message when they cannot be used.
set -euo pipefail

DESCRIPTION=NimboSwUpdater
URL=https://morvane.invalid/nimbo-sw-updater/

problem() { echo "sign: $*" >&2; exit 2; }

check() {
    local cert=${SIGN_CERT:-} key=${SIGN_KEY:-}
    [ -n "$cert$key" ] || return 1
    [ -n "$cert" ] || problem "SIGN_KEY is set but SIGN_CERT is not: set both to sign, or neither"
    [ -n "$key" ] || problem "SIGN_CERT is set but SIGN_KEY is not: set both to sign, or neither"
    [ -r "$cert" ] || problem "SIGN_CERT: cannot read $cert"
    [ -r "$key" ] || problem "SIGN_KEY: cannot read $key"
    local cert_public key_public
    cert_public=$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null) ||
        problem "SIGN_CERT: $cert is not a certificate in PEM"
    # An empty passphrase makes an encrypted key fail here instead of
    # waiting for one at a prompt that a release script never answers.
    key_public=$(openssl pkey -in "$key" -pubout -passin pass: 2>/dev/null) ||
        problem "SIGN_KEY: $key is not an unencrypted private key in PEM"
    [ "$cert_public" = "$key_public" ] || problem "SIGN_KEY: $key is not the key of the certificate in $cert"
    if ! openssl x509 -in "$cert" -noout -checkend 0 >/dev/null; then
        problem "SIGN_CERT: the certificate in $cert has expired ($(openssl x509 -in "$cert" -noout -enddate))"
    fi
}

if [ "${1:-}" = --check ]; then
    check
    exit 0
fi
[ $# -gt 0 ] || { echo "usage: tools/release/sign.sh FILE... | --check" >&2; exit 2; }
check || problem "SIGN_CERT and SIGN_KEY are not set: nothing to sign with"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for file in "$@"; do
    [ -f "$file" ] || problem "no file $file"
    # osslsigncode writes a new file and never overwrites one.
    signed=$WORK/$(basename "$file")
    rm -f "$signed"
    if ! osslsigncode sign -certs "$SIGN_CERT" -key "$SIGN_KEY" -h sha256 -n "$DESCRIPTION" -i "$URL" \
             ${SIGN_TIMESTAMP_URL:+-ts "$SIGN_TIMESTAMP_URL"} -in "$file" -out "$signed" >"$WORK/log" 2>&1; then
        cat "$WORK/log" >&2
        problem "osslsigncode could not sign $file"
    fi
    chmod --reference="$file" "$signed"
    mv "$signed" "$file"
    echo "sign: signed $(basename "$file")${SIGN_TIMESTAMP_URL:+, timestamped by $SIGN_TIMESTAMP_URL}"
done
