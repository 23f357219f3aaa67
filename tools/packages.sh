#!/usr/bin/env bash
# Sourced by the scripts that install what they need from Debian's packages.
#
#   install_missing_packages PACKAGE...
#
# Installs, quietly, those of the packages that are not installed yet, and
# does nothing when all are; a PACKAGE:i386 adds that architecture first.
# Returns apt-get's status.
install_missing_packages() {
    local p missing=() sudo=
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    case " ${missing[*]}" in
        *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
    esac
    echo "installing: ${missing[*]}"
    $sudo apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}
