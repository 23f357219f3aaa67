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
#   signatures/                           when signed: each signature alone (VXRTUNE.exe,
#                                         the uninstaller, the setup program) and
#                                         SHA256SUMS of those files before signing
#   winget/, scoop/                       the package managers' manifests of the
#                                         setup program and the portable zip
#                                         (tools/release/package_manifests.py)
#
# Same source, same bytes: two runs on one commit give the same files, at any
# path, time, time zone, locale or umask (docs/reproducing.md). The times the
# archives and the setup program must carry are the commit's (SOURCE_DATE_EPOCH,
# taken from git when not given). Signing is a step on top of those files: a
# signed file with its signature removed is the unsigned one, and with
# --signatures a rebuild attaches a release's published signatures and gives
# its signed files bit for bit.
#
# It prints, and writes into README.txt, whether each bundled tool carries an
# Authenticode signature and whose, with a warning for each that does not.
#
# The version and the models come from the build (its vxrtune_facts.json,
# generated from the top of CMakeLists.txt); the maker's name and copyright notice from VXRTUNE.exe's version record; the
# licence texts from the toolkit's source tree.
#
# Usage: bash tools/release.sh [--no-build] [--out DIR] [--download-url TEMPLATE]
#                               [--timestamp URL] [--signatures DIR]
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
#   --signatures DIR
#                attach the signatures in DIR (a release's signatures/ folder)
#                instead of signing with a certificate: a rebuild of that
#                release's commit then gives its signed files
#
# Environment:
#   VXRTUNE_SIGN_PKCS12     code-signing certificate and key (PKCS#12 file); when set,
#   VXRTUNE_SIGN_PASSWORD   VXRTUNE.exe, the setup program and its uninstaller are
#                           signed with osslsigncode (the password goes through a
#                           private temporary file, never a command line)
#   VXRTUNE_SIGN_TIMESTAMP  RFC 3161 time-stamp server: the signatures are time-stamped
#                           there and stay valid after the certificate expires
#   VXRTUNE_SIGN_CAFILE     the certificates that --signatures checks the attached
#                           signatures against (default: the system's)
#   SOURCE_DATE_EPOCH       the time the archives' and the setup's files carry
#                           (default: the commit's, from git)
#   VXRTUNE_WIN_BUILD       the cross-build folder (default build-win)
#   VXRTUNE_CACHE           where the toolkit and its source are (default /var/cache/vxrtune)
set -euo pipefail

SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
HERE=$SRC/tools/release
BUILD=${VXRTUNE_WIN_BUILD:-$SRC/build-win}
CACHE=${VXRTUNE_CACHE:-/var/cache/vxrtune}
OUT=$SRC/dist
BUILD_FIRST=1
SIGNATURES_IN=
DOWNLOAD_PLACEHOLDER='https://downloads.example.invalid/vxrtune/{version}/{file}'
DOWNLOAD_URL=$DOWNLOAD_PLACEHOLDER
while [ $# -gt 0 ]; do
    case $1 in
        --no-build) BUILD_FIRST=0 ;;
        --out) OUT=${2:?--out needs a folder}; shift ;;
        --download-url) DOWNLOAD_URL=${2:?--download-url needs an address template}; shift ;;
        --timestamp) export VXRTUNE_SIGN_TIMESTAMP=${2:?--timestamp needs a server address}; shift ;;
        --signatures) SIGNATURES_IN=${2:?--signatures needs a folder}; shift ;;
        -h|--help) sed -n '2,/^set -euo pipefail$/{/^set /!p}' "$0" | sed "s|\$DOWNLOAD_PLACEHOLDER|$DOWNLOAD_PLACEHOLDER|"; exit 0 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

OUT=$(realpath -m "$OUT")   # the archives are packed from another folder
log() { printf '[release %s] %s\n' "$(date +%H:%M:%S)" "$*"; }
die() { log "ERROR: $*" >&2; exit 1; }

