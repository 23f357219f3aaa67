#!/usr/bin/env bash
# Builds the launcher twice, with full-size demo tools (each padded to the
# size of the real tool) and with the small ones, and measures:
#   1. a click whose copy is up to date        against one MD5 pass over it
#   2. a click whose copy is missing/outdated  against cp + md5sum
#      (and the first click of a run, and what the sync of a fresh copy costs)
#   3. start-up to the first frame, and idle resident memory, full against small
#   4. the build steps that embed the tools, full against small
#   5. the window's longest event-loop stall during a click (copy missing;
#      waiting 2 s on another launcher's lock), against an idle stretch
#   6. the same stall while a failed start's box gathers its report (eleven
#      1 GB files at the copies' places; the bundled tools there)
# Prints one table: our figure, the floor measured in the same run, the ratio.
# All file figures are warm-cache figures on both sides (nothing drops the
# page cache). Medians over repeated runs, scenarios interleaved.
#
#   bench/run.sh [--reps N] [--click-reps N] [--build-reps N] [--no-build]
#
#   --reps N        start-up timing rounds per build (default 41)
#   --click-reps N  click rounds, each with every scenario and floor (default 36)
#   --stall-reps N  rounds of the stall probe, each with both clicks and both boxes (default 9)
#   --build-reps N  rebuilds of the embedding steps per build (default 3)
#   --no-build      measure the build folders as they are
#
# Build folders: build-bench-full and build-bench-tiny next to bench/.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FULL=$ROOT/build-bench-full
TINY=$ROOT/build-bench-tiny
REPS=41
MEM_REPS=5
CLICK_REPS=36
STALL_REPS=9
BUILD_REPS=3
DO_BUILD=1
while [ $# -gt 0 ]; do
    case $1 in
        --reps) REPS=$2; shift 2 ;;
        --click-reps) CLICK_REPS=$2; shift 2 ;;
        --stall-reps) STALL_REPS=$2; shift 2 ;;
        --build-reps) BUILD_REPS=$2; shift 2 ;;
        --no-build) DO_BUILD=0; shift ;;
        *) echo "usage: bench/run.sh [--reps N] [--click-reps N] [--stall-reps N] [--build-reps N] [--no-build]" >&2; exit 2 ;;
    esac
done

bash "$ROOT/tools/setup.sh"

for tool in cmake make Xvfb md5sum cp truncate timeout awk; do
    command -v $tool >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
if ! /usr/bin/time -v true >/dev/null 2>&1; then
    echo "bench: GNU time is missing (Debian package 'time')" >&2
    exit 1
fi

if [ ! -e /usr/include/X11/extensions/Xdamage.h ]; then
    echo "bench: the X11 DAMAGE headers are missing (Debian package 'libxdamage-dev')" >&2
    exit 1
fi

