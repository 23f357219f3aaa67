#!/usr/bin/env bash
# Makes a signed release with tools/release.sh and checks what a Windows user
# gets from it under 32-bit wine, on a private X server, home and WINEPREFIX
# (tests/system/run_release.py says what). Ends with "release: N passed, N failed".
#
# Usage: tests/wine/run-release-checks.sh [BUILD_DIR]   (default build-win, as
#        tools/windows/build-windows.sh leaves it)
# Environment: OUT (default /tmp/vxrtune-release-checks), VXRTUNE_QT_PREFIX,
#              VXRTUNE_KEEP_PREFIX=1 keeps the session folder, VXRTUNE_WINE_READY=1
#              skips tools/windows/setup-wine32.sh (the caller ran it),
#              VXRTUNE_WINE_LANES and VXRTUNE_WINE_TEMPLATE as for run-wine-checks.sh.
set -uo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ "${VXRTUNE_WINE_READY:-0}" = 1 ] || bash "$SRC/tools/windows/setup-wine32.sh" >/dev/null || { echo "wine setup failed" >&2; exit 2; }
exec bash "$SRC/tests/system/run.sh" run_release "$@"
