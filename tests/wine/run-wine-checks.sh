#!/usr/bin/env bash
# Runs the Windows VXRTUNE.exe under wine on a private X server (Xvfb) with a
# private WINEPREFIX and checks what a user would see and get:
#
#   1. the executable: 32-bit GUI subsystem, icon IDI_ICON1 and the version
#      record read back with pefile;
#   2. the window appears, titled "VXRTUNE", 1000 x 600, with the looks of the
#      Linux build (probe pixels; screenshot in $OUT/wine-window.png and
#      /tmp/wine-window.png);
#   3. a click on a model extracts its tool into the wine user's
#      Documents\VXR_APP, read-only, and starts it with its own path;
#   4. a second click with an outdated (read-only) copy clears the attribute,
#      replaces the copy and starts it again;
#   5. right-click on the window opens the menu; its first entry toggles the
#      language and writes HKCU\Software\VXRTUNE V1.14\Setting, Lang, as a
#      DWORD (read back with wine reg query), twice;
#   6. the close button ends the process with exit code 0.
#
# Usage: tests/wine/run-wine-checks.sh [path/to/VXRTUNE.exe]
#   default: build-win/VXRTUNE.exe (from tools/windows/build-windows.sh)
#
# A 32-bit executable runs under wine32 in a 32-bit prefix (where the kernel
# runs no 32-bit code, tools/windows/setup-wine32.sh routes it through
# qemu-i386); a 64-bit build (build-windows.sh --arch x86_64) may be given
# instead and then runs under wine64 in a 64-bit prefix.
# Environment:
#   OUT                    folder for logs and screenshots (default /tmp/vxrtune-wine-checks)
#   VXRTUNE_LINUX_EXE      Linux build to compare the looks with
#                          (default: build/VXRTUNE if present)
#   VXRTUNE_KEEP_PREFIX=1  keep the private WINEPREFIX for inspection
#
# Every wait is bounded; every process started here is ended on exit.
set -uo pipefail

SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
HERE=$SRC/tests/wine
EXE=${1:-$SRC/build-win/VXRTUNE.exe}
OUT=${OUT:-/tmp/vxrtune-wine-checks}
LINUX_EXE=${VXRTUNE_LINUX_EXE:-$SRC/build/VXRTUNE}
PY=/usr/bin/python3

log() { printf '[wine-checks %s] %s\n' "$(date +%H:%M:%S)" "$*"; }

[ -f "$EXE" ] || { echo "no executable at $EXE (run tools/windows/build-windows.sh first)" >&2; exit 2; }
EXE=$(realpath "$EXE")

# --- wine and the check tools (only what is missing) ----------------------------
bash "$SRC/tools/windows/setup-wine32.sh" || { echo "wine setup failed" >&2; exit 2; }

# --- results and the private session (tests/wine/session.sh) ------------------
. "$HERE/session.sh"
APP_PID=
LINUX_PID=
open_checks vxrtune-wine APP_PID LINUX_PID

# --- which wine: the executable's own width -------------------------------------
case $(file -b "$EXE") in
    *"PE32+ executable"*) ARCH=win64; EXPECTED_PE="PE32+ executable (GUI) x86-64" ;;
    *) ARCH=win32; EXPECTED_PE="PE32 executable (GUI) Intel 80386" ;;
esac
RUN_EXE=$EXE

# X server, HOME (wine's Documents lives there, nothing touches the real
# home), WINEPREFIX.
log "X server and wine prefix"
start_session "$ARCH"
export LANG=en_US.UTF-8 LC_ALL=
export QT_LOGGING_RULES="*.debug=true"

winreg_lang() { # prints the Lang value line, or nothing
    timeout 60 "$WINE" reg query 'HKCU\Software\VXRTUNE V1.14\Setting' /v Lang 2>/dev/null | tr -d '\r' | grep -E '^\s*Lang\s'
}

# --- 1. the executable ----------------------------------------------------
log "1. executable and its Windows resources"
desc=$(file -b "$EXE")
info "file: $desc"
case $desc in *"$EXPECTED_PE"*) pass "GUI-subsystem executable: $EXPECTED_PE" ;; *) fail "GUI-subsystem executable: $EXPECTED_PE" ;; esac
relay < <($PY "$HERE/check_pe_resources.py" "$EXE" 2>&1)

