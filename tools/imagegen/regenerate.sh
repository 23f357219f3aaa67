#!/bin/sh
# Builds the image generator in the project's build folder (tools/build.sh:
# ./build, or VXRTUNE_BUILD_DIR) and redraws resources/Images/*,
# resources/VXRTUNE.ico and resources/SetupWelcome.bmp. Run from anywhere.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VXRTUNE_BUILD_DIR:-$root/build}

bash "$root/tools/build.sh" --target vxrtune_imagegen
QT_QPA_PLATFORM=offscreen "$build/tools/imagegen/vxrtune_imagegen" "$root/resources/Images" "$root/resources/VXRTUNE.ico" \
    "$root/resources/SetupWelcome.bmp"
