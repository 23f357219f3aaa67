#!/usr/bin/env bash
# Runs a runner of the system checks: tests/system/run.sh MODULE [ARGS...]
# (MODULE: run_wine, run_release, run_scales, ...; see tests/system/__init__.py).
#
# The checks are a package, run from the top of the source tree; so that paths
# keep meaning what they meant in the caller's folder, an argument that names
# something there, and the folder after --out or --shots, is made absolute.
set -uo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
module=${1:?usage: tests/system/run.sh MODULE [ARGS...]}
shift
args=()
previous=
for arg in "$@"; do
    if [[ $arg != /* && $arg != -* ]] && { [ -e "$arg" ] || [[ $previous == --out || $previous == --shots ]]; }; then
        arg=$(realpath -m -- "$arg")
    fi
    args+=("$arg")
    previous=$arg
done
# The same for the paths the runners take from the environment.
for name in OUT VXRTUNE_LINUX_EXE VXRTUNE_WIN_BUILD VXRTUNE_QT_PREFIX VXRTUNE_CACHE VXRTUNE_WINE_TEMPLATE; do
    value=${!name:-}
    [ -z "$value" ] || [[ $value == /* ]] || export "$name=$(realpath -m -- "$value")"
done
cd "$SRC" || exit 2
# Where 32-bit programs go through qemu's user-mode emulator
# (tools/windows/setup-wine32.sh), a runner and all it starts stay on one core,
# VXRTUNE_WINE_CORE (default 0; the Windows chain gives its two lanes one core
# each). With the emulated threads of one wine process on two cores at once,
# the child of wine's double fork for a new process now and then hangs in the
# emulator before its exec, and the launcher's CreateProcess waits for it for
# good (docs/windows.md, "Starts that never come").
pin=()
if grep -qs '^enabled' /proc/sys/fs/binfmt_misc/qemu-i386; then
    pin=(taskset -c $(( ${VXRTUNE_WINE_CORE:-0} % $(nproc) )))
fi
# Debian's interpreter: pefile comes from its python3-pefile. -B: no compiled
# files in the source tree.
exec "${pin[@]}" /usr/bin/python3 -B -m "tests.system.$module" "${args[@]}"
