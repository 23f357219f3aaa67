#!/usr/bin/env bash
# Cross-builds the 32-bit Windows VXRTUNE.exe on Debian 12 (x86_64).
#
#   tools/windows/build-windows.sh                 # everything, from a fresh machine
#   tools/windows/build-windows.sh --qt-only       # only the cached toolkit
#   tools/windows/build-windows.sh --arch x86_64   # a 64-bit build in build-win64/
#                                                  # (for wine where 32-bit code cannot run)
#
# 1. Installs the cross tools with apt-get (only what is missing).
# 2. Builds a static Qt 5 (Core, Gui, Widgets, Windows platform plug-in) for
#    i686 mingw-w64 from Debian's qtbase source package, once, into a cache
#    folder outside the repository (about 15 minutes on two cores; later runs
#    reuse it). Its output goes to a log file, not to the terminal.
# 3. Configures and builds the project with cmake/toolchain-mingw32-i686.cmake
#    into build-win/ (git-ignored): VXRTUNE.exe and the six demo tools, all
#    32-bit Windows GUI programs with the toolkit linked in.
#
# Environment:
#   VXRTUNE_CACHE       cache folder            (default /var/cache/vxrtune)
#   VXRTUNE_QT_PREFIX   static toolkit prefix   (default $VXRTUNE_CACHE/qt5-static-<arch>)
#   VXRTUNE_WIN_BUILD   project build folder    (default <repo>/build-win, build-win64 for x86_64)
#   VXRTUNE_TOOLS_DIR   folder with the six finished tools (default: demo tools)
#   JOBS                parallel jobs           (default: number of cores)
set -euo pipefail

SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CACHE=${VXRTUNE_CACHE:-/var/cache/vxrtune}
JOBS=${JOBS:-$(nproc)}

QT_ONLY=0
ARCH=i686
while [ $# -gt 0 ]; do
    case $1 in
        --qt-only) QT_ONLY=1 ;;
        --arch) ARCH=${2:-}; shift ;;
        --arch=*) ARCH=${1#--arch=} ;;
        -h|--help) sed -n '2,26p' "$0"; exit 0 ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done
case $ARCH in
    i686)
        TRIPLET=i686-w64-mingw32
        TOOLCHAIN=$SRC/cmake/toolchain-mingw32-i686.cmake
        PE_DESC="PE32 executable (GUI) Intel 80386"
        BUILD=${VXRTUNE_WIN_BUILD:-$SRC/build-win} ;;
    x86_64)
        TRIPLET=x86_64-w64-mingw32
        TOOLCHAIN=$SRC/cmake/toolchain-mingw64-x86_64.cmake
        PE_DESC="PE32+ executable (GUI) x86-64"
        BUILD=${VXRTUNE_WIN_BUILD:-$SRC/build-win64} ;;
    *) echo "--arch must be i686 or x86_64" >&2; exit 2 ;;
esac
QT_PREFIX=${VXRTUNE_QT_PREFIX:-$CACHE/qt5-static-$ARCH}
QT_LOG=$CACHE/qt-build-$ARCH.log
QT_STAMP=$QT_PREFIX/.vxrtune-toolkit-complete
DEB_ARCH=${ARCH/_/-}   # package names spell x86_64 as x86-64

log() { printf '[build-windows %s] %s\n' "$(date +%H:%M:%S)" "$*"; }
die() { log "ERROR: $*" >&2; exit 1; }

SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

# --- 1. packages -----------------------------------------------------------

BUILD_PACKAGES=(
    g++-mingw-w64-$DEB_ARCH-posix gcc-mingw-w64-$DEB_ARCH-posix binutils-mingw-w64-$DEB_ARCH
    mingw-w64-$DEB_ARCH-dev cmake make perl python3 xz-utils file
    g++                  # the toolkit's qmake and code generators run on this machine
    qttools5-dev-tools   # the build machine's lrelease for the catalogue
    qttranslations5-l10n # the toolkit's own Chinese catalogue, embedded in the bundle
)

. "$SRC/tools/packages.sh"

