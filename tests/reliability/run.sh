#!/usr/bin/env bash
# The long reliability loops, with tools padded to the real tools' sizes so
# that a kill can land inside the copy of one:
#   - launchers killed at varied moments of a click's file work, for a
#     missing and for an outdated copy, each followed by a repairing click;
#   - two launchers clicking the same model at the same moment.
# Configures and builds ./build-reliability (-DVXRTUNE_FULLSIZE_DEMO_TOOLS=ON)
# on first use; later runs rebuild only what changed.
#
#   tests/reliability/run.sh [--kill-trials N] [--pair-trials N] [--no-build]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VXRTUNE_RELIABILITY_BUILD_DIR:-$root/build-reliability}"
kill_trials=50
pair_trials=20
do_build=1
while [ $# -gt 0 ]; do
    case "$1" in
        --kill-trials) kill_trials="$2"; shift 2 ;;
        --pair-trials) pair_trials="$2"; shift 2 ;;
        --no-build) do_build=0; shift ;;
        *) echo "usage: $0 [--kill-trials N] [--pair-trials N] [--no-build]" >&2; exit 2 ;;
    esac
done

if [ "$do_build" = 1 ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
        -DVXRTUNE_FULLSIZE_DEMO_TOOLS=ON >/dev/null
    cmake --build "$build" -j"${VXRTUNE_JOBS:-2}" \
        --target tst_reliability_loops tst_reliability vxrtune_clickdriver
fi

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANG=C.UTF-8
export VXRTUNE_KILL_TRIALS="$kill_trials" VXRTUNE_PAIR_TRIALS="$pair_trials"
cd "$build/tests"
# Every step inside is bounded; the outer bound only guards against the
# unforeseen. The odd disk and settings states run here too, on full-size tools.
timeout --kill-after=10 600 ./tst_reliability
timeout --kill-after=10 1200 ./tst_reliability_loops