# --- 2. start, window, looks ----------------------------------------------------
log "2. start and window"
DOCS_WIN='C:\users\'"$(id -un)"'\Documents'
REPORT=$WORK/report.jsonl
: >"$REPORT"
REPORT_WIN=$(timeout 60 "$WINE" winepath -w "$REPORT" 2>/dev/null | tr -d '\r')
[ -n "$REPORT_WIN" ] || REPORT_WIN="Z:${REPORT//\//\\}"

# Reference first: the Linux build on the same X server, alone on the screen.
REF_ARGS=()
xdotool mousemove 1279 799
if [ -x "$LINUX_EXE" ]; then
    mkdir -p "$WORK/linux-home"
    (HOME=$WORK/linux-home XDG_CONFIG_HOME=$WORK/linux-home/.config QT_QPA_PLATFORM=xcb \
        LANG=en_US.UTF-8 exec "$LINUX_EXE") >"$OUT/linux.log" 2>&1 &
    LINUX_PID=$!
    find_linux() {
        LWID=$(xdotool search --onlyvisible --name '^VXRTUNE$' 2>/dev/null | head -n1)
        [ -n "$LWID" ]
    }
    LWID=
    if wait_for 30 find_linux; then
        sleep 1
        eval "$(xdotool getwindowgeometry --shell "$LWID")"
        xwd -id "$LWID" -silent >"$WORK/linux.xwd" \
            && convert "$WORK/linux.xwd" "$OUT/linux-window.png" \
            && convert "$OUT/linux-window.png" -crop 1000x600+0+0 +repage "$OUT/linux-window.ppm" \
            && REF_ARGS=(--ref "$OUT/linux-window.ppm")
        info "Linux build window ${WIDTH}x${HEIGHT}: $OUT/linux-window.png"
    else
        info "the Linux build's window did not appear; comparing with the artwork only"
    fi
    kill "$LINUX_PID" 2>/dev/null; wait "$LINUX_PID" 2>/dev/null; LINUX_PID=
    wait_for 10 bash -c '! xdotool search --onlyvisible --name "^VXRTUNE\$" >/dev/null 2>&1'
else
    info "no Linux build at $LINUX_EXE; comparing with the artwork only"
fi
# Move the pointer out of the way before the window comes.
xdotool mousemove 1279 799

# QT_FORCE_STDERR_LOGGING: Qt's debug output goes to stderr instead of
# OutputDebugString, so the folder-creation line can be read back.
(cd "$WORK" && VXR_DEMO_REPORT="$REPORT_WIN" QT_FORCE_STDERR_LOGGING=1 exec "$WINE" "$RUN_EXE") \
    >"$OUT/vxrtune.stdout" 2>"$OUT/vxrtune.stderr" &
APP_PID=$!
t_start=$SECONDS

WID=
if wait_for 60 find_window '^VXRTUNE$'; then
    pass "a window titled \"VXRTUNE\" appears ($((SECONDS - t_start)) s after start)"
else
    fail "a window titled \"VXRTUNE\" appears"
    xwd -root -silent | convert xwd:- "$OUT/wine-screen.png" 2>/dev/null
    echo "no window; stopping"; echo "wine: $PASSES passed, $FAILS failed"; exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$WID")"   # X Y WIDTH HEIGHT
WX=$X; WY=$Y
info "window $WID at $WX,$WY size ${WIDTH}x${HEIGHT}"
check "window is 1000 x 600 (${WIDTH}x${HEIGHT})" test "$WIDTH" = 1000 -a "$HEIGHT" = 600
# Frameless: no decoration is added around the client area (there is no
# window manager here, so this checks wine's own window, not a frame).
check "window title is exactly VXRTUNE" test "$(xdotool getwindowname "$WID")" = "VXRTUNE"

