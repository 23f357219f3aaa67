#!/usr/bin/env bash
# The Windows chain: cross-builds the 32-bit VXRTUNE.exe (building the static
# toolkit first when none is cached), prepares wine for 32-bit programs, and
# runs the wine checks on the executable. Prints how long each step took and
# ends with the checks' summary line.
#
# Environment: as tools/windows/build-windows.sh and tests/wine/run-wine-checks.sh.
set -euo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

step() { # step NAME command...: runs it, then prints its time
    local name=$1 t0=$SECONDS rc=0; shift
    "$@" || rc=$?
    printf '[windows] %-28s %4d s%s\n' "$name" $((SECONDS - t0)) "$([ $rc = 0 ] || echo "  FAILED ($rc)")"
    return $rc
}

step "cross-build (toolkit+exe)" bash "$SRC/tools/windows/build-windows.sh"
step "wine for 32-bit programs" bash "$SRC/tools/windows/setup-wine32.sh"
step "wine checks" bash "$SRC/tests/wine/run-wine-checks.sh" "${VXRTUNE_WIN_BUILD:-$SRC/build-win}/VXRTUNE.exe"
