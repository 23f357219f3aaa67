#!/usr/bin/env bash
# Runs the test suite under valgrind's memcheck: every test executable, and
# the launcher processes that tst_reliability starts (through
# VXRTUNE_DRIVER_WRAPPER). Builds ./build-valgrind (RelWithDebInfo, small
# demo tools). Errors and definite leaks count; what the toolkit and the
# system libraries report on their own is listed in valgrind-qt.supp.
#
#   tests/reliability/valgrind.sh [test-name-regex]
#
# The kill and two-launcher loops are left out by default: their timing
# means nothing under valgrind, and their launchers run the same code as
# tst_reliability's.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VXRTUNE_VALGRIND_BUILD_DIR:-$root/build-valgrind}"
here="$root/tests/reliability"
filter="${1:-^(?!tst_reliability_loops$)}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVXRTUNE_SANITIZE=OFF >/dev/null
cmake --build "$build" -j"${VXRTUNE_JOBS:-2}"

logs="$build/valgrind-logs"
rm -rf "$logs"
mkdir -p "$logs"
chmod 1777 "$logs" # launchers run as nobody write their logs here too

# The toolkit starts tools through a double fork; the short-lived middle
# process ends without freeing what the parent had built for it, which says
# nothing about the launcher, so forked children stay silent.
vg=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --child-silent-after-fork=yes
    --show-leak-kinds=definite --errors-for-leak-kinds=definite --num-callers=40
    --suppressions="$here/valgrind-qt.supp" --gen-suppressions=all)

export VXRTUNE_DRIVER_WRAPPER="${vg[*]} --log-file=$logs/driver.%p.log"
cd "$build"
python3 - "$filter" "$logs" "${vg[@]}" <<'PY'
import json, os, re, subprocess, sys
pattern, logs, vg = re.compile(sys.argv[1]), sys.argv[2], sys.argv[3:]
tests = json.loads(subprocess.check_output(["ctest", "--show-only=json-v1"]))["tests"]
failed = []
for test in tests:
    name = test["name"]
    if not pattern.search(name):
        continue
    command = test["command"]
    if not os.path.basename(command[0]).startswith("tst_"):
        print(f"skip {name} (not a test executable of ours)")
        continue
    env = dict(os.environ)
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            for item in prop["value"]:
                key, _, value = item.partition("=")
                env[key] = value
    log = os.path.join(logs, f"{name}.log")
    print(f"run  {name}", flush=True)
    try:
        rc = subprocess.run(vg + [f"--log-file={log}"] + command, env=env,
                            timeout=1800).returncode
    except subprocess.TimeoutExpired:
        rc = "timeout"
    if rc != 0:
        failed.append(f"{name}: exit {rc}")
for log in sorted(os.listdir(logs)):
    text = open(os.path.join(logs, log), errors="replace").read()
    m = re.search(r"ERROR SUMMARY: (\d+) errors", text)
    if m and int(m.group(1)) > 0:
        failed.append(f"{log}: {m.group(1)} errors")
print("\n".join(failed) if failed else "valgrind: no errors, no definite leaks")
sys.exit(1 if failed else 0)
PY
