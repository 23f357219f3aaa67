#!/usr/bin/env bash
# Makes a signed release with tools/release.sh and checks what a Windows user
# gets from it, under 32-bit wine on a private X server with a throw-away
# HOME and WINEPREFIX:
#
#   1. release.sh, signing with a self-signed certificate made here: the four
#      artefacts, one version everywhere, SHA256SUMS, the notices, the relink
#      kit's content (check_release_files.py); the password appears in no log,
#      no artefact and no process's command line;
#   2. every signature (VXRTUNE.exe in the zip, the setup program, the
#      installed uninstaller) passes osslsigncode verify; a wrong password
#      stops the release before it writes anything;
#   3. the installer's window under wine (screenshots of its first two
#      pages in $OUT, the first also as /tmp/vxrtune-installer.png);
#   4. an older version installed silently, then this one over it: upgraded
#      in place (one entry, the new version, the new executable);
#   5. the Start-menu shortcut (target and icon) and the uninstall entry
#      (DisplayName, DisplayVersion, Publisher, DisplayIcon, UninstallString,
#      QuietUninstallString) in HKCU; nothing in HKLM or Program Files;
#   6. the installed launcher starts and a click extracts a tool;
#   7. silent uninstall with /KEEPTOOLS keeps Documents\VXR_APP; the
#      interactive uninstaller asks about it (screenshot) and by default
#      removes it; a plain silent uninstall (QuietUninstallString) removes
#      it; read-only copies included; each leaves no program folder,
#      shortcut or entry;
#   8. the portable zip's launcher runs from a folder named with a space and
#      Chinese characters, and extracts and starts a tool;
#   9. the relink zip links again against the cached toolkit and the
#      result starts.
#
# Usage: tests/wine/run-release-checks.sh [BUILD_DIR]   (default build-win, as
#        tools/windows/build-windows.sh leaves it)
# Environment: OUT (default /tmp/vxrtune-release-checks), VXRTUNE_QT_PREFIX,
#              VXRTUNE_KEEP_PREFIX=1 keeps the work folder.
# Ends with "release: N passed, N failed"; exit code 0 when all passed.
set -uo pipefail

SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
HERE=$SRC/tests/wine
BUILD=$(realpath "${1:-${VXRTUNE_WIN_BUILD:-$SRC/build-win}}")
OUT=${OUT:-/tmp/vxrtune-release-checks}
QT_PREFIX=${VXRTUNE_QT_PREFIX:-/var/cache/vxrtune/qt5-static-i686}
QT_SRC=$(find "${VXRTUNE_CACHE:-/var/cache/vxrtune}/src" -maxdepth 1 -type d -name 'qtbase-everywhere-src-5.15.*' | head -n1)
PY=/usr/bin/python3
log() { printf '[release-checks %s] %s\n' "$(date +%H:%M:%S)" "$*"; }

[ -f "$BUILD/VXRTUNE.exe" ] || { echo "no $BUILD/VXRTUNE.exe (run tools/windows/build-windows.sh first)" >&2; exit 2; }
bash "$SRC/tools/windows/setup-wine32.sh" >/dev/null || { echo "wine setup failed" >&2; exit 2; }

. "$HERE/session.sh"
PS_PID=
APP_PID=
open_checks vxrtune-release-checks PS_PID APP_PID
export LANG=C.UTF-8 LC_ALL=   # the portable check's folder name is Chinese

# --- 1. a signed release ---------------------------------------------------------
log "1. tools/release.sh with a throw-away certificate"
CERT=$WORK/cert
mkdir -m 700 "$CERT"
PASSWORD=$(openssl rand -hex 12)
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$CERT/key.pem" -out "$CERT/cert.pem" -days 2 \
    -subj "/CN=VXRTUNE release checks" -addext "extendedKeyUsage=codeSigning" \
    -addext "keyUsage=digitalSignature" >"$OUT/openssl.log" 2>&1
