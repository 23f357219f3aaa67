#!/usr/bin/env bash
# Builds the setup program with NSIS's makensis (tools/release/vxrtune.nsi).
# When VXRTUNE_SIGN_PKCS12 and VXRTUNE_SIGN_PASSFILE are set, makensis signs
# the uninstaller it embeds and the finished setup program with sign.sh.
#
#   make-installer.sh STAGE_DIR OUTFILE VERSION VERSION4 PUBLISHER COPYRIGHT MODELS
#
# MODELS: the device models, space-separated, for the per-model shortcuts
# (release.sh takes them from the build's vxrtune_facts.json).
set -euo pipefail
[ $# -eq 7 ] || { echo "usage: $0 STAGE_DIR OUTFILE VERSION VERSION4 PUBLISHER COPYRIGHT MODELS" >&2; exit 2; }
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
stage=$(cd "$1" && pwd)
out=$(realpath -m "$2")
models=$7
[ -n "$models" ] || { echo "make-installer: no models given" >&2; exit 1; }
args=(-V2 -NOCD -INPUTCHARSET UTF8
      "-DVERSION=$3" "-DVERSION4=$4" "-DPUBLISHER=$5" "-DCOPYRIGHT=$6"
      "-DSTAGE=$stage" "-DICON=$SRC/resources/VXRTUNE.ico"
      "-DWELCOME_PICTURE=$SRC/resources/SetupWelcome.bmp" "-DOUTFILE=$out" "-DMODELS=$models")
if [ -n "${VXRTUNE_SIGN_PKCS12:-}" ]; then
    args+=("-DSIGN=$HERE/sign.sh")
fi
makensis "${args[@]}" "$HERE/vxrtune.nsi"
[ -s "$out" ] || { echo "make-installer: makensis wrote no $out" >&2; exit 1; }
