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
# with a report and a failing exit code. The toolkit is not built with frame
# pointers, so leak stacks are taken the slow, complete way for the
# suppressions to see the library that allocated.
# allocator_may_return_null: a damaged settings value makes the toolkit ask
# for an impossible block on purpose; like the C library, the allocator then
# returns null (the toolkit throws std::bad_alloc, which the launcher
# handles) instead of ending the process with a report.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:fast_unwind_on_malloc=0:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
ctest --output-on-failure -j"${VXRTUNE_JOBS:-2}" --timeout 900 "$@"
