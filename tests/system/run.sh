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
# Debian's interpreter: pefile comes from its python3-pefile. -B: no compiled
# files in the source tree.
exec /usr/bin/python3 -B -m "tests.system.$module" "${args[@]}"
