#!/usr/bin/env bash
# Sourced by the scripts that install what they need from Debian's packages.
#
#   install_missing_packages PACKAGE...
#       Installs, quietly, those of the packages that are not installed yet,
#       and does nothing when all are; a PACKAGE:i386 adds that architecture
#       first. Returns apt-get's status.
#   apt_update
#       apt-get update, waiting for the package lists while another apt run
#       (a second install, an automatic update) holds them. apt goes on when
#       a list fails to download (and exits 0); what it said is left in
#       APT_UPDATE_OUTPUT for a caller that needs that list.
#
# Every apt call waits up to APT_LOCK_TIMEOUT seconds (default 300) for
# another package manager to finish, and on failure apt's own message is
# printed on stderr.

APT_LOCK_TIMEOUT=${APT_LOCK_TIMEOUT:-300}

apt_get() {
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    # apt's own timeout covers dpkg's lock, which install takes.
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout="$APT_LOCK_TIMEOUT" "$@"
}

apt_update() {
    # update takes the lists' lock, for which apt has no timeout: it fails
    # at once while another run holds it, so it is tried again until then.
    local out deadline=$((SECONDS + APT_LOCK_TIMEOUT))
    while ! out=$(apt_get update -q 2>&1); do
        case $out in
            *"Could not get lock"*|*"Unable to lock"*)
                if [ "$SECONDS" -lt "$deadline" ]; then
                    sleep 5
                    continue
                fi ;;
        esac
        printf '%s\n' "$out" | grep -E '^(E|W|Err):' >&2 || printf '%s\n' "$out" >&2
        return 1
    done
    APT_UPDATE_OUTPUT=$out
}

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
    apt_update || return
    local out
    out=$(apt_get install -y -q --no-install-recommends "${missing[@]}" 2>&1) \
        || { printf '%s\n' "$out" | grep -E '^(E|W):' >&2 || printf '%s\n' "$out" >&2; return 1; }
}