shoot() { # shoot NAME: crops the window from the screen into NAME.png and NAME.ppm
    xwd -root -silent >"$WORK/screen.xwd" \
        && convert "$WORK/screen.xwd" -crop "1000x600+$WX+$WY" +repage "$OUT/$1.png" \
        && convert "$OUT/$1.png" "$OUT/$1.ppm"
}
sleep 1   # let the first paint settle (bounded)
shoot wine-window
cp "$OUT/wine-window.png" /tmp/wine-window.png 2>/dev/null
info "screenshot: $OUT/wine-window.png"

ART=$WORK/art
mkdir -p "$ART"
for img in CH_Main.png Btn_Normal.png OptionMenu_Normal.bmp Min_Normal.bmp close_normal.bmp; do
    convert "$SRC/resources/Images/$img" -background '#000000' -flatten "$ART/${img%.*}.ppm" 2>/dev/null
done
relay < <($PY "$HERE/probe_pixels.py" "$OUT/wine-window.ppm" "$ART" "${REF_ARGS[@]}" 2>&1)

# --- 3. first click on a model ---------------------------------------------------
MODEL=TR310AMP
BX=$((WX + 100 + 40)); BY=$((WY + 420 + 32))   # left part of the button face
log "3. click on $MODEL"
report_count() { grep -c "\"model\":\"$1\"" "$REPORT" 2>/dev/null || true; }
report_has() { [ "$(report_count "$1")" -ge "$2" ]; }
n0=$(report_count "$MODEL")
xdotool mousemove "$BX" "$BY"
sleep 0.3
shoot wine-hover
xdotool click 1
if wait_for 60 report_has "$MODEL" $((n0 + 1)); then
    pass "$MODEL tool started after the first click"
else
    fail "$MODEL tool started after the first click"
