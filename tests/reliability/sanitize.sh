#!/usr/bin/env bash
# Builds the launcher and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer into ./build-asan and runs the test suite there.
# Any finding in the project's own code fails the run; what the toolkit and
# the system libraries leak at exit is listed in lsan.supp.
#
#   tests/reliability/sanitize.sh [extra ctest arguments]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VXRTUNE_ASAN_BUILD_DIR:-$root/build-asan}"
here="$root/tests/reliability"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVXRTUNE_SANITIZE=ON >/dev/null
cmake --build "$build" -j"${VXRTUNE_JOBS:-2}"

# halt_on_error plus -fno-sanitize-recover: the first finding ends the test
# with a report and a failing exit code.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:detect_odr_violation=0"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j"${VXRTUNE_JOBS:-2}" --timeout 900 "$@"
