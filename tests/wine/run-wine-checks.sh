#!/usr/bin/env bash
# Runs the Windows VXRTUNE.exe under wine on a private X server, home and
# WINEPREFIX and checks what a user would see and get (tests/system/run_wine.py
# says what). Ends with "wine: N passed, N failed".
#
# Usage: tests/wine/run-wine-checks.sh [path/to/VXRTUNE.exe]
#   default: build-win/VXRTUNE.exe (from tools/windows/build-windows.sh)
# Environment:
#   OUT                    folder for the screenshots (default /tmp/vxrtune-wine-checks)
#   VXRTUNE_LINUX_EXE      Linux build to compare the looks with (default: build/VXRTUNE)
#   VXRTUNE_KEEP_PREFIX=1  keep the private session folder, prefix included
#   VXRTUNE_WINE_READY=1   skip tools/windows/setup-wine32.sh (the caller ran it)
#   VXRTUNE_WINE_LANES     scenarios at a time (default 2, 1 where 32-bit programs
#                          are emulated); VXRTUNE_WINE_TEMPLATE:
#                          the folder of the prepared prefixes (tests/system/wine/prefix.py)
set -uo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ "${VXRTUNE_WINE_READY:-0}" = 1 ] || bash "$SRC/tools/windows/setup-wine32.sh" || { echo "wine setup failed" >&2; exit 2; }
exec bash "$SRC/tests/system/run.sh" run_wine "$@"