(umask 077 && printf '%s' "$PASSWORD" >"$CERT/pass")
openssl pkcs12 -export -inkey "$CERT/key.pem" -in "$CERT/cert.pem" -out "$CERT/sign.p12" \
    -passout "file:$CERT/pass" >>"$OUT/openssl.log" 2>&1
rm -f "$CERT/key.pem"   # the password file stays (private) for the leak checks
# Every command line on the machine, sampled while the release is made.
(while :; do ps -eo args; sleep 0.2; done) >"$WORK/ps.log" 2>/dev/null &
PS_PID=$!
DIST=$WORK/dist
t0=$SECONDS
VXRTUNE_SIGN_PKCS12=$CERT/sign.p12 VXRTUNE_SIGN_PASSWORD=$PASSWORD VXRTUNE_WIN_BUILD=$BUILD \
    bash "$SRC/tools/release.sh" --no-build --out "$DIST" >"$OUT/release.log" 2>&1
rc=$?
kill "$PS_PID" 2>/dev/null; wait "$PS_PID" 2>/dev/null; PS_PID=
check "tools/release.sh made a signed release (exit $rc, $((SECONDS - t0)) s; log $OUT/release.log)" test $rc = 0
if [ $rc != 0 ]; then
    tail -n 20 "$OUT/release.log"
    echo "release: $PASSES passed, $FAILS failed"; exit 1
fi
grep -E '^  VXRTUNE|^  SHA256' "$OUT/release.log" | while read -r line; do info "$line"; done
relay < <($PY "$HERE/check_release_files.py" "$DIST" "$QT_SRC" 2>&1)
VERSION=$(ls "$DIST" | sed -n 's/^VXRTUNE-\(.*\)-setup\.exe$/\1/p')
SETUP=$DIST/VXRTUNE-$VERSION-setup.exe
PORTABLE=$DIST/VXRTUNE-$VERSION-win32-portable.zip
RELINK=$DIST/VXRTUNE-$VERSION-win32-relink.zip
leaks() { # files... : succeeds when the password is in none of them
    ! grep -a -q -F -f "$CERT/pass" "$@" 2>/dev/null
}
check "the password is on no command line seen during the release ($(grep -c . "$WORK/ps.log") lines sampled)" leaks "$WORK/ps.log"
check "the password is not in release.sh's output" leaks "$OUT/release.log"
unzip -p "$PORTABLE" >"$WORK/portable.bytes"; unzip -p "$RELINK" >"$WORK/relink.bytes"
check "the password is in no artefact (packed or unpacked)" leaks "$SETUP" "$PORTABLE" "$RELINK" "$DIST/SHA256SUMS" \
    "$WORK/portable.bytes" "$WORK/relink.bytes"
rm -f "$WORK/portable.bytes" "$WORK/relink.bytes"
check "release.sh says the artefacts are signed" grep -q 'done: .*(signed)$' "$OUT/release.log"

# --- 2. signatures -------------------------------------------------------------
log "2. signatures"
verify() { # verify FILE: osslsigncode's verdict with the throw-away certificate as the root
    osslsigncode verify -CAfile "$CERT/cert.pem" -in "$1" >"$OUT/verify-$(basename "$1").log" 2>&1 \
        && grep -q 'Signature verification: ok' "$OUT/verify-$(basename "$1").log"
}
mkdir -p "$WORK/portable-unpacked"
unzip -q "$PORTABLE" -d "$WORK/portable-unpacked"
RELEASED_EXE=$(find "$WORK/portable-unpacked" -name VXRTUNE.exe | head -n1)
check "VXRTUNE.exe in the portable zip is signed and verifies" verify "$RELEASED_EXE"
check "the setup program is signed and verifies" verify "$SETUP"
# A wrong password: the release stops before it writes anything.
VXRTUNE_SIGN_PKCS12=$CERT/sign.p12 VXRTUNE_SIGN_PASSWORD=wrong-$PASSWORD VXRTUNE_WIN_BUILD=$BUILD \
    bash "$SRC/tools/release.sh" --no-build --out "$WORK/dist-wrong-password" >"$OUT/release-wrong-password.log" 2>&1
