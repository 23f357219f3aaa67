#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the Linux suite (ctest),
# then the Windows chain (32-bit cross-build and its checks under wine; the
# first run on a machine builds the static toolkit, about half an hour).
# VXRTUNE_SKIP_WINDOWS=1 runs the Linux suite only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The whole run's start, for the total the Windows chain prints before its
# summary (which stays the last line).
export VXRTUNE_RUN_START=${VXRTUNE_RUN_START:-$(date +%s)}
step() { # step NAME command...: runs it, then prints its time
    local name=$1 t0=$SECONDS; shift
    "$@"
    printf '[linux] %-30s %4d s\n' "$name" $((SECONDS - t0))
}
step "set-up (packages)" bash "$root/tools/setup.sh"
# Warnings are errors here, so that none creeps in unseen.
step "build" bash "$root/tools/build.sh" -DVXRTUNE_WERROR=ON
step "tests (ctest)" bash -c 'cd "$1" && ctest --output-on-failure -j2' _ "${VXRTUNE_BUILD_DIR:-$root/build}"
if [ "${VXRTUNE_SKIP_WINDOWS:-0}" != 1 ]; then
    VXRTUNE_LINUX_EXE="${VXRTUNE_BUILD_DIR:-$root/build}/VXRTUNE" bash "$root/tools/windows/test-windows.sh"
else
    printf '[linux] %-30s %4d s\n' "total" $(($(date +%s) - VXRTUNE_RUN_START))
fi
