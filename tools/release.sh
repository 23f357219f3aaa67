#!/usr/bin/env bash
# Makes what a Windows user downloads, into dist/:
#
#   VXRTUNE-<version>-win32-portable.zip  VXRTUNE.exe, README.txt, COPYRIGHT.txt,
#                                         THIRD-PARTY-NOTICES.txt, policies/
#   policies/                             the Group Policy templates: VXRTUNE.admx,
#                                         en-US/ and zh-CN/VXRTUNE.adml, from the
#                                         table the launcher reads its policies by
#                                         (tools/release/policy_templates.py)
#   VXRTUNE-<version>-win32-relink.zip    the launcher's objects and libraries and the
#                                         command that links them against another Qt
#   VXRTUNE-<version>-setup.exe           the installer (NSIS), per user or, with
#                                         /AllUsers, for all users (the bundled
#                                         tools beside the launcher)
#   SHA256SUMS                            of the three
#   winget/, scoop/                       the package managers' manifests of the
#                                         setup program and the portable zip
#                                         (tools/release/package_manifests.py)
#
# It prints, and writes into README.txt, whether each bundled tool carries an
# Authenticode signature and whose, with a warning for each that does not.
#
# The version and the models come from the build (its vxrtune_facts.json,
# generated from the top of CMakeLists.txt); the maker's name and copyright notice from VXRTUNE.exe's version record; the
# licence texts from the toolkit's source tree.
#
# Usage: bash tools/release.sh [--no-build] [--out DIR] [--download-url TEMPLATE]
#                               [--timestamp URL]
#   --no-build   use build-win/ as it is (default: bring it up to date first
#                with tools/windows/build-windows.sh)
#   --out DIR    write the artefacts to DIR instead of dist/
#   --download-url TEMPLATE
#                where the artefacts will be published, for the manifests:
#                {version} and {file} (an artefact's file name) are filled in
#                (default, a placeholder: $DOWNLOAD_PLACEHOLDER)
#   --timestamp URL
#                RFC 3161 time-stamp server for the signatures (the same as
#                VXRTUNE_SIGN_TIMESTAMP; none by default)
#
# Environment:
#   VXRTUNE_SIGN_PKCS12     code-signing certificate and key (PKCS#12 file); when set,
#   VXRTUNE_SIGN_PASSWORD   VXRTUNE.exe, the setup program and its uninstaller are
#                           signed with osslsigncode (the password goes through a
#                           private temporary file, never a command line)
#   VXRTUNE_SIGN_TIMESTAMP  RFC 3161 time-stamp server: the signatures are time-stamped
#                           there and stay valid after the certificate expires
#   VXRTUNE_WIN_BUILD       the cross-build folder (default build-win)
#   VXRTUNE_CACHE           where the toolkit and its source are (default /var/cache/vxrtune)
set -euo pipefail

SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
HERE=$SRC/tools/release
BUILD=${VXRTUNE_WIN_BUILD:-$SRC/build-win}
CACHE=${VXRTUNE_CACHE:-/var/cache/vxrtune}
OUT=$SRC/dist
BUILD_FIRST=1
DOWNLOAD_PLACEHOLDER='https://downloads.example.invalid/vxrtune/{version}/{file}'
DOWNLOAD_URL=$DOWNLOAD_PLACEHOLDER
while [ $# -gt 0 ]; do
    case $1 in
        --no-build) BUILD_FIRST=0 ;;
        --out) OUT=${2:?--out needs a folder}; shift ;;
        --download-url) DOWNLOAD_URL=${2:?--download-url needs an address template}; shift ;;
        --timestamp) export VXRTUNE_SIGN_TIMESTAMP=${2:?--timestamp needs a server address}; shift ;;
        -h|--help) sed -n '2,/^set -euo pipefail$/{/^set /!p}' "$0" | sed "s|\$DOWNLOAD_PLACEHOLDER|$DOWNLOAD_PLACEHOLDER|"; exit 0 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

OUT=$(realpath -m "$OUT")   # the archives are packed from another folder
log() { printf '[release %s] %s\n' "$(date +%H:%M:%S)" "$*"; }
die() { log "ERROR: $*" >&2; exit 1; }

# --- tools ------------------------------------------------------------------
PACKAGES=(nsis osslsigncode zip unzip openssl python3 python3-pefile mingw-w64-i686-dev)
. "$SRC/tools/packages.sh"
install_missing_packages "${PACKAGES[@]}" || die "package installation failed"
PY=/usr/bin/python3

