#!/bin/sh
# Compiles resources/VXRTUNE.rc with mingw's windres and reads the result back
# with tests/system/pe/rc.py (icon group IDI_ICON1, version record, application
# manifest, language 0x0409). Run by CTest when i686-w64-mingw32-windres is installed.
#
#   check_windows_rc.sh WINDRES RC_FILE PYTHON3 GENERATED_DIR FACTS
#
# GENERATED_DIR holds vxrtune_facts.h, which the build generates from the
# project version and the script includes; FACTS is the build's
# vxrtune_facts.json, the same facts for the read-back.
#
# The script is compiled twice: as for a release build (FILEFLAGS 0) and with
# _DEBUG defined (FILEFLAGS VS_FF_DEBUG). Both the .res form (read back) and
# the COFF object form that a mingw link takes must build.
set -eu

fail() {
    echo "check_windows_rc: FAIL: $*" >&2
    exit 1
}

[ $# -eq 5 ] || fail "usage: $0 WINDRES RC_FILE PYTHON3 GENERATED_DIR FACTS"
WINDRES=$1
RC=$2
PYTHON=$3
GENERATED=$4
FACTS=$5
HERE=$(cd "$(dirname "$0")" && pwd)
ICO=$(dirname "$RC")/VXRTUNE.ico

[ -x "$WINDRES" ] || command -v "$WINDRES" >/dev/null 2>&1 || fail "windres not found: $WINDRES"
[ -f "$RC" ] || fail "resource script missing: $RC"
[ -f "$ICO" ] || fail "icon missing: $ICO"
[ -f "$GENERATED/vxrtune_facts.h" ] || fail "generated facts header missing in $GENERATED"
[ -f "$FACTS" ] || fail "generated facts file missing: $FACTS"
[ -n "$PYTHON" ] && { [ -x "$PYTHON" ] || command -v "$PYTHON" >/dev/null 2>&1; } \
    || fail "python3 not found (needed to read back the .res)"

TMP=$(mktemp -d "${TMPDIR:-/tmp}/check_windows_rc.XXXXXX")
trap 'rm -rf "$TMP"' EXIT INT TERM

status=0
for variant in release debug; do
    if [ $variant = debug ]; then
        defs=-D_DEBUG
        flags=0x1
    else
        defs=
        flags=0x0
    fi
    echo "== $variant: $WINDRES $defs $RC"
    # Run from the temporary folder: the icon must be found next to the
    # script, as MSVC's rc finds it, not through the working directory.
    (cd "$TMP" && "$WINDRES" $defs -I "$GENERATED" -i "$RC" -O res -o "$TMP/$variant.res") \
        || fail "windres could not compile $RC to a .res ($variant)"
    (cd "$TMP" && "$WINDRES" $defs -I "$GENERATED" -i "$RC" -O coff -o "$TMP/$variant.o") \
        || fail "windres could not compile $RC to an object ($variant)"
    [ -s "$TMP/$variant.o" ] || fail "empty object from windres ($variant)"
    # The reader is a module of the checks' package, run from the source tree's top.
    if ! (cd "$HERE/.." && "$PYTHON" -B -m tests.system.pe.rc "$TMP/$variant.res" "$ICO" "$RC" $flags "$FACTS"); then
        echo "check_windows_rc: FAIL: the $variant resources of $RC do not match the expected record (see FAIL lines above)" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "check_windows_rc: all checks passed"
exit $status
