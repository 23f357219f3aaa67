#!/usr/bin/env bash
# Sets everything up, builds, and starts the launcher.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'MSG'
The launcher is built (build/VXRTUNE), but there is no display to show it on.
Run this command from a desktop session, or give it a virtual display:
    xvfb-run -a -s "-screen 0 1280x800x24" bash tools/run.sh
MSG
    exit 1
fi
exec "${VXRTUNE_BUILD_DIR:-$root/build}/VXRTUNE" "$@"
