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
# Prints one table: our figure, the floor measured in the same run, the ratio.
# All file figures are warm-cache figures on both sides (nothing drops the
# page cache). Medians over repeated runs, scenarios interleaved.
#
#   bench/run.sh [--reps N] [--click-reps N] [--build-reps N] [--no-build]
#
#   --reps N        start-up timing rounds per build (default 41)
#   --click-reps N  click rounds, each with every scenario and floor (default 36)
#   --stall-reps N  rounds of the stall probe, each with both clicks (default 9)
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

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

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
done 3< <(python3 -c 'import json, sys
facts = json.load(open(sys.argv[1], encoding="utf-8"))
for model in facts["models"]:
    print(model, facts["tool_sizes"][model])' "$FULL/vxrtune_facts.json")
[ $count -gt 0 ] || { log "no models in $FULL/vxrtune_facts.json"; exit 1; }
log "padded tools: $count of the exact sizes, $total bytes, all start"
exe_full=$(stat -c %s "$FULL/VXRTUNE")
exe_tiny=$(stat -c %s "$TINY/VXRTUNE")

# --- 1 and 2: the click's file work.
log "click: $CLICK_REPS rounds"
timeout 1800 "$FULL/bench/vxrtune_clickbench" --reps "$CLICK_REPS" --work "$FULL" >"$TMP/click.txt"
click() { awk -v k="$1" '$1 == k { print $2 }' "$TMP/click.txt"; }

# --- 5: the window's event loop while a click's file work runs (offscreen).
log "stall: $STALL_REPS rounds"
timeout 1800 "$FULL/bench/vxrtune_stallbench" --reps "$STALL_REPS" --work "$FULL" \
    >"$TMP/stall.txt" 2>"$TMP/stall.err" || { cat "$TMP/stall.err" >&2; log "stall probe failed"; exit 1; }
stall() { awk -v k="$1" -v c="${2:-2}" '$1 == k { print $c }' "$TMP/stall.txt"; }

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
# The rounds run on a private X server of the end-to-end harness.
export -f log probe rounds
export TMP TINY FULL REPS MEM_REPS
python3 "$ROOT/tests/e2e/xrun.py" --screen 1280x1024 -- bash -c '
    rounds 1 0.1 warmup # not counted
    rounds "$REPS" 0.1 start
    rounds "$MEM_REPS" 1.5 mem' || { log "no X server for the start-up rounds"; exit 1; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }' "$TMP/$3-$2.txt"; }
start() { field "$1" "$2" "${3:-start}" | median; }
# Full against small within each round, where both met the same load.
paired=nan
if [ "$(wc -l <"$TMP/start-full.txt")" = "$(wc -l <"$TMP/start-tiny.txt")" ]; then
    paired=$(paste <(field frame_ms full start) <(field frame_ms tiny start) | awk '{ print $1 / $2 }' | median)
fi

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

