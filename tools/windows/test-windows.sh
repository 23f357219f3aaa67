#!/usr/bin/env bash
# The Windows chain: cross-builds the 32-bit VXRTUNE.exe (building the static
# toolkit first when none is cached), prepares wine for 32-bit programs, runs
# the wine checks on the executable and its window at several display scales,
# and, beside those two, makes a signed release and checks it under wine
# (installer, uninstaller, portable zip, relink). Prints how long each step
# took, the total, and ends with one summary line over the three checks
# (executable, display scales, release): "wine: N passed, N failed".
#
# Two lanes for the machine's two cores: the release checks (the longest;
# once the release is made they run two scenarios at a time themselves) in
# one, the wine checks and the display scales one scenario at a time in the
# other; where 32-bit programs are emulated, one after the other (below). The
# three share one prepared wine prefix (booted once, copied for
# each scenario: tests/system/wine/prefix.py). The release checks' lines come last.
#
# Environment: as tools/windows/build-windows.sh, tests/wine/run-wine-checks.sh
# and tests/wine/run-release-checks.sh; OUT, when set, holds the wine checks'
# output in OUT/wine and the release checks' in OUT/release;
# VXRTUNE_LINUX_BUILT, when set, names a file that appears once the Linux
# build that the wine checks compare with is done: they wait for it.
set -euo pipefail
SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${VXRTUNE_WIN_BUILD:-$SRC/build-win}

step() { # step NAME command...: runs it, then prints its time
    local name=$1 t0=$SECONDS rc=0; shift
    "$@" || rc=$?
    printf '[windows] %-28s %4d s%s\n' "$name" $((SECONDS - t0)) "$([ $rc = 0 ] || echo "  FAILED ($rc)")"
    return $rc
}
logged() { # logged FILE command...: shows the output and keeps it
    local file=$1; shift
    "$@" 2>&1 | tee "$file"
}

began=$SECONDS
step "cross-build (toolkit+exe)" bash "$SRC/tools/windows/build-windows.sh"
step "wine for 32-bit programs" bash "$SRC/tools/windows/setup-wine32.sh"
LOGS=$(mktemp -d /tmp/vxrtune-windows-chain.XXXXXX)
release=
# The release checks' lane is a process group of its own, ended with the chain.
trap '[ -z "$release" ] || kill -- -"$release" 2>/dev/null; rm -rf "$LOGS"' EXIT
export VXRTUNE_WINE_TEMPLATE=$LOGS/prepared-prefix VXRTUNE_WINE_READY=1
rc=0
# The two runners at work at once must not share a folder for their output.
wine_out=() release_out=()
[ -z "${OUT:-}" ] || wine_out=(OUT="$OUT/wine") release_out=(OUT="$OUT/release")
# Where 32-bit programs go through qemu's user-mode emulator, wine's start of a
# new process now and then hangs in the emulator while another launcher is at
# work (docs/windows.md, "Starts that never come"): there one launcher runs at
# a time, the release checks after the others (and, as every runner there,
# one scenario at a time: tests/system/verdicts.py, lanes()).
# (setup-wine32.sh finds out which, and leaves it in the cache).
emulated=0
[ "$(cat "${VXRTUNE_CACHE:-/var/cache/vxrtune}/i386-route" 2>/dev/null)" != emulated ] || emulated=1
start_release() {
    set -m
    step "release checks" env "${release_out[@]}" \
        bash "$SRC/tests/wine/run-release-checks.sh" "$BUILD" >"$LOGS/release" 2>&1 &
    release=$!
    set +m
}
[ $emulated = 1 ] || start_release
if [ -n "${VXRTUNE_LINUX_BUILT:-}" ]; then
    # Started beside the Linux build (tools/test.sh): the wine checks compare
    # the window with the Linux build's, so they wait until it is done.
    waited=$SECONDS
    while [ ! -e "$VXRTUNE_LINUX_BUILT" ]; do sleep 2; done
    printf '[windows] %-28s %4d s\n' "waiting for the Linux build" $((SECONDS - waited))
fi
VXRTUNE_WINE_LANES=1 step "wine checks" logged "$LOGS/wine" \
    env "${wine_out[@]}" bash "$SRC/tests/wine/run-wine-checks.sh" "$BUILD/VXRTUNE.exe" || rc=1
VXRTUNE_WINE_LANES=1 step "display scales under wine" logged "$LOGS/scales" \
    bash "$SRC/tests/system/run.sh" run_scales --wine "$BUILD/VXRTUNE.exe" || rc=1
[ $emulated = 0 ] || start_release
wait "$release" || rc=1
release=
cat "$LOGS/release"

# Each checks script ends with "<word>: N passed, N failed"; the sum of the
# three (a script that stopped before its summary counts as one failure).
summary=$(cd "$SRC" && python3 -B -m tests.system.summary wine "$LOGS/wine" "$LOGS/scales" "$LOGS/release") \
    || rc=1
printf '[windows] %-28s %4d s\n' "total (Windows chain)" $((SECONDS - began))
if [ -n "${VXRTUNE_RUN_START:-}" ]; then
    printf '[windows] %-28s %4d s\n' "total (whole run)" $(($(date +%s) - VXRTUNE_RUN_START))
fi
echo "$summary"
exit $rc
