#!/usr/bin/env bash
# Builds the setup program with NSIS's makensis (tools/release/vxrtune.nsi).
# When VXRTUNE_SIGN_PKCS12 and VXRTUNE_SIGN_PASSFILE (or VXRTUNE_SIGNATURES_IN)
# are set, makensis signs the uninstaller it embeds and the finished setup
# program with sign.sh.
#
#   make-installer.sh STAGE_DIR OUTFILE VERSION VERSION4 PUBLISHER COPYRIGHT MODELS TOOLS_DIR
#                     [-DNAME=VALUE...]
#
# MODELS: the device models, space-separated, for the per-model shortcuts
# (release.sh takes them from the build's vxrtune_facts.json). TOOLS_DIR holds
# each model's tool as <model>.exe, for an installation for all users.
# Further -D definitions go to makensis as they are (the release checks pass
# ACCOUNT_TYPE).
set -euo pipefail
[ $# -ge 8 ] || { echo "usage: $0 STAGE_DIR OUTFILE VERSION VERSION4 PUBLISHER COPYRIGHT MODELS TOOLS_DIR [-DNAME=VALUE...]" >&2; exit 2; }
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
stage=$(cd "$1" && pwd)
out=$(realpath -m "$2")
version=$3 version4=$4 publisher=$5 copyright=$6 models=$7
tools=$(cd "$8" && pwd)
shift 8
for define in "$@"; do
    case $define in -D?*=*) ;; *) echo "make-installer: not a -DNAME=VALUE: $define" >&2; exit 2 ;; esac
done
[ -n "$models" ] || { echo "make-installer: no models given" >&2; exit 1; }
work=$(mktemp -d /tmp/vxrtune-installer.XXXXXX)
trap 'rm -rf "$work"' EXIT
# One File command a model: exactly the models' tools, whatever else the folder holds.
case $tools in *'"'*) echo "make-installer: a quote in $tools" >&2; exit 1 ;; esac
for model in $models; do
    [ -f "$tools/$model.exe" ] || { echo "make-installer: no $tools/$model.exe" >&2; exit 1; }
    printf 'File "%s"\n' "$tools/$model.exe"
done >"$work/tools.nsh"
args=(-V2 -NOCD -INPUTCHARSET UTF8
      "-DVERSION=$version" "-DVERSION4=$version4" "-DPUBLISHER=$publisher" "-DCOPYRIGHT=$copyright"
      "-DSTAGE=$stage" "-DICON=$SRC/resources/VXRTUNE.ico"
      "-DWELCOME_PICTURE=$SRC/resources/SetupWelcome.bmp" "-DOUTFILE=$out" "-DMODELS=$models"
      "-DTOOLS_FILES=$work/tools.nsh" "-DSETTLE=$HERE/pe_settle.py" "$@")
if [ -n "${VXRTUNE_SIGN_PKCS12:-}${VXRTUNE_SIGNATURES_IN:-}" ]; then
    args+=("-DSIGN=$HERE/sign.sh")
fi
makensis "${args[@]}" "$HERE/vxrtune.nsi"
[ -s "$out" ] || { echo "make-installer: makensis wrote no $out" >&2; exit 1; }
