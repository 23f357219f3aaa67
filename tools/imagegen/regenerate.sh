#!/bin/sh
# Rebuilds the image generator in a throw-away build directory and redraws
# resources/Images/* and resources/VXRTUNE.ico. Run from anywhere.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mktemp -d "${TMPDIR:-/tmp}/vxrtune-imagegen.XXXXXX")
trap 'rm -rf "$build"' EXIT INT TERM

cmake -S "$root/tools/imagegen" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel
QT_QPA_PLATFORM=offscreen "$build/vxrtune_imagegen" "$root/resources/Images" "$root/resources/VXRTUNE.ico"
