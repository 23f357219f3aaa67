#!/usr/bin/env bash
# Many rounds of launcher up, a click on a model, the tool's start, the close
# button and the launcher's end, with the Windows VXRTUNE.exe under wine, to
# catch a start that never comes and a launcher that does not end
# (tests/system/run_stress.py says what a round is and what a stuck round
# leaves in the log folder). Run on demand; no regular check runs it.
#
#   tools/windows/stress-start.sh [VXRTUNE.exe] [--rounds N] [--hogs N] [--busy-prefix]
#                                 [--fallback-every K] [--start-timeout S] [--close-timeout S]
#                                 [--winedebug CHANNELS] [--env NAME=VALUE] [--log DIR] [--keep]
#
# Default executable: $VXRTUNE_WIN_BUILD/VXRTUNE.exe (build-win/, from
# tools/windows/build-windows.sh). Prints a line per round and ends with
# "stress: N rounds, K stuck"; exit code 0 when no round went wrong.
# The machine must run 32-bit programs under wine: tools/windows/setup-wine32.sh
# (with VXRTUNE_I386_VIA_QEMU=1 through qemu's user-mode emulator) runs first
# unless VXRTUNE_WINE_READY=1. On a shared machine run it under nice.
set -uo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ "${VXRTUNE_WINE_READY:-0}" = 1 ] || bash "$SRC/tools/windows/setup-wine32.sh" || { echo "wine setup failed" >&2; exit 2; }
exec bash "$SRC/tests/system/run.sh" run_stress "$@"