# apt-get source needs a deb-src entry for the installed suite, derived from
# the machine's own entry (same server and keyring).
. "$SRC/tools/apt-sources.sh"
ensure_deb_src() {
    if apt-cache showsrc qtbase-opensource-src 2>/dev/null | grep -q '^Package:'; then
        return
    fi
    local suite
    suite=$(os_codename)
    log "adding deb-src for $suite"
    derived_apt_entry deb-src "$suite" "$suite-updates" \
        | $SUDO tee /etc/apt/sources.list.d/vxrtune-deb-src.sources >/dev/null \
        || die "cannot derive a deb-src entry from this machine's apt sources"
    # A list that failed to download leaves apt without the sources, and
    # apt-get update still exits 0: a mirror's hiccup passes, so it is tried
    # again a few times before apt's own words are shown.
    local try
    for try in 1 2 3; do
        apt_update || die "apt-get update failed (message above)"
        apt-cache showsrc qtbase-opensource-src 2>/dev/null | grep -q '^Package:' && return
        [ "$try" = 3 ] || sleep 5
    done
    printf '%s\n' "$APT_UPDATE_OUTPUT" | grep -E '^(E|W|Err):' >&2
    die "no source package qtbase-opensource-src after adding deb-src"
}

install_missing_packages "${BUILD_PACKAGES[@]}" || die "package installation failed"

# --- 2. static toolkit, cached -------------------------------------------

# The toolkit's configure line. It is also the cache key: a toolkit built with
# another line is rebuilt. The Debian source lacks the tablet header
# (wintab.h), hence -no-feature-tabletevent. The -no-feature switches leave out
# what neither the launcher nor the demo tools use (dialogs, widgets, document
# writers, undo, state machines, the FreeType engine beside the system's own):
# less to compile, a smaller exe, nothing the program shows changes.
QT_CONFIGURE=(
    -xplatform win32-g++ -device-option CROSS_COMPILE=$TRIPLET-
    -static -static-runtime -release -opensource -confirm-license
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-openssl -no-vulkan -no-freetype
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz
    -no-feature-sql -no-feature-tabletevent
    -no-feature-calendarwidget -no-feature-colordialog -no-feature-columnview
    -no-feature-commandlinkbutton -no-feature-datawidgetmapper -no-feature-dial
    -no-feature-errormessage -no-feature-fontcombobox -no-feature-fontdialog
    -no-feature-inputdialog -no-feature-keysequenceedit -no-feature-lcdnumber
    -no-feature-listwidget -no-feature-mdiarea -no-feature-progressdialog
    -no-feature-splashscreen -no-feature-syntaxhighlighter -no-feature-tablewidget
    -no-feature-textbrowser -no-feature-toolbox -no-feature-treewidget
    -no-feature-undocommand -no-feature-wizard
    -no-feature-pdf -no-feature-sessionmanager -no-feature-systemtrayicon
    # The Markdown reader stays all the same: its bundled md4c library has a
    # switch of its own (-no-libmd4c) that outranks the feature's.
    -no-feature-textodfwriter -no-feature-textmarkdownreader -no-feature-textmarkdownwriter
    -no-feature-image_heuristic_mask -no-feature-statemachine
)
QT_KEY=$(printf '%s\n' "${QT_CONFIGURE[@]}" | sha256sum | cut -c1-16)

