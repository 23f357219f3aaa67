# Sourced by the wine checks: results, bounded waits, and a private session
# (an X server of its own, a throw-away HOME and WINEPREFIX) that is ended on
# exit. The caller sets OUT (logs) first, then calls open_checks.

PASSES=0
FAILS=0
pass() { PASSES=$((PASSES + 1)); echo "PASS $*" | tee -a "$OUT/results.txt"; }
fail() { FAILS=$((FAILS + 1)); echo "FAIL $*" | tee -a "$OUT/results.txt"; }
info() { echo "INFO $*" | tee -a "$OUT/results.txt"; }
check() { # check "what" command...
    local what=$1; shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
# Relays the PASS/FAIL/INFO lines of a helper's output as our own results.
relay() {
    local line
    while IFS= read -r line; do
        case $line in
            PASS*) pass "${line#PASS }" ;;
            FAIL*) fail "${line#FAIL }" ;;
            *) info "${line#INFO }" ;;
        esac
    done
}
# wait_for SECONDS command...: polls every 0.25 s until the command succeeds.
wait_for() {
    local limit=$1; shift
    local end=$((SECONDS + limit))
    while [ $SECONDS -lt $end ]; do
        "$@" && return 0
        sleep 0.25
    done
    "$@"
}

# start_session WINEARCH: Xvfb on a free display (1280 x 800), HOME and the
# XDG folders in $WORK/home (wine's Documents is $HOME/Documents), a fresh
# prefix in $WORK/prefix. Sets DISPLAY, HOME, WINEPREFIX, WINE.
XVFB_PID=
start_session() {
    export WINEARCH=$1
    if [ "$WINEARCH" = win64 ]; then
        WINE=/usr/lib/wine/wine64; export WINELOADER=/usr/lib/wine/wine64
    else
        WINE=/usr/lib/wine/wine
    fi
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -ac >"$OUT/xvfb.log" 2>&1 &
    XVFB_PID=$!
    exec 3>&-
    wait_for 20 test -s "$WORK/display" || { echo "Xvfb did not start" >&2; exit 2; }
    export DISPLAY=:$(head -n1 "$WORK/display")
    mkdir -p "$WORK/home/Documents"
    export HOME=$WORK/home
    export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
    export WINEPREFIX=$WORK/prefix
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export WINEDEBUG=-all
    local t0=$SECONDS
    timeout 300 "$WINE" wineboot --init >"$OUT/wineboot.log" 2>&1
    timeout 60 wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot failed; see $OUT/wineboot.log" >&2; exit 2; }
    info "$("$WINE" --version 2>/dev/null) ($WINEARCH) on $DISPLAY, prefix ready in $((SECONDS - t0)) s"
}

# open_checks NAME PID_VARIABLE...: a fresh $OUT, a work folder $WORK, and
# on exit the processes whose ids the named variables hold at that time end,
# then the session.
open_checks() {
    rm -rf "$OUT"
    mkdir -p "$OUT"
    WORK=$(mktemp -d "/tmp/$1.XXXXXX")
    export WORK
    shift
    PID_VARIABLES=$*
    trap session_exit EXIT
    trap 'exit 130' INT TERM
}
session_exit() {
    set +e
    local v
    for v in $PID_VARIABLES; do
        [ -n "${!v:-}" ] && kill "${!v}" 2>/dev/null
    done
    end_session
}

# Ends every wine process of the prefix and the X server; removes $WORK
# unless VXRTUNE_KEEP_PREFIX=1.
end_session() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        timeout 20 wineserver -k >/dev/null 2>&1
        timeout 20 wineserver -w >/dev/null 2>&1
    fi
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    if [ "${VXRTUNE_KEEP_PREFIX:-0}" = 1 ]; then
        echo "kept $WORK"
    else
        rm -rf "$WORK"
    fi
}

# find_window TITLE_REGEX: sets WID to the first visible window so named.
find_window() {
    WID=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$WID" ]
}
