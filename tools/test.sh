#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the Linux suite (ctest)
# and the Windows chain (32-bit cross-build and its checks under wine; the
# first run on a machine builds the static toolkit, about half an hour).
# VXRTUNE_SKIP_WINDOWS=1 runs the Linux suite only.
#
# The Windows chain starts beside the Linux build and suite as soon as the
# packages are in: the Linux suite spends most of its time waiting (windows,
# timers, tools that start), and the chain's first long steps (the cross-build,
# the toolkit on a new machine, the release) need no Linux build. The chain's
# lines show as they come, the Linux side's in one block when it has finished,
# and the chain's summary stays the last line.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VXRTUNE_BUILD_DIR:-$root/build}"
# The whole run's start, for the total the Windows chain prints before its
# summary.
export VXRTUNE_RUN_START=${VXRTUNE_RUN_START:-$(date +%s)}
step() { # step NAME command...: runs it, then prints its time
    local name=$1 t0=$SECONDS rc=0; shift
    "$@" || rc=$?
    printf '[linux] %-30s %4d s%s\n' "$name" $((SECONDS - t0)) "$([ $rc = 0 ] || echo "  FAILED ($rc)")"
    return $rc
}
ctest_step() { step "tests (ctest)" bash -c 'cd "$1" && ctest --output-on-failure -j2' _ "$build"; }

step "set-up (packages)" bash "$root/tools/setup.sh"
# Warnings are errors here, so that none creeps in unseen.
linux_build() { step "build" bash "$root/tools/build.sh" -DVXRTUNE_WERROR=ON; }

if [ "${VXRTUNE_SKIP_WINDOWS:-0}" = 1 ]; then
    linux_build
    ctest_step
    printf '[linux] %-30s %4d s\n' "total" $(($(date +%s) - VXRTUNE_RUN_START))
    exit 0
fi

suite=$(mktemp -d /tmp/vxrtune-linux-suite.XXXXXX)
linux=
# The Linux side is a process group of its own, ended with the run.
trap '[ -z "$linux" ] || kill -- -"$linux" 2>/dev/null; rm -rf "$suite"' EXIT
set -m
(
    rc=0
    {
        linux_build || rc=$?
        # The wine checks wait for this (they compare with the Linux window).
        touch "$suite/built"
        [ $rc != 0 ] || ctest_step || rc=$?
    } >"$suite/log" 2>&1
    echo $rc >"$suite/rc"
) &
linux=$!
set +m

# relay: passes the chain's lines on one line late, so that the Linux side's
# block, shown as soon as it is done, can still come before the chain's last
# line.
show_suite() { [ -e "$suite/shown" ] || { cat "$suite/log"; touch "$suite/shown"; }; }
relay() {
    local held= have=0
    while IFS= read -r line; do
        [ $have = 0 ] || printf '%s\n' "$held"
        held=$line have=1
        [ ! -e "$suite/rc" ] || show_suite
    done
    while [ ! -e "$suite/rc" ]; do sleep 1; done
    show_suite
    [ $have = 0 ] || printf '%s\n' "$held"
}
set +e
VXRTUNE_LINUX_EXE="$build/VXRTUNE" VXRTUNE_LINUX_BUILT="$suite/built" \
    bash "$root/tools/windows/test-windows.sh" 2>&1 | relay
windows=${PIPESTATUS[0]}
set -e
wait "$linux"
linux=
[ "$windows" = 0 ] && [ "$(cat "$suite/rc")" = 0 ]