rc=$?
check "a wrong signing password stops the release (exit $rc) before any artefact is written" \
    bash -c '[ "$1" != 0 ] && [ ! -e "$2" ]' _ "$rc" "$WORK/dist-wrong-password"
check "the wrong password is not in that release's output" leaks "$OUT/release-wrong-password.log"
check "an unsigned file does not verify (the check can fail)" bash -c '! osslsigncode verify -CAfile "$1" -in "$2" >/dev/null 2>&1' _ "$CERT/cert.pem" "$BUILD/VXRTUNE.exe"

# --- the wine session ------------------------------------------------------------
start_session win32
USER_WIN='C:\users\'"$(id -un)"
INSTDIR_WIN="$USER_WIN"'\AppData\Local\Programs\VXRTUNE'
LNK_WIN="$USER_WIN"'\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\VXRTUNE.lnk'
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VXRTUNE'
unix_path() { timeout 60 "$WINE" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
INSTDIR=$(unix_path "$INSTDIR_WIN")
LNK=$(unix_path "$LNK_WIN")
VXR_APP=$HOME/Documents/VXR_APP
PROGRAM_FILES=$(unix_path 'C:\Program Files')
info "install folder $INSTDIR_WIN = $INSTDIR"
reg_value() { # reg_value KEY NAME: prints the value's data
    timeout 60 "$WINE" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' \
        | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
has_key() { timeout 60 "$WINE" reg query "$1" >/dev/null 2>&1; }
run_wine() { # run_wine SECONDS program args...: runs it and waits for every wine process to end
    local limit=$1; shift
    timeout "$limit" "$WINE" "$@" >>"$OUT/wine-run.log" 2>&1
    local rc=$?
    timeout 60 wineserver -w
    return $rc
}

# --- 3. the installer's window -----------------------------------------------------
log "3. the installer's window"
xdotool mousemove 1279 799
"$WINE" "$SETUP" >"$OUT/setup-ui.log" 2>&1 &
APP_PID=$!
if wait_for 60 find_window '^VXRTUNE .* Setup$'; then
    pass "the setup program's window appears (\"$(xdotool getwindowname "$WID")\")"
    sleep 1.5
    import -window root "$OUT/installer-welcome.png" && cp "$OUT/installer-welcome.png" /tmp/vxrtune-installer.png
    xdotool windowfocus "$WID" 2>/dev/null; xdotool key Return   # Next: the folder page
    sleep 1.5
    import -window root "$OUT/installer-directory.png"
    info "screenshots: $OUT/installer-welcome.png (also /tmp/vxrtune-installer.png), $OUT/installer-directory.png"
else
    fail "the setup program's window appears"
    import -window root "$OUT/installer-screen.png"
fi
timeout 20 wineserver -k; timeout 30 wineserver -w; wait "$APP_PID" 2>/dev/null; APP_PID=
check "leaving the installer on its pages installs nothing" test ! -e "$INSTDIR"

# --- 4. an older version, then this one over it ------------------------------------
log "4. upgrade in place"
OLD=$WORK/old-stage
mkdir -p "$OLD"
cp "$BUILD/demotools/TR310AMP.exe" "$OLD/VXRTUNE.exe"   # any program stands in for the old launcher
for f in README.txt COPYRIGHT.txt THIRD-PARTY-NOTICES.txt; do cp "$(dirname "$RELEASED_EXE")/$f" "$OLD/"; done
PUBLISHER=$($PY "$SRC/tools/release/version_record.py" "$RELEASED_EXE" CompanyName)
env -u VXRTUNE_SIGN_PKCS12 bash "$SRC/tools/release/make-installer.sh" "$OLD" "$WORK/VXRTUNE-1.0.0-setup.exe" \
    1.0.0 1.0.0.0 "$PUBLISHER" "old" >"$OUT/old-installer.log" 2>&1
run_wine 300 "$WORK/VXRTUNE-1.0.0-setup.exe" /S
check "the older version installs silently (DisplayVersion $(reg_value "$KEY" DisplayVersion))" \
    test "$(reg_value "$KEY" DisplayVersion)" = 1.0.0
run_wine 300 "$SETUP" /S
check "this version installs silently over it (DisplayVersion $(reg_value "$KEY" DisplayVersion))" \
    test "$(reg_value "$KEY" DisplayVersion)" = "$VERSION"
check "upgraded in place: the new VXRTUNE.exe in the same folder" cmp -s "$INSTDIR/VXRTUNE.exe" "$RELEASED_EXE"
entries=$(timeout 60 "$WINE" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' 2>/dev/null | tr -d '\r' | grep -c 'Uninstall\\VXRTUNE')
check "one uninstall entry after the upgrade ($entries)" test "$entries" = 1

# --- 5. what the installation left ----------------------------------------------
log "5. shortcut, uninstall entry, files"
for f in VXRTUNE.exe uninstall.exe README.txt COPYRIGHT.txt THIRD-PARTY-NOTICES.txt; do
    check "installed: $INSTDIR_WIN\\$f" test -f "$INSTDIR/$f"
done
check "the installed uninstaller is signed and verifies" verify "$INSTDIR/uninstall.exe"
check "the Start-menu shortcut exists ($LNK_WIN)" test -f "$LNK"
if [ -f "$LNK" ]; then
    $PY "$HERE/read_lnk.py" "$LNK" >"$WORK/lnk.txt" 2>&1
    info "shortcut: $(tr '\n' ' ' <"$WORK/lnk.txt")"
    lnk_is() { grep -qixF "$1" "$WORK/lnk.txt"; }
    check "the shortcut starts the installed VXRTUNE.exe" lnk_is "target: $INSTDIR_WIN\\VXRTUNE.exe"
    check "the shortcut shows the product's icon (VXRTUNE.exe, icon 0)" lnk_is "icon: $INSTDIR_WIN\\VXRTUNE.exe,0"
fi
value_is() { [ "$(reg_value "$KEY" "$1")" = "$2" ]; }
check "uninstall entry: DisplayName VXRTUNE" value_is DisplayName VXRTUNE
check "uninstall entry: DisplayVersion $VERSION" value_is DisplayVersion "$VERSION"
check "uninstall entry: Publisher from the version record ($PUBLISHER)" value_is Publisher "$PUBLISHER"
check "uninstall entry: DisplayIcon the launcher's icon" value_is DisplayIcon "$INSTDIR_WIN\\VXRTUNE.exe,0"
check "uninstall entry: UninstallString" value_is UninstallString "\"$INSTDIR_WIN\\uninstall.exe\""
check "uninstall entry: QuietUninstallString with /S" value_is QuietUninstallString "\"$INSTDIR_WIN\\uninstall.exe\" /S"
check "nothing for all users: no entry in HKLM" bash -c '! "$1" reg query "HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VXRTUNE" >/dev/null 2>&1' _ "$WINE"
check "nothing for all users: no folder in Program Files" test ! -e "$PROGRAM_FILES/VXRTUNE"

# --- 6. / 8. the launcher starts and a click extracts a tool ------------------------
REPORT=$WORK/report.jsonl
: >"$REPORT"
REPORT_WIN=$(timeout 60 "$WINE" winepath -w "$REPORT" 2>/dev/null | tr -d '\r')
BUNDLED=$BUILD/resources/exe/TR310AMP.exe
# launch_and_click WHAT EXE_WINDOWS_PATH: starts it, clicks TR310AMP, checks
# the copy in Documents\VXR_APP and the tool's start, closes the launcher.
launch_and_click() {
    local what=$1 exe=$2 n0 line pid
    n0=$(grep -c '"model":"TR310AMP"' "$REPORT")
    xdotool mousemove 1279 799
    VXR_DEMO_REPORT=$REPORT_WIN "$WINE" "$exe" >>"$OUT/launcher.log" 2>&1 &
    APP_PID=$!
    if ! wait_for 60 find_window '^VXRTUNE$'; then
        fail "$what: the launcher's window appears"; import -window root "$OUT/no-window.png"
        timeout 20 wineserver -k; APP_PID=; return
    fi
    pass "$what: the launcher's window appears"
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    sleep 1
    xdotool mousemove $((X + 140)) $((Y + 452)) click 1   # the TR310AMP button
    started() { [ "$(grep -c '"model":"TR310AMP"' "$REPORT")" -gt "$n0" ]; }
    check "$what: a click on TR310AMP starts its tool" wait_for 60 started
    check "$what: the tool is extracted to Documents\\VXR_APP, equal to the bundled one" cmp -s "$VXR_APP/TR310AMP.exe" "$BUNDLED"
    line=$(grep '"model":"TR310AMP"' "$REPORT" | tail -n1)
    pid=$($PY -c 'import json,sys; print(json.loads(sys.argv[1] or "{}").get("pid",""))' "$line" 2>/dev/null)
    [ -n "$pid" ] && timeout 30 "$WINE" taskkill /F /PID "$pid" >/dev/null 2>&1
    xdotool mousemove $((X + 980)) $((Y + 20)) click 1   # the close button
    exited() { ! kill -0 "$APP_PID" 2>/dev/null; }
    check "$what: the close button ends the launcher" wait_for 30 exited
    timeout 20 wineserver -k; timeout 30 wineserver -w; APP_PID=
}
log "6. the installed launcher"
launch_and_click "installed" "$INSTDIR_WIN\\VXRTUNE.exe"
ro_copy() { [[ "$(timeout 60 "$WINE" attrib "$USER_WIN\\Documents\\VXR_APP\\TR310AMP.exe" 2>/dev/null | tr -d '\r')" =~ ^[^:]*R ]]; }
check "the extracted copy is read-only" ro_copy

# --- 7. uninstall ----------------------------------------------------------------------
log "7. uninstall"
gone() { # gone WHAT: the program folder, shortcut and entry are gone
    check "$1: the program folder is gone" test ! -e "$INSTDIR"
    check "$1: the Start-menu shortcut is gone" test ! -e "$LNK"
    check "$1: the uninstall entry is gone" bash -c '! "$1" reg query "$2" >/dev/null 2>&1' _ "$WINE" "$KEY"
}
run_wine 120 "$INSTDIR_WIN\\uninstall.exe" /S /KEEPTOOLS
gone "silent uninstall /KEEPTOOLS"
check "silent uninstall /KEEPTOOLS: Documents\\VXR_APP and the copy are kept" test -f "$VXR_APP/TR310AMP.exe"
run_wine 300 "$SETUP" /S
check "installs again after an uninstall" value_is DisplayVersion "$VERSION"
# Interactively: the confirmation page, then the question about the tools;
# Return takes each dialog's default button.
windows_named() { [ "$(xdotool search --onlyvisible --name "$2" 2>/dev/null | wc -l)" -ge "$1" ]; }
UNINSTALL_TITLE='^VXRTUNE .* Uninstall *$'   # NSIS's English caption ends in a blank
"$WINE" "$INSTDIR_WIN\\uninstall.exe" >"$OUT/uninstall-ui.log" 2>&1 &
APP_PID=$!
if wait_for 60 find_window "$UNINSTALL_TITLE"; then
    sleep 1.5
    xdotool windowfocus "$WID" 2>/dev/null; xdotool key Return   # "Uninstall"
    if wait_for 60 windows_named 2 "$UNINSTALL_TITLE"; then
        sleep 1
        import -window root "$OUT/uninstall-question.png"
        pass "the uninstaller asks about Documents\\VXR_APP (screenshot $OUT/uninstall-question.png)"
        # The message box is the other window of that name; without a window
        # manager it gets the keyboard only when told.
        QUESTION=$(xdotool search --onlyvisible --name "$UNINSTALL_TITLE" | grep -vx "$WID" | head -n1)
        xdotool windowfocus "$QUESTION" 2>/dev/null; xdotool key Return   # the default answer
    else
        fail "the uninstaller asks about Documents\\VXR_APP"
        import -window root "$OUT/uninstall-screen.png"
    fi
    sleep 1.5
    find_window "$UNINSTALL_TITLE" && { xdotool windowfocus "$WID" 2>/dev/null; xdotool key Return; }   # "Close"
else
    fail "the uninstaller's window appears"
fi
timeout 60 wineserver -w; wait "$APP_PID" 2>/dev/null; APP_PID=
gone "uninstall, answering with the default"
check "uninstall, answering with the default: Documents\\VXR_APP is removed, read-only copy and all" test ! -e "$VXR_APP"

run_wine 300 "$SETUP" /S
# A read-only copy as the launcher leaves it, for the silent uninstall to remove.
mkdir -p "$VXR_APP"
cp "$BUNDLED" "$VXR_APP/TR741.exe"
timeout 30 "$WINE" attrib +R "$USER_WIN\\Documents\\VXR_APP\\TR741.exe" >/dev/null 2>&1
QUIET=$(reg_value "$KEY" QuietUninstallString)
info "QuietUninstallString: $QUIET"
eval "quiet_args=($(printf '%s' "$QUIET" | sed 's/\\/\\\\/g'))"   # split as Windows would: a quoted path, then /S
run_wine 120 "${quiet_args[@]}"
gone "silent uninstall"
check "silent uninstall: Documents\\VXR_APP is removed, read-only copy and all" test ! -e "$VXR_APP"

# --- 8. the portable zip from a folder with a space and Chinese characters -------------------
log "8. the portable zip"
PORTABLE_WIN='C:\VXRTUNE 便携版'
PORTABLE_DIR=$(unix_path "$PORTABLE_WIN")
mkdir -p "$PORTABLE_DIR"
unzip -q -j "$PORTABLE" -d "$PORTABLE_DIR"
check "the portable zip unpacks into \"$PORTABLE_WIN\"" test -f "$PORTABLE_DIR/VXRTUNE.exe"
launch_and_click "portable from \"$PORTABLE_WIN\"" "$PORTABLE_WIN\\VXRTUNE.exe"

# --- 9. relink ----------------------------------------------------------------------------
log "9. relink against $QT_PREFIX"
mkdir -p "$WORK/relink"
unzip -q "$RELINK" -d "$WORK/relink"
KIT=$(dirname "$(find "$WORK/relink" -name relink.sh | head -n1)")
sh "$KIT/relink.sh" "$QT_PREFIX" "$WORK/relink-build" >"$OUT/relink.log" 2>&1
check "relink.sh links VXRTUNE.exe against the cached toolkit (log $OUT/relink.log)" test -f "$WORK/relink-build/VXRTUNE.exe"
if [ -f "$WORK/relink-build/VXRTUNE.exe" ]; then
    info "relinked: $(stat -c %s "$WORK/relink-build/VXRTUNE.exe") bytes, $(file -b "$WORK/relink-build/VXRTUNE.exe")"
    launch_and_click "relinked" "$(timeout 60 "$WINE" winepath -w "$WORK/relink-build/VXRTUNE.exe" | tr -d '\r')"
fi

echo "logs and screenshots in $OUT"
echo "release: $PASSES passed, $FAILS failed"
[ "$FAILS" -eq 0 ]
