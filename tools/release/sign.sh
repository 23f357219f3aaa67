#!/usr/bin/env bash
# Signs one Windows executable in place (Authenticode, SHA-256), on top of its
# bytes: the signature removed, the file is what it was.
#
# With a certificate (VXRTUNE_SIGN_PKCS12) it signs with osslsigncode; the
# password is read from the file VXRTUNE_SIGN_PASSFILE (private, made by
# release.sh), so it never appears on a command line. With
# VXRTUNE_SIGN_TIMESTAMP set to the address of an RFC 3161 time-stamp server,
# the signature is time-stamped there: Windows then accepts it after the
# certificate has expired. There is no default server: without it the
# signature is valid only while the certificate is.
#
# With VXRTUNE_SIGNATURES_IN (a released signatures/ folder) it attaches the
# signature NAME.sig from there instead, checked against VXRTUNE_SIGN_CAFILE
# (default: the system's certificates): a rebuild then gives the released
# signed file bit for bit.
#
# Either way, when VXRTUNE_SIGNATURES_OUT is set, the signature alone goes to
# NAME.sig there and the file's digest before signing is added to SHA256SUMS
# there.
#
#   sign.sh FILE [NAME]      NAME: the file's name in the release (default FILE's)
set -euo pipefail
file=$1
name=${2:-$(basename "$file")}
case $name in */*|.*|'') echo "sign.sh: not a file name: $name" >&2; exit 2 ;; esac
unsigned=$(sha256sum "$file" | cut -d' ' -f1)
if [ -n "${VXRTUNE_SIGNATURES_IN:-}" ]; then
    signature=$VXRTUNE_SIGNATURES_IN/$name.sig
    [ -f "$signature" ] || { echo "sign.sh: no signature $signature" >&2; exit 1; }
    cafile=()
    [ -n "${VXRTUNE_SIGN_CAFILE:-}" ] && cafile=(-CAfile "$VXRTUNE_SIGN_CAFILE")
    # It fails when the signature is not one of this file's bytes.
    osslsigncode attach-signature -sigin "$signature" "${cafile[@]}" \
        -in "$file" -out "$file.signed" >/dev/null
    how=attached
else
    : "${VXRTUNE_SIGN_PKCS12:?}" "${VXRTUNE_SIGN_PASSFILE:?}"
    timestamp=()
    [ -n "${VXRTUNE_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$VXRTUNE_SIGN_TIMESTAMP")
    osslsigncode sign -pkcs12 "$VXRTUNE_SIGN_PKCS12" -readpass "$VXRTUNE_SIGN_PASSFILE" \
        -h sha256 -n "VXRTUNE" "${timestamp[@]}" -in "$file" -out "$file.signed" >/dev/null
    how=signed
fi
if [ -n "${VXRTUNE_SIGNATURES_OUT:-}" ]; then
    osslsigncode extract-signature -in "$file.signed" -out "$VXRTUNE_SIGNATURES_OUT/$name.sig" >/dev/null
    printf '%s  %s\n' "$unsigned" "$name" >>"$VXRTUNE_SIGNATURES_OUT/SHA256SUMS"
fi
mv -f "$file.signed" "$file"
echo "$how: $name${VXRTUNE_SIGN_TIMESTAMP:+, time-stamped}"
