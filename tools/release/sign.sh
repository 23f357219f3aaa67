#!/usr/bin/env bash
# Signs one Windows executable in place with osslsigncode (Authenticode,
# SHA-256). The certificate comes from VXRTUNE_SIGN_PKCS12; the password is
# read from the file VXRTUNE_SIGN_PASSFILE (private, made by release.sh), so
# it never appears on a command line. With VXRTUNE_SIGN_TIMESTAMP set to the
# address of an RFC 3161 time-stamp server, the signature is time-stamped
# there: Windows then accepts it after the certificate has expired. There is
# no default server: without it the signature is valid only while the
# certificate is.
#
#   sign.sh FILE
set -euo pipefail
file=$1
: "${VXRTUNE_SIGN_PKCS12:?}" "${VXRTUNE_SIGN_PASSFILE:?}"
timestamp=()
[ -n "${VXRTUNE_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$VXRTUNE_SIGN_TIMESTAMP")
osslsigncode sign -pkcs12 "$VXRTUNE_SIGN_PKCS12" -readpass "$VXRTUNE_SIGN_PASSFILE" \
    -h sha256 -n "VXRTUNE" "${timestamp[@]}" -in "$file" -out "$file.signed" >/dev/null
mv -f "$file.signed" "$file"
echo "signed: $(basename "$file")${VXRTUNE_SIGN_TIMESTAMP:+, time-stamped}"