# --- The table.
if [ -s "$TMP/steps-full.log" ]; then
    echo "Embedding steps with full-size tools (last round): time, peak memory, step"
    awk '{ n = split($0, w, " "); what = ""
           for (i = 3; i <= n; ++i) {
               if (w[i] == "--pass") what = "rcc, pass " w[i + 1]
               else if (w[i] ~ /cmake_autogen/) what = "moc/uic check"
               else if (w[i] == "-c" && what == "") { x = w[i + 1]; sub(/.*\//, "", x); what = "compile " x }
               else if (w[i] == "-o" && what == "") { x = w[i + 1]; sub(/.*\//, "", x); o = x }
           }
           if (what == "") what = "link " o
           printf "  %6.1f s %6.0f MB  %s\n", $1, $2 / 1024, what }' "$TMP/steps-full.log"
    echo
fi
awk -v reps="$REPS" -v creps="$CLICK_REPS" -v breps="$BUILD_REPS" \
    -v eq="$(click click_equal)" -v first="$(click click_first)" \
    -v miss="$(click click_missing)" -v outd="$(click click_outdated)" \
    -v md5sum="$(click md5sum)" -v qtmd5="$(click qt_md5)" -v cpmd5="$(click cp_md5sum)" \
    -v sync="$(click sync)" -v sreps="$STALL_REPS" \
    -v smiss="$(stall click_missing_stall)" -v smissmax="$(stall click_missing_stall 4)" \
    -v slock="$(stall click_locked_stall)" -v slockmax="$(stall click_locked_stall 4)" \
    -v sidle="$(stall idle_stall)" -v sidlemax="$(stall idle_stall 4)" \
    -v sequal="$(stall click_equal_stall)" \
    -v eqpaired="$(click equal_per_round_ratio)" \
    -v ff="$(start frame_ms full)" -v ft="$(start frame_ms tiny)" \
    -v rf="$(start rss_kb full mem)" -v rt="$(start rss_kb tiny mem)" -v paired="$paired" \
    -v mreps="$MEM_REPS" \
    -v cf="$(start cpu_ms full)" -v ct="$(start cpu_ms tiny)" \
    -v pff="$(start minflt full)" -v pft="$(start minflt tiny)" \
    -v bf="$(median <"$TMP/build-full.secs")" -v bt="$(median <"$TMP/build-tiny.secs")" \
    -v pf="$(sort -g "$TMP/build-full.peak" | tail -n1)" \
    -v tool="$(awk '$1 == "tool" { print $2 ", " $3 " bytes, stored " $4 }' "$TMP/click.txt")" \
    -v total="$total" -v exef="$exe_full" -v exet="$exe_tiny" '
function row(name, ours, floor, ratio, target, ok) {
    printf "%-46s %12s %12s %8s  %-18s %s\n", name, ours, floor, ratio, target, ok ? "ok" : "MISSED"
    if (!ok) missed++
}
BEGIN {
    floor1 = md5sum < qtmd5 ? md5sum : qtmd5
    printf "Tools: six padded demo tools, %d bytes; executable %.1f MB (small tools: %.1f MB)\n", total, exef / 1e6, exet / 1e6
    printf "Click figures: tool %s, warm page cache on both sides, median of %d rounds\n", tool, creps
    printf "Start-up: median of %d per build, memory of %d; build: median of %d rebuilds of the embedding steps\n\n", reps, mreps, breps
    printf "%-46s %12s %12s %8s  %-18s %s\n", "cost", "ours", "floor", "ratio", "target", ""
    row("1 click, copy up to date (ms)", sprintf("%.1f", eq), sprintf("%.1f", floor1),
        sprintf("%.2f", eq / floor1), "<= 1.15", eq / floor1 <= 1.15)
    printf "    floor: md5sum %.1f ms, QCryptographicHash in-process %.1f ms (the lower counts)\n", md5sum, qtmd5
    printf "    median of the per-round ratios (against the faster pass of the same round): %.3f\n", eqpaired
    row("1 first click of a run, copy up to date (ms)", sprintf("%.1f", first), sprintf("%.1f", floor1),
        sprintf("%.2f", first / floor1), "<= 1.15", first / floor1 <= 1.15)
    printf "    a fresh process; the bundle entry digest is compiled in, so only the copy is read\n"
    row("2 click, copy missing (ms)", sprintf("%.1f", miss), sprintf("%.1f", cpmd5),
        sprintf("%.2f", miss / cpmd5), "<= 1.5", miss / cpmd5 <= 1.5)
    row("2 click, copy outdated (ms)", sprintf("%.1f", outd), sprintf("%.1f", cpmd5),
        sprintf("%.2f", outd / cpmd5), "<= 1.5", outd / cpmd5 <= 1.5)
    printf "    floor: cp of the copy to a new file + md5sum of it\n"
    printf "    of the fresh copy, the sync of file and folder before and after its rename: %.1f ms\n", sync
    row("3 start-up to first full frame (ms)", sprintf("%.0f", ff), sprintf("%.0f", ft),
        sprintf("%.3f", ff / ft), "<= 1.05", ff / ft <= 1.05)
    printf "    median of the per-round ratios (full and small started back to back): %.3f\n", paired
    printf "    until the frame: CPU time %.0f ms against %.0f ms, page faults %d against %d\n", cf, ct, pff, pft
    row("3 resident memory once idle (MB)", sprintf("%.1f", rf / 1024), sprintf("%.1f", rt / 1024),
        sprintf("%.3f", rf / rt), "<= 1.05, +5 MB", rf / rt <= 1.05 && rf - rt <= 5 * 1024)
    printf "    floor: the same launcher built with the small demo tools\n"
    row("4 build, embedding steps (s)", sprintf("%.1f", bf), sprintf("%.1f", bt),
        sprintf("+%.1f s", bf - bt), "<= +20 s", bf - bt <= 20)
    row("4 build, largest process (MB)", sprintf("%.0f", pf / 1024), "-", "-", "<= 512 MB", pf <= 512 * 1024)
    printf "    floor: the same steps with the small demo tools\n"
    row("5 window stall, click, copy missing (ms)", sprintf("%.1f", smiss), sprintf("%.1f", sidle),
        "-", "<= 20 ms", smiss <= 20)
    row("5 window stall, click, 2 s lock wait (ms)", sprintf("%.1f", slock), sprintf("%.1f", sidle),
        "-", "<= 20 ms", slock <= 20)
    printf "    a probe timer (2 ms) on the window thread, worst lateness per click until its start has run;\n"
    printf "    median of %d rounds (worst round: %.1f and %.1f ms); floor: the same probe idle (worst %.1f ms)\n", sreps, smissmax, slockmax, sidlemax
    printf "    a click whose copy is up to date, no file written: %.1f ms\n", sequal
    if (missed) { printf "\n%d target(s) missed\n", missed; exit 1 }
    printf "\nall targets met\n"
}'
