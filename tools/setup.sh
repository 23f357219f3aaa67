#!/usr/bin/env bash
# Installs what building, running and testing the launcher needs, from
# Debian's packages. Quiet, and does nothing when everything is there.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    qtbase5-dev qttools5-dev qttools5-dev-tools qttranslations5-l10n
    fonts-noto-cjk fonts-dejavu-core
    xvfb xauth xdotool x11-utils imagemagick
    dbus-daemon at-spi2-core libglib2.0-bin
    binutils-mingw-w64-i686 gcc-mingw-w64-i686-posix mingw-w64-i686-dev
    python3 util-linux coreutils
    time libxdamage-dev
)

missing=()
for pkg in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