TMP=$(mktemp -d "${TMPDIR:-/tmp}/vxrtune-bench.XXXXXX")
cleanup() {
    rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log() { echo "bench: $*" >&2; }

# Every step of the bench builds goes through GNU time, one line per process
# tree in steps.log: seconds, peak resident kB of its largest process, command.
configure() { # dir fullsize
    timeout 600 cmake -S "$ROOT" -B "$1" -DCMAKE_BUILD_TYPE=Release -DVXRTUNE_BUILD_TESTS=OFF \
        -DVXRTUNE_FULLSIZE_DEMO_TOOLS="$2" -DVXRTUNE_BENCH_STEP_LOG="$1/steps.log" >/dev/null
}
build() { # dir targets...
    local dir=$1; shift
    timeout 3600 cmake --build "$dir" -j2 --target "$@" >"$TMP/build.log" 2>&1 \
        || { cat "$TMP/build.log" >&2; log "build in $dir failed"; exit 1; }
}

if [ "$DO_BUILD" = 1 ]; then
    log "building (small tools: $TINY, full-size tools: $FULL)"
    configure "$TINY" OFF
    configure "$FULL" ON
    build "$TINY" VXRTUNE vxrtune_clickbench vxrtune_startprobe vxrtune_stallbench
    build "$FULL" VXRTUNE vxrtune_clickbench vxrtune_startprobe vxrtune_stallbench
fi
for dir in "$TINY" "$FULL"; do
    for f in VXRTUNE bench/vxrtune_clickbench bench/vxrtune_startprobe bench/vxrtune_stallbench; do
        [ -x "$dir/$f" ] || { log "$dir/$f is missing; run without --no-build"; exit 1; }
    done
done

# --- The padded tools: the exact sizes the build was given (the models and
# sizes of its vxrtune_facts.json), and still programs that start.
total=0 count=0
while read -r model want <&3; do
    tool=$FULL/resources/exe/$model.exe
    size=$(stat -c %s "$tool")
    [ "$size" = "$want" ] || { log "$tool is $size bytes, not $want"; exit 1; }
    total=$((total + size)) count=$((count + 1))
    : >"$TMP/report"
    # It starts, reads its arguments and ends; no display needed.
    if ! QT_QPA_PLATFORM=offscreen VXR_DEMO_REPORT="$TMP/report" VXR_DEMO_QUIT=1 \
        timeout 30 "$tool" probe-arg >/dev/null 2>&1 || ! grep -q "\"$model\"" "$TMP/report"; then
        log "the padded $model tool does not start"; exit 1
    fi
done 3< <(cd "$ROOT" && python3 -B -m tests.system.bench tool-sizes "$FULL/vxrtune_facts.json")
[ $count -gt 0 ] || { log "no models in $FULL/vxrtune_facts.json"; exit 1; }
log "padded tools: $count of the exact sizes, $total bytes, all start"

# --- 1 and 2: the click's file work.
log "click: $CLICK_REPS rounds"
timeout 1800 "$FULL/bench/vxrtune_clickbench" --reps "$CLICK_REPS" --work "$FULL" >"$TMP/click.txt"

# --- 5: the window's event loop while a click's file work runs (offscreen).
log "stall: $STALL_REPS rounds"
timeout 1800 "$FULL/bench/vxrtune_stallbench" --reps "$STALL_REPS" --work "$FULL" \
    >"$TMP/stall.txt" 2>"$TMP/stall.err" || { cat "$TMP/stall.err" >&2; log "stall probe failed"; exit 1; }

# --- 3: start-up of the real executable on a private X display. Timing
# rounds end the program as soon as its frame is shown; a few more rounds
# leave it idle for a while and read its resident memory.
log "start-up: $REPS timing and $MEM_REPS memory rounds per build on Xvfb"
probe() { # build-dir label settle-seconds output
    local home=$TMP/home-$2
    mkdir -p "$home/.config" "$home/runtime"
    chmod 700 "$home/runtime"
    HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home/runtime LC_ALL=C.UTF-8 \
        timeout 60 "$1/bench/vxrtune_startprobe" --timeout 30 --settle "$3" -- "$1/VXRTUNE" \
        >>"$TMP/$4-$2.txt" 2>>"$TMP/start.err" || log "a start-up round of the $2 build failed"
}
rounds() { # count settle-seconds output; full and small back to back, in turns first
    for i in $(seq "$1"); do
        if [ $((i % 2)) = 0 ]; then probe "$TINY" tiny "$2" "$3"; probe "$FULL" full "$2" "$3"
        else probe "$FULL" full "$2" "$3"; probe "$TINY" tiny "$2" "$3"; fi
    done
}
# The rounds run on a private X server of the system checks' session.
export -f log probe rounds
export TMP TINY FULL REPS MEM_REPS
(cd "$ROOT" && python3 -B -m tests.system.xrun --screen 1280x1024 -- bash -c '
    rounds 1 0.1 warmup # not counted
    rounds "$REPS" 0.1 start
    rounds "$MEM_REPS" 1.5 mem') || { log "no X server for the start-up rounds"; exit 1; }

# --- 4: the build steps that embed the tools: touching the staged tools
# re-runs rcc's first pass, the compile of its output, rcc's second pass
# and the link, and nothing else.
log "build: $BUILD_REPS rounds of the embedding steps"
build "$TINY" VXRTUNE # anything else out of date is built here, untimed
build "$FULL" VXRTUNE
for i in $(seq "$BUILD_REPS"); do
    for v in tiny full; do
        dir=$TINY; [ $v = full ] && dir=$FULL
        touch "$dir"/resources/exe/*.exe
        : >"$dir/steps.log"
        /usr/bin/time -f "%e %M" -o "$TMP/time.txt" \
            timeout 1800 cmake --build "$dir" -j2 --target VXRTUNE >"$TMP/build.log" 2>&1 \
            || { cat "$TMP/build.log" >&2; log "rebuild in $dir failed"; exit 1; }
        read -r secs peak <"$TMP/time.txt"
        echo "$secs" >>"$TMP/build-$v.secs"
        echo "$peak" >>"$TMP/build-$v.peak"
        # The largest single process, from the step log when there is one.
        if [ -s "$dir/steps.log" ]; then
            awk '{ print $2 }' "$dir/steps.log" | sort -g | tail -n1 >>"$TMP/build-$v.step"
            cp "$dir/steps.log" "$TMP/steps-$v.log"
        fi
    done
done

# --- The table (tests/system/bench.py; exit status 1 when a target is missed).
(cd "$ROOT" && python3 -B -m tests.system.bench report "$TMP" --exe-full "$FULL/VXRTUNE" \
    --exe-tiny "$TINY/VXRTUNE" --tools-bytes "$total" --reps "$REPS" --mem-reps "$MEM_REPS" \
    --click-reps "$CLICK_REPS" --stall-reps "$STALL_REPS" --build-reps "$BUILD_REPS")
