#!/bin/sh
# Links VXRTUNE.exe from this folder's objects against the static Qt 5 at
# QT_PREFIX, cross-compiling with Debian's or Ubuntu's mingw-w64 (i686,
# posix threads) and CMake:
#   sh relink.sh QT_PREFIX [BUILD_FOLDER]      -> BUILD_FOLDER/VXRTUNE.exe
set -e
[ $# -ge 1 ] || { echo "usage: sh relink.sh QT_PREFIX [BUILD_FOLDER]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
qt=$(cd "$1" && pwd)
out=${2:-$here/build}
cmake -S "$here" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$here/toolchain-mingw32-i686.cmake" \
      -DVXRTUNE_QT_PREFIX="$qt" -DCMAKE_BUILD_TYPE=Release >"$out.configure.log" 2>&1 \
    || { cat "$out.configure.log" >&2; exit 1; }
cmake --build "$out"
echo "linked: $out/VXRTUNE.exe"
