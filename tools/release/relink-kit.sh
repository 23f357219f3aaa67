#!/usr/bin/env bash
# Gathers the relinking kit: the launcher's object files and its own static
# libraries, exactly as the cross-build linked them into VXRTUNE.exe (the
# lists are read from the build's link step), and the CMake project that
# links them again against a static Qt given by its prefix.
#
#   relink-kit.sh BUILD_DIR KIT_DIR VERSION NOTICES_FILE
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 BUILD_DIR KIT_DIR VERSION NOTICES_FILE" >&2; exit 2; }
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "$1" && pwd)
KIT=$2
VERSION=$3
NOTICES=$4
die() { echo "relink-kit: $*" >&2; exit 1; }

# The launcher target's link step: objects1 (its objects) and linkLibs.rsp
# (the libraries, own ones relative to its folder, the toolkit's absolute).
TARGET_DIR=$(find "$BUILD" -type d -name VXRTUNE.dir -path '*/CMakeFiles/*' | head -n1)
[ -n "$TARGET_DIR" ] && [ -f "$TARGET_DIR/objects1" ] && [ -f "$TARGET_DIR/linkLibs.rsp" ] \
    || die "no link step of VXRTUNE under $BUILD (build it with tools/windows/build-windows.sh)"
LINK_CWD=$(dirname "$(dirname "$TARGET_DIR")")   # the folder the link runs in

rm -rf "$KIT"
mkdir -p "$KIT/obj" "$KIT/lib"
objects=
for obj in $(cat "$TARGET_DIR/objects1"); do
    path=$LINK_CWD/$obj
    [ -f "$path" ] || die "object missing: $path"
    name=$(basename "$obj")
    name=${name%.res}; name=${name%.o}; name=${name%.obj}.obj   # windres' .res is a COFF object too
    [ -e "$KIT/obj/$name" ] && die "two objects named $name"
    cp "$path" "$KIT/obj/$name"
    objects+="    obj/$name"$'\n'
done
libs=
for lib in $(tr -d '"' <"$TARGET_DIR/linkLibs.rsp"); do
    case $lib in
        /*|-*) continue ;;   # the toolkit's and the system's: the user brings them
    esac
    [ -f "$LINK_CWD/$lib" ] || die "library missing: $LINK_CWD/$lib"
    cp "$LINK_CWD/$lib" "$KIT/lib/"
    libs+="    \${CMAKE_CURRENT_SOURCE_DIR}/lib/$(basename "$lib")"$'\n'
done
[ -n "$libs" ] || die "no library of the launcher's own in $TARGET_DIR/linkLibs.rsp"

# The plug-ins staticplugins.cpp registers, in the top CMakeLists.txt's list.
plugins=$(sed -n 's/^ *foreach(plugin \(Q[A-Za-z ]*Plugin\))$/\1/p' "$SRC/CMakeLists.txt")
[ -n "$plugins" ] || die "no plug-in list in $SRC/CMakeLists.txt"

OBJECTS=${objects%$'\n'} LIBS=${libs%$'\n'} PLUGINS=$plugins /usr/bin/python3 - "$HERE/relink/CMakeLists.txt.in" "$KIT/CMakeLists.txt" <<'PY'
import os, sys
text = open(sys.argv[1]).read()
for key in ("OBJECTS", "LIBS", "PLUGINS"):
    text = text.replace("@%s@" % key, os.environ[key])
open(sys.argv[2], "w").write(text)
PY
qt_version=$(sed -n 's/^set(PACKAGE_VERSION "*\([0-9.]*\)"*)$/\1/p' \
    "$(sed -n 's/^Qt5_DIR:PATH=//p' "$BUILD/CMakeCache.txt")/Qt5ConfigVersion.cmake")
compiler=$(sed -n 's/^VXRTUNE_MINGW_CXX:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
[ -x "$compiler" ] || die "no cross compiler recorded in $BUILD/CMakeCache.txt"
compiler="$(basename "$compiler") $("$compiler" -dumpfullversion)"
sed -e "s/@VERSION@/$VERSION/g" -e "s/@QT_VERSION@/$qt_version/g" -e "s/@COMPILER@/$compiler/g" \
    "$HERE/relink/RELINK.txt.in" >"$KIT/RELINK.txt"
cp "$HERE/relink/relink.sh" "$HERE/relink/relink.bat" "$SRC/cmake/toolchain-mingw32-i686.cmake" "$KIT/"
cp "$NOTICES" "$KIT/THIRD-PARTY-NOTICES.txt"
echo "relink kit: $(ls "$KIT/obj" | wc -l) objects, libraries: $(ls "$KIT/lib" | xargs)"
