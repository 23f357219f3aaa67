#!/usr/bin/env bash
# Configures and builds the launcher into ./build. VXRTUNE_TOOLS_DIR, when
# set, names the folder with the six real tools; otherwise demo tools are
# built in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VXRTUNE_BUILD_DIR:-$root/build}"

args=(-DCMAKE_BUILD_TYPE=Release)
[ -n "${VXRTUNE_TOOLS_DIR:-}" ] && args+=("-DVXRTUNE_TOOLS_DIR=$VXRTUNE_TOOLS_DIR")
cmake -S "$root" -B "$build" "${args[@]}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