# --- the build ----------------------------------------------------------------
if [ $BUILD_FIRST = 1 ]; then
    VXRTUNE_WIN_BUILD=$BUILD bash "$SRC/tools/windows/build-windows.sh" || die "the cross-build failed"
fi
EXE=$BUILD/VXRTUNE.exe
FACTS=$BUILD/vxrtune_facts.json
[ -f "$EXE" ] && [ -f "$FACTS" ] || die "no $EXE (run tools/windows/build-windows.sh)"
fact() { # fact KEY: a value of the build's facts; a list comes space-separated
    $PY -c 'import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))[sys.argv[2]]
print(" ".join(value) if isinstance(value, list) else value)' "$FACTS" "$1"
}
VERSION=$(fact release_version)
VERSION4=$(fact version)
LABEL=$(fact version_label)
MODELS=$(fact models)
[ -n "$VERSION" ] && [ -n "$VERSION4" ] && [ -n "$LABEL" ] && [ -n "$MODELS" ] || die "no version or models in $FACTS"
# "A, B or C" for the README.
MODEL_LIST=$(echo "$MODELS" | sed -e 's/ /, /g' -e 's/, \([^,]*\)$/ or \1/')
{ read -r PUBLISHER; read -r COPYRIGHT; read -r TRADEMARKS; } \
    < <($PY "$HERE/version_record.py" "$EXE" CompanyName LegalCopyright LegalTrademarks)
[ -n "${TRADEMARKS:-}" ] || die "cannot read the version record of $EXE"
QT_SRC=$(find "$CACHE/src" -maxdepth 1 -type d -name 'qtbase-everywhere-src-5.15.*' 2>/dev/null | head -n1)
[ -n "$QT_SRC" ] || die "no toolkit source tree in $CACHE/src (tools/windows/build-windows.sh unpacks it)"
log "VXRTUNE $VERSION ($LABEL) by $PUBLISHER, toolkit source $(basename "$QT_SRC")"