build_toolkit() {
    $SUDO mkdir -p "$CACHE"
    $SUDO chown "$(id -u):$(id -g)" "$CACHE"
    ensure_deb_src
    local srcdir=$CACHE/src
    mkdir -p "$srcdir"
    local qtsrc
    qtsrc=$(find "$srcdir" -maxdepth 1 -type d -name 'qtbase-everywhere-src-5.15.*' | head -n1)
    if [ -z "$qtsrc" ] || [ ! -x "$qtsrc/configure" ]; then
        log "fetching Debian's qtbase source"
        (cd "$srcdir" && apt-get source --download-only qtbase-opensource-src >/dev/null 2>&1) \
            || die "apt-get source qtbase-opensource-src failed"
        local tarball
        tarball=$(ls "$srcdir"/qtbase-opensource-src_5.15.*.orig.tar.* 2>/dev/null | head -n1)
        [ -n "$tarball" ] || die "no qtbase 5.15 orig tarball in $srcdir"
        tar -C "$srcdir" -xf "$tarball"
        qtsrc=$(find "$srcdir" -maxdepth 1 -type d -name 'qtbase-everywhere-src-5.15.*' | head -n1)
        [ -n "$qtsrc" ] || die "unexpected layout of $tarball"
    fi

    local qtbuild=$CACHE/build-qt-$ARCH
    rm -rf "$qtbuild" "$QT_PREFIX"
    mkdir -p "$qtbuild"
    log "building static Qt from $qtsrc into $QT_PREFIX (log: $QT_LOG; about 15 min)"
    local t0=$SECONDS
    (
        set -e
        cd "$qtbuild"
        "$qtsrc/configure" -prefix "$QT_PREFIX" "${QT_CONFIGURE[@]}"
        # qtbase has no switch to leave a module or plug-in out. The launcher
        # needs Core, Gui, Widgets, the Windows platform plug-in and the ICO
        # reader; the parts nothing here uses get a Makefile that does
        # nothing, so neither make nor make install spends time on them.
        local d
        for d in src/network src/xml src/concurrent src/testlib src/printsupport src/plugins/printsupport \
                 src/plugins/platforms/direct2d src/plugins/platforms/minimal \
                 src/plugins/platforms/offscreen src/plugins/imageformats/gif \
                 src/plugins/imageformats/jpeg src/plugins/platforminputcontexts \
                 src/plugins/platformthemes src/plugins/styles src/plugins/generic \
                 src/plugins/bearer; do
            mkdir -p "$d"
            printf '# Not needed by VXRTUNE: skipped.\nall:\n\t@true\n%%:\n\t@true\n' >"$d/Makefile"
        done
        make -j"$JOBS"
        make install
    ) >"$QT_LOG" 2>&1 &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        sleep 30
        kill -0 "$pid" 2>/dev/null && log "  ... still building Qt ($(( (SECONDS - t0) / 60 )) min): $(tail -c 300 "$QT_LOG" | tail -n1 | cut -c1-100)"
    done
    if ! wait "$pid"; then
        tail -n 40 "$QT_LOG" >&2
        die "the toolkit build failed; see $QT_LOG"
    fi
    [ -f "$QT_PREFIX/lib/cmake/Qt5Widgets/Qt5WidgetsConfig.cmake" ] || die "toolkit incomplete; see $QT_LOG"
    echo "key $QT_KEY: built $(date -u +%FT%TZ) in $(( SECONDS - t0 )) s from $(basename "$qtsrc")" >"$QT_STAMP"
    log "static Qt built in $(( SECONDS - t0 )) s"
    rm -rf "$qtbuild"
}

if [ -f "$QT_STAMP" ] && grep -q "^key $QT_KEY:" "$QT_STAMP"; then
    log "using cached static Qt in $QT_PREFIX ($(cat "$QT_STAMP"))"
else
    build_toolkit
fi
[ "$QT_ONLY" = 1 ] && exit 0

# --- 3. the project --------------------------------------------------------

# A time the compiler or CMake would write in (__DATE__, string(TIMESTAMP))
# is the commit's, so that two builds of one commit give the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$SRC" log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=
fi
[ -z "$SOURCE_DATE_EPOCH" ] || export SOURCE_DATE_EPOCH

cmake_args=(
    -S "$SRC" -B "$BUILD"
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN"
    -DVXRTUNE_QT_PREFIX="$QT_PREFIX"
    -DCMAKE_BUILD_TYPE=Release
    -DVXRTUNE_BUILD_TESTS=OFF
)
if [ -n "${VXRTUNE_TOOLS_DIR:-}" ]; then
    cmake_args+=(-DVXRTUNE_TOOLS_DIR="$VXRTUNE_TOOLS_DIR")
fi

t0=$SECONDS
log "configuring $BUILD"
mkdir -p "$BUILD"
cmake "${cmake_args[@]}" >"$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log" >&2; die "configure failed"; }
log "building (jobs: $JOBS)"
cmake --build "$BUILD" -j "$JOBS" || die "build failed"
log "project built in $(( SECONDS - t0 )) s"

EXE=$(find "$BUILD" -name VXRTUNE.exe -type f -not -path '*/CMakeFiles/*' | head -n1)
[ -n "$EXE" ] || die "no VXRTUNE.exe under $BUILD"

# Sanity: a GUI-subsystem PE of the right machine with the toolkit linked in
# (no Qt DLLs).
desc=$(file -b "$EXE")
case $desc in
    *"$PE_DESC"*) ;;
    *) die "$EXE is not a $PE_DESC: $desc" ;;
esac
if $TRIPLET-objdump -p "$EXE" | grep -qi 'DLL Name: Qt5'; then
    die "$EXE imports Qt DLLs; the toolkit should be linked statically"
fi
for tool in "$BUILD"/demotools/*.exe; do
    [ -f "$tool" ] || continue
    case $(file -b "$tool") in
        *"$PE_DESC"*) ;;
        *) die "$tool is not a $PE_DESC" ;;
    esac
done
log "done: $EXE ($(stat -c %s "$EXE") bytes): $desc"
