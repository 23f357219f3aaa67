#!/usr/bin/env bash
# Installs what building, running and testing the launcher needs, from
# Debian's packages. Quiet, and does nothing when everything is there.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    qtbase5-dev qtbase5-private-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n
    fonts-noto-cjk fonts-dejavu-core
    xvfb xauth xdotool x11-utils imagemagick openbox
    dbus-daemon at-spi2-core libglib2.0-bin
    binutils-mingw-w64-i686 gcc-mingw-w64-i686-posix mingw-w64-i686-dev
    python3 util-linux coreutils
    time libxdamage-dev strace
)

. "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
install_missing_packages "${packages[@]}"
