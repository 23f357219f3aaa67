#!/usr/bin/env bash
# Sets everything up, builds the launcher, and starts it. The display is
# looked for first: without one nothing is installed or built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'MSG'
There is no display to show the launcher on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run this command from a desktop session, or give it a virtual display:
    xvfb-run -a bash tools/run.sh
(xvfb-run comes with Debian's package xvfb, which bash tools/setup.sh installs.)
MSG
    exit 1
fi

bash "$root/tools/setup.sh"
# The launcher alone (with the demo tools it carries): the tests are built
# by tools/test.sh.
bash "$root/tools/build.sh" --target VXRTUNE
exec "${VXRTUNE_BUILD_DIR:-$root/build}/VXRTUNE" "$@"