fi
xdotool mousemove 1279 799
LINE=$(grep "\"model\":\"$MODEL\"" "$REPORT" | tail -n1)
info "report: $LINE"
ARG=$($PY -c 'import json,sys; a=json.loads(sys.argv[1] or "{}").get("args",[]); print(a[0] if len(a)==1 else "")' "$LINE" 2>/dev/null)
EXPECTED_WIN="$DOCS_WIN\\VXR_APP\\$MODEL.exe"
EXPECTED_ARG=${EXPECTED_WIN//\\//}
check "started with its own path as the only argument ($ARG)" test "$ARG" = "$EXPECTED_ARG"
COPY=$(timeout 60 "$WINE" winepath -u "$EXPECTED_WIN" 2>/dev/null | tr -d '\r')
info "copy on disk: $COPY"
check "copy exists in Documents\\VXR_APP" test -f "$COPY"
BUNDLED=$(find "$(dirname "$RUN_EXE")" -path "*/exe/$MODEL.exe" -type f | head -n1)
[ -z "$BUNDLED" ] && BUNDLED=$(find "$(dirname "$RUN_EXE")" -name "$MODEL.exe" -type f | head -n1)
if [ -n "$BUNDLED" ]; then
    check "copy equals the bundled tool (MD5)" test "$(md5sum <"$COPY" | cut -c1-32)" = "$(md5sum <"$BUNDLED" | cut -c1-32)"
fi
attrib_of() { timeout 60 "$WINE" attrib "$1" 2>/dev/null | tr -d '\r' | head -n1; }
ATTR=$(attrib_of "$EXPECTED_WIN")
info "attrib: $ATTR"
check "copy has the read-only attribute" bash -c '[[ "$1" =~ ^[^:]*R ]]' _ "$ATTR"
check "copy is not writable on disk (mode $(stat -c %A "$COPY" 2>/dev/null))" bash -c 'm=$(stat -c %A "$1") && [[ $m != *w* ]]' _ "$COPY"
DEBUG_LINE=$(cat "$OUT/vxrtune.stderr" "$OUT/vxrtune.stdout" | grep -a -E '新建目录是否成功 true' | head -n1 | cut -c1-160)
if [ -n "$DEBUG_LINE" ]; then
    pass "debug line on creating the folder ends in \"true\" ($DEBUG_LINE)"
else
    # Under Debian's wine 8 neither the GUI process's stderr nor
    # OutputDebugString reaches the terminal, so this is reported, not failed.
    info "debug line on creating the folder not captured (wine passes no stderr/debug output of a GUI process)"
fi
PID1=$($PY -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("pid",""))' "$LINE" 2>/dev/null)

# --- 4. second click with an outdated copy ------------------------------------
log "4. second click with an outdated copy"
# The running tool holds its file; end it first (it runs in our prefix only).
if [ -n "$PID1" ]; then
    timeout 30 "$WINE" taskkill /F /PID "$PID1" >/dev/null 2>&1
fi
wait_for 15 bash -c '! "$2" tasklist 2>/dev/null | grep -qi "$1.exe"' _ "$MODEL" "$WINE" >/dev/null 2>&1
timeout 30 "$WINE" attrib -R "$EXPECTED_WIN" >/dev/null 2>&1
printf 'outdated copy\n' >"$COPY"
timeout 30 "$WINE" attrib +R "$EXPECTED_WIN" >/dev/null 2>&1
OLD_MD5=$(md5sum <"$COPY" | cut -c1-32)
ATTR=$(attrib_of "$EXPECTED_WIN")
info "outdated copy: $(stat -c %s "$COPY") bytes, attrib: $ATTR"
n1=$(report_count "$MODEL")
xdotool mousemove "$BX" "$BY" click 1
if wait_for 60 report_has "$MODEL" $((n1 + 1)); then
    pass "$MODEL tool started after the second click"
else
    fail "$MODEL tool started after the second click"
fi
xdotool mousemove 1279 799
NEW_MD5=$(md5sum <"$COPY" 2>/dev/null | cut -c1-32)
check "outdated copy replaced" test "$NEW_MD5" != "$OLD_MD5"
if [ -n "$BUNDLED" ]; then
    check "replacement equals the bundled tool (MD5)" test "$NEW_MD5" = "$(md5sum <"$BUNDLED" | cut -c1-32)"
fi
ATTR=$(attrib_of "$EXPECTED_WIN")
info "attrib after replacement: $ATTR"
check "replacement has the read-only attribute" bash -c '[[ "$1" =~ ^[^:]*R ]]' _ "$ATTR"
LINE=$(grep "\"model\":\"$MODEL\"" "$REPORT" | tail -n1)
PID2=$($PY -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("pid",""))' "$LINE" 2>/dev/null)
[ -n "$PID2" ] && timeout 30 "$WINE" taskkill /F /PID "$PID2" >/dev/null 2>&1

# --- 5. language toggle through the context menu -------------------------
log "5. language toggle"
BEFORE=$(winreg_lang)
check "no language record before the first toggle" test -z "$BEFORE"
toggle_language() {
    # Right-click on an empty spot of the window, then the first entry.
    local mx=$((WX + 200)) my=$((WY + 200))
    xdotool mousemove "$mx" "$my" click 3
    sleep 0.8
    shoot "wine-menu-$1"
    xdotool mousemove $((mx + 30)) $((my + 12))
    sleep 0.3
    xdotool click 1
}
lang_is() { winreg_lang | grep -Eq "REG_DWORD\s+0x0*$1\b"; }
toggle_language 1
if wait_for 30 lang_is 2; then
    pass "first toggle (English -> Chinese) stores Lang = 2 as REG_DWORD ($(winreg_lang | xargs))"
else
    fail "first toggle stores Lang = 2 as REG_DWORD (got: $(winreg_lang | xargs))"
fi
shoot wine-window-chinese
toggle_language 2
if wait_for 30 lang_is 1; then
    pass "second toggle (Chinese -> English) stores Lang = 1 as REG_DWORD ($(winreg_lang | xargs))"
else
    fail "second toggle stores Lang = 1 as REG_DWORD (got: $(winreg_lang | xargs))"
fi
xdotool mousemove 1279 799

# --- 6. close -----------------------------------------------------------------
log "6. close button"
xdotool mousemove $((WX + 980)) $((WY + 20)) click 1
exited() { ! kill -0 "$APP_PID" 2>/dev/null; }
if wait_for 30 exited; then
    wait "$APP_PID"; rc=$?
    APP_PID=
    check "close button ends the process with exit code 0 (got $rc)" test "$rc" = 0
else
    fail "close button ends the process within 30 s"
fi

echo "logs and screenshots in $OUT"
echo "wine: $PASSES passed, $FAILS failed"
[ "$FAILS" -eq 0 ]