# --- same source, same bytes ----------------------------------------------------
# Nothing below may depend on this machine's clock, zone, locale or umask.
umask 022
export TZ=UTC LC_ALL=C.UTF-8
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$SRC" log -1 --format=%ct 2>/dev/null) \
        || die "not a git checkout: give SOURCE_DATE_EPOCH (the commit's time, in seconds since 1970)"
fi
case $SOURCE_DATE_EPOCH in ''|*[!0-9]*) die "SOURCE_DATE_EPOCH is not a number of seconds: $SOURCE_DATE_EPOCH" ;; esac
export SOURCE_DATE_EPOCH
# settle FOLDER...: the commit's time and fixed permissions on every file, so
# that the archives and the setup program record the same whoever packs them.
settle() {
    chmod -R u=rwX,go=rX "$@"
    find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
# pack_zip ZIP FOLDER: FOLDER (under $WORK) zipped, its members in a fixed
# order and without owners or extra time fields.
pack_zip() {
    (cd "$WORK" && find "$2" -print | LC_ALL=C sort | zip -q -X -@ "$1")
}

# --- tools ------------------------------------------------------------------
PACKAGES=(nsis osslsigncode zip unzip openssl python3 python3-pefile mingw-w64-i686-dev)
. "$SRC/tools/packages.sh"
install_missing_packages "${PACKAGES[@]}" || die "package installation failed"
PY=/usr/bin/python3
# What a rebuild must match (docs/reproducing.md).
log "tools: $(dpkg-query -W -f '${Package} ${Version}\n' g++-mingw-w64-i686-posix binutils-mingw-w64-i686 \
    mingw-w64-i686-dev cmake nsis zip osslsigncode 2>/dev/null | paste -sd, | sed 's/,/, /g')"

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
SIGNED=0
if [ -n "$SIGNATURES_IN" ]; then
    [ -d "$SIGNATURES_IN" ] || die "--signatures: no folder $SIGNATURES_IN"
    unset VXRTUNE_SIGN_PKCS12
    export VXRTUNE_SIGNATURES_IN=$(realpath "$SIGNATURES_IN")
    SIGNED=1
    log "attaching the signatures in $VXRTUNE_SIGNATURES_IN"
elif [ -n "${VXRTUNE_SIGN_PKCS12:-}" ]; then
    [ -f "$VXRTUNE_SIGN_PKCS12" ] || die "VXRTUNE_SIGN_PKCS12: no such file"
    [ -n "${VXRTUNE_SIGN_PASSWORD+set}" ] || die "VXRTUNE_SIGN_PKCS12 is set but VXRTUNE_SIGN_PASSWORD is not"
    # printf is a shell builtin: the password reaches the file without any
    # process seeing it in its arguments. The folder is removed on exit.
    (umask 077 && printf '%s' "$VXRTUNE_SIGN_PASSWORD" >"$WORK/signpass")
    export VXRTUNE_SIGN_PKCS12=$(realpath "$VXRTUNE_SIGN_PKCS12") VXRTUNE_SIGN_PASSFILE=$WORK/signpass
    unset VXRTUNE_SIGN_PASSWORD
    SIGNED=1
    log "signing with $(basename "$VXRTUNE_SIGN_PKCS12")${VXRTUNE_SIGN_TIMESTAMP:+, time-stamped by $VXRTUNE_SIGN_TIMESTAMP}"
else
    unset VXRTUNE_SIGN_PKCS12
    log "no code-signing certificate (VXRTUNE_SIGN_PKCS12): the artefacts are UNSIGNED"
fi
# sign.sh leaves each signature alone and the digest of each file it signed
# here: the release publishes them (signatures/).
export VXRTUNE_SIGNATURES_OUT=$WORK/detached
mkdir -p "$VXRTUNE_SIGNATURES_OUT"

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
if [ $SIGNED = 1 ]; then
    bash "$HERE/sign.sh" "$STAGE/VXRTUNE.exe" \
        || die "cannot sign VXRTUNE.exe ($([ -n "$SIGNATURES_IN" ] && echo "its signature in $SIGNATURES_IN does not fit it" || echo "wrong certificate or password?"))"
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

# The bundled tools, which the setup installs for all users, staged so that
# their times too are the commit's.
BUILT_TOOLS=$($PY "$HERE/tool_signatures.py" --folder "$BUILD") || die "cannot find the bundled tools"
TOOLS=$WORK/tools
mkdir "$TOOLS"
for model in $MODELS; do
    cp "$BUILT_TOOLS/$model.exe" "$TOOLS/" || die "no bundled tool $model.exe in $BUILT_TOOLS"
done
settle "$STAGE" "$KIT" "$TOOLS"
mkdir -p "$OUT"
rm -f "$OUT/$NAME-win32-portable.zip" "$OUT/$NAME-win32-relink.zip" "$OUT/$NAME-setup.exe" "$OUT/SHA256SUMS"
rm -rf "$OUT/winget" "$OUT/scoop" "$OUT/policies" "$OUT/signatures"
cp -r "$STAGE/policies" "$OUT/policies"
# The archives and the installer each keep one core busy: they are made at
# the same time, from the same staged files, which nothing changes now.
log "packing the archives and building the installer (makensis, a few minutes)"
(pack_zip "$OUT/$NAME-win32-portable.zip" "$NAME-win32-portable" \
    && pack_zip "$OUT/$NAME-win32-relink.zip" "$NAME-win32-relink") &
zips=$!
bash "$HERE/make-installer.sh" "$STAGE" "$OUT/$NAME-setup.exe" "$VERSION" "$VERSION4" "$PUBLISHER" "$COPYRIGHT" \
    "$MODELS" "$TOOLS" || { kill "$zips" 2>/dev/null; wait "$zips" || true; die "the installer failed"; }
wait "$zips" || die "zip failed"
(cd "$OUT" && sha256sum "$NAME-win32-portable.zip" "$NAME-win32-relink.zip" "$NAME-setup.exe" >SHA256SUMS)
if [ $SIGNED = 1 ]; then
    mkdir "$OUT/signatures"
    LC_ALL=C sort -k2 "$VXRTUNE_SIGNATURES_OUT/SHA256SUMS" >"$OUT/signatures/SHA256SUMS"
    cp "$VXRTUNE_SIGNATURES_OUT"/*.sig "$OUT/signatures/"
fi
$PY "$HERE/package_manifests.py" --out "$OUT" --version "$VERSION" --setup "$OUT/$NAME-setup.exe" \
    --portable "$OUT/$NAME-win32-portable.zip" --url-template "$DOWNLOAD_URL" \
    --publisher "$PUBLISHER" --copyright "$COPYRIGHT" >"$WORK/manifests.log" || die "the manifests failed"
[ "$DOWNLOAD_URL" = "$DOWNLOAD_PLACEHOLDER" ] \
    && log "the manifests name a placeholder download address (--download-url)"

for f in "$NAME-win32-portable.zip" "$NAME-win32-relink.zip" "$NAME-setup.exe" SHA256SUMS \
         $(sed -n 's/^manifest: //p' "$WORK/manifests.log") \
         $(sed -n 's|^template: |policies/|p' "$WORK/policies.log") \
         $([ $SIGNED = 0 ] || (cd "$OUT" && ls -d signatures/*)); do
    printf '  %-42s %12s bytes\n' "$f" "$(stat -c %s "$OUT/$f")"
done
log "done: $OUT ($([ $SIGNED = 1 ] && echo signed || echo UNSIGNED))"
