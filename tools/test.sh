#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the Linux suite (ctest),
# then the Windows chain (32-bit cross-build and its checks under wine; the
# first run on a machine builds the static toolkit, about half an hour).
# VXRTUNE_SKIP_WINDOWS=1 runs the Linux suite only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh"
# Warnings are errors here, so that none creeps in unseen.
bash "$root/tools/build.sh" -DVXRTUNE_WERROR=ON
(cd "${VXRTUNE_BUILD_DIR:-$root/build}" && ctest --output-on-failure -j2)
if [ "${VXRTUNE_SKIP_WINDOWS:-0}" != 1 ]; then
    VXRTUNE_LINUX_EXE="${VXRTUNE_BUILD_DIR:-$root/build}/VXRTUNE" bash "$root/tools/windows/test-windows.sh"
fi