# --- signing ------------------------------------------------------------------
WORK=$(mktemp -d /tmp/vxrtune-release.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
if [ -n "${VXRTUNE_SIGN_PKCS12:-}" ]; then
    [ -f "$VXRTUNE_SIGN_PKCS12" ] || die "VXRTUNE_SIGN_PKCS12: no such file"
    [ -n "${VXRTUNE_SIGN_PASSWORD+set}" ] || die "VXRTUNE_SIGN_PKCS12 is set but VXRTUNE_SIGN_PASSWORD is not"
    # printf is a shell builtin: the password reaches the file without any
    # process seeing it in its arguments. The folder is removed on exit.
    (umask 077 && printf '%s' "$VXRTUNE_SIGN_PASSWORD" >"$WORK/signpass")
    export VXRTUNE_SIGN_PKCS12=$(realpath "$VXRTUNE_SIGN_PKCS12") VXRTUNE_SIGN_PASSFILE=$WORK/signpass
    unset VXRTUNE_SIGN_PASSWORD
    log "signing with $(basename "$VXRTUNE_SIGN_PKCS12")${VXRTUNE_SIGN_TIMESTAMP:+, time-stamped by $VXRTUNE_SIGN_TIMESTAMP}"
else
    unset VXRTUNE_SIGN_PKCS12
    log "no code-signing certificate (VXRTUNE_SIGN_PKCS12): the artefacts are UNSIGNED"
fi

# --- the bundled tools' signatures ----------------------------------------------
# Windows 11's Smart App Control judges each tool by its own signature.
$PY "$HERE/tool_signatures.py" "$BUILD" >"$WORK/signatures" 2>"$WORK/unsigned" \
    || die "cannot list the bundled tools' signatures: $(cat "$WORK/unsigned")"
log "the bundled tools' signatures:"
cat "$WORK/signatures"
while read -r warning; do log "$warning"; done <"$WORK/unsigned"

# --- what the user gets ---------------------------------------------------------
NAME=VXRTUNE-$VERSION
STAGE=$WORK/$NAME-win32-portable
mkdir -p "$STAGE"
cp "$EXE" "$STAGE/VXRTUNE.exe"
if [ -n "${VXRTUNE_SIGN_PKCS12:-}" ]; then
    bash "$HERE/sign.sh" "$STAGE/VXRTUNE.exe" || die "cannot sign VXRTUNE.exe (wrong certificate or password?)"
fi
sed -e "s/@VERSION@/$VERSION/g" -e "s/@LABEL@/$LABEL/g" -e "s/@MODELS@/$MODEL_LIST/g" "$HERE/README.txt.in" \
    | awk -v list="$WORK/signatures" '$0 == "@TOOL_SIGNATURES@" { while ((getline l < list) > 0) print l; next } { print }' \
    | sed 's/$/\r/' >"$STAGE/README.txt"
printf 'VXRTUNE %s\r\n\r\n%s\r\n%s\r\n' "$VERSION" "$COPYRIGHT" "$TRADEMARKS" >"$STAGE/COPYRIGHT.txt"
$PY "$HERE/notices.py" "$QT_SRC" "$HERE/third-party.list" "$STAGE/THIRD-PARTY-NOTICES.txt" \
    /usr/share/doc/mingw-w64-i686-dev/copyright >"$WORK/notices.log" || die "notices failed"
log "third-party notices: $(grep -c '^notice:' "$WORK/notices.log")"
# The administrators' templates, from the launcher's own policy table.
$PY "$HERE/policy_templates.py" "$SRC/src/core/policy/policytable.json" "$STAGE/policies" \
    >"$WORK/policies.log" || die "the policy templates failed"

KIT=$WORK/$NAME-win32-relink
bash "$HERE/relink-kit.sh" "$BUILD" "$KIT" "$VERSION" "$STAGE/THIRD-PARTY-NOTICES.txt" || die "relink kit failed"
cp "$STAGE/COPYRIGHT.txt" "$KIT/"

# The bundled tools, which the setup installs for all users.
TOOLS=$($PY "$HERE/tool_signatures.py" --folder "$BUILD") || die "cannot find the bundled tools"
mkdir -p "$OUT"
rm -f "$OUT/$NAME-win32-portable.zip" "$OUT/$NAME-win32-relink.zip" "$OUT/$NAME-setup.exe" "$OUT/SHA256SUMS"
rm -rf "$OUT/winget" "$OUT/scoop" "$OUT/policies"
cp -r "$STAGE/policies" "$OUT/policies"
# The archives and the installer each keep one core busy: they are made at
# the same time, from the same staged files, which nothing changes now.
log "packing the archives and building the installer (makensis, a few minutes)"
(cd "$WORK" && zip -q -r -X "$OUT/$NAME-win32-portable.zip" "$NAME-win32-portable" \
    && zip -q -r -X "$OUT/$NAME-win32-relink.zip" "$NAME-win32-relink") &
zips=$!
bash "$HERE/make-installer.sh" "$STAGE" "$OUT/$NAME-setup.exe" "$VERSION" "$VERSION4" "$PUBLISHER" "$COPYRIGHT" \
    "$MODELS" "$TOOLS" || { kill "$zips" 2>/dev/null; wait "$zips" || true; die "the installer failed"; }
wait "$zips" || die "zip failed"
(cd "$OUT" && sha256sum "$NAME-win32-portable.zip" "$NAME-win32-relink.zip" "$NAME-setup.exe" >SHA256SUMS)
$PY "$HERE/package_manifests.py" --out "$OUT" --version "$VERSION" --setup "$OUT/$NAME-setup.exe" \
    --portable "$OUT/$NAME-win32-portable.zip" --url-template "$DOWNLOAD_URL" \
    --publisher "$PUBLISHER" --copyright "$COPYRIGHT" >"$WORK/manifests.log" || die "the manifests failed"
[ "$DOWNLOAD_URL" = "$DOWNLOAD_PLACEHOLDER" ] \
    && log "the manifests name a placeholder download address (--download-url)"

for f in "$NAME-win32-portable.zip" "$NAME-win32-relink.zip" "$NAME-setup.exe" SHA256SUMS \
         $(sed -n 's/^manifest: //p' "$WORK/manifests.log") \
         $(sed -n 's|^template: |policies/|p' "$WORK/policies.log"); do
    printf '  %-42s %12s bytes\n' "$f" "$(stat -c %s "$OUT/$f")"
done
log "done: $OUT ($([ -n "${VXRTUNE_SIGN_PKCS12:-}" ] && echo signed || echo UNSIGNED))"
