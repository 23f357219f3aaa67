#!/usr/bin/env bash
# Configures and builds the launcher into ./build: everything, or with
# --target NAME (repeatable) only that target and what it needs. Any other
# argument goes to the configuration (-DVXRTUNE_WERROR=ON, say).
# VXRTUNE_TOOLS_DIR, when set, names the folder with the six real tools;
# otherwise demo tools are built in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VXRTUNE_BUILD_DIR:-$root/build}"

args=(-DCMAKE_BUILD_TYPE=Release)
[ -n "${VXRTUNE_TOOLS_DIR:-}" ] && args+=("-DVXRTUNE_TOOLS_DIR=$VXRTUNE_TOOLS_DIR")
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --target)
            [ $# -ge 2 ] || { echo "tools/build.sh: --target needs a target's name (VXRTUNE, say)" >&2; exit 2; }
            targets+=(--target "$2")
            shift 2 ;;
        *)
            args+=("$1")
            shift ;;
    esac
done
cmake -S "$root" -B "$build" "${args[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
