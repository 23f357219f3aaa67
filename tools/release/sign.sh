#!/usr/bin/env bash
# Signs one Windows executable in place with osslsigncode (Authenticode,
# SHA-256). The certificate comes from VXRTUNE_SIGN_PKCS12; the password is
# read from the file VXRTUNE_SIGN_PASSFILE (private, made by release.sh), so
# it never appears on a command line.
#
#   sign.sh FILE
set -euo pipefail
file=$1
: "${VXRTUNE_SIGN_PKCS12:?}" "${VXRTUNE_SIGN_PASSFILE:?}"
osslsigncode sign -pkcs12 "$VXRTUNE_SIGN_PKCS12" -readpass "$VXRTUNE_SIGN_PASSFILE" \
    -h sha256 -n "VXRTUNE" -in "$file" -out "$file.signed" >/dev/null
mv -f "$file.signed" "$file"
echo "signed: $(basename "$file")"
