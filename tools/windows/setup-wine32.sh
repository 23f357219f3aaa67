#!/usr/bin/env bash
# Makes this machine able to run 32-bit Windows programs under wine, and
# installs what the wine checks use. Idempotent: run it before every use (the
# binfmt_misc registration below is global and lost at every restart).
#
# Some virtual machines run a kernel whose 32-bit x86 support is switched off:
# every i386 program, wine's 32-bit loader included, fails with "Exec format
# error". There, 32-bit programs go through qemu's user-mode emulator:
#   1. qemu-i386 is taken from the qemu-user package of a backports suite
#      (fetched with a private apt configuration whose entry is derived from
#      the machine's own; nothing is installed system-wide), at least version
#      QEMU_MIN_MAJOR: qemu 10 sometimes hangs in the second fork of wine's
#      start of a new process (the launcher's click then never starts its
#      tool), and the release's own qemu 7.2 takes over a minute to start
#      each wine process. On bookworm that is the next release's backports
#      (a static program: it runs here as it is);
#   2. binfmt_misc hands every i386 ELF program to it (flag F: the emulator is
#      opened at registration, so it also serves chroots and containers).
# Where 32-bit programs run natively, neither step is taken.
#
# Environment:
#   VXRTUNE_CACHE=DIR          keeps the emulator, and i386-route: "native" or
#                              "emulated" (default /var/cache/vxrtune)
#   VXRTUNE_I386_VIA_QEMU=1    take the emulator route even where 32-bit programs
#                              run natively (to try it); undo it with
#                              echo -1 > /proc/sys/fs/binfmt_misc/qemu-i386
set -euo pipefail

SRC=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CACHE=${VXRTUNE_CACHE:-/var/cache/vxrtune}
QEMU=$CACHE/bin/qemu-i386
QEMU_MIN_MAJOR=11
BINFMT=/proc/sys/fs/binfmt_misc
SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo

log() { printf '[setup-wine32 %s] %s\n' "$(date +%H:%M:%S)" "$*"; }
die() { log "ERROR: $*" >&2; exit 1; }

# The smallest i386 program there is: exit(0) through int 0x80.
probe=$(mktemp /tmp/vxrtune-i386-probe.XXXXXX)
printf '\x7fELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x03\0\x01\0\0\0\x54\x80\x04\x08\x34\0\0\0\0\0\0\0\0\0\0\0\x34\0\x20\0\x01\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\x80\x04\x08\0\x80\x04\x08\x5b\0\0\0\x5b\0\0\0\x05\0\0\0\0\x10\0\0\x31\xc0\x40\x31\xdb\xcd\x80' >"$probe"
chmod +x "$probe"
runs_i386() { "$probe" 2>/dev/null; }

# Whether i386 programs are emulated, whoever registered the emulator (an
# earlier run, the machine outside this chroot): a second small program waits
# in pause(), and the program its process runs is the emulator's, not its own.
# Sets route ("native" or "emulated"), emulator (its path as the kernel names
# it) and emulator_major (qemu's major version; 0 for another emulator).
sleeper=$(mktemp /tmp/vxrtune-i386-sleeper.XXXXXX)
trap 'rm -f "$probe" "$sleeper"' EXIT
printf '\x7fELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x03\0\x01\0\0\0\x54\x80\x04\x08\x34\0\0\0\0\0\0\0\0\0\0\0\x34\0\x20\0\x01\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\x80\x04\x08\0\x80\x04\x08\x61\0\0\0\x61\0\0\0\x05\0\0\0\0\x10\0\0\x31\xc0\xb0\x1d\xcd\x80\x31\xc0\x40\x31\xdb\xcd\x80' >"$sleeper"
chmod +x "$sleeper"
find_route() {
    local pid
    route=native emulator= emulator_major=0
    "$sleeper" 2>/dev/null &
    pid=$!
    # Until the forked shell has made its exec.
    for _ in $(seq 1 50); do
        emulator=$(readlink "/proc/$pid/exe" 2>/dev/null) || emulator=
        [ -z "$emulator" ] || [ "$emulator" = "$(readlink -f "$BASH")" ] || break
        sleep 0.1
    done
    if [ -n "$emulator" ] && [ "$emulator" != "$(realpath "$sleeper")" ]; then
        route=emulated
        # The program itself, through the process: its path may lie outside this chroot.
        emulator_major=$(qemu_major "/proc/$pid/exe")
    else
        emulator=
    fi
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
}

# The route, left in $CACHE/i386-route for the checks' runners.
record_route() {
    $SUDO mkdir -p "$CACHE"
    echo "$route" | $SUDO tee "$CACHE/i386-route" >/dev/null
    log "32-bit programs: $route${emulator:+ ($emulator)}"
}

# qemu's major version; 0 for another program.
qemu_major() {
    local version
    version=$("$1" --version 2>/dev/null | sed -n '1s/^qemu-.* version \([0-9]*\)\..*/\1/p')
    echo "${version:-0}"
}

# The suites whose qemu-user is taken, newest last: the machine's own
# backports, and where those hold too old a qemu, the next release's.
qemu_suites() {
    local codename
    codename=$(os_codename)
    case "$codename" in
        bookworm) echo "$codename-backports trixie-backports" ;;
        *) echo "$codename-backports" ;;
    esac
}

fetch_qemu() {
    [ -x "$QEMU" ] && [ "$(qemu_major "$QEMU")" -ge "$QEMU_MIN_MAJOR" ] && return
    . "$SRC/tools/apt-sources.sh"
    local apt=$CACHE/qemu-apt suites
    suites=$(qemu_suites)
    log "fetching qemu-i386 from $suites"
    $SUDO rm -rf "$apt/lists"
    $SUDO mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/sources.list.d" "$CACHE/bin"
    # shellcheck disable=SC2086 # one suite per word
    derived_apt_entry deb $suites | $SUDO tee "$apt/sources.list.d/backports.sources" >/dev/null
    local opts=(-q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d"
                -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt" -o Dir::Cache::archives="$apt/archives"
                -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o Debug::NoLocking=1
                -o APT::Sandbox::User=root)
    $SUDO apt-get "${opts[@]}" update >/dev/null || die "apt-get update for $suites failed"
    # Of equal priority, the newest version is the candidate.
    (cd "$apt/archives" && $SUDO apt-get "${opts[@]}" download qemu-user >/dev/null) || die "no qemu-user in $suites"
    local deb unpacked
    deb=$(ls -t "$apt"/archives/qemu-user_*.deb | head -n1)
    unpacked=$($SUDO mktemp -d "$CACHE/bin/qemu.XXXXXX")
    dpkg-deb --fsys-tarfile "$deb" | $SUDO tar -C "$unpacked" -x --strip-components=3 ./usr/bin/qemu-i386
    $SUDO rm -f "$deb"
    [ "$(qemu_major "$unpacked/qemu-i386")" -ge "$QEMU_MIN_MAJOR" ] \
        || die "$(basename "$deb") is older than qemu $QEMU_MIN_MAJOR"
    # A new name in one step: a registration made earlier keeps the old file open.
    $SUDO mv -f "$unpacked/qemu-i386" "$QEMU"
    $SUDO rmdir "$unpacked"
    "$QEMU" --version | head -n1
}

register_qemu() {
    [ -e "$BINFMT/register" ] || $SUDO mount -t binfmt_misc binfmt_misc "$BINFMT" \
        || die "cannot mount binfmt_misc"
    # Replace any earlier registration: its emulator may be gone with an old chroot.
    [ -e "$BINFMT/qemu-i386" ] && echo -1 | $SUDO tee "$BINFMT/qemu-i386" >/dev/null
    echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$QEMU"':F' \
        | $SUDO tee "$BINFMT/register" >/dev/null || die "cannot register qemu-i386 with binfmt_misc"
}

find_route
if runs_i386 && [ "${VXRTUNE_I386_VIA_QEMU:-0}" != 1 ] \
    && { [ "$route" = native ] || [ "$emulator_major" = 0 ] || [ "$emulator_major" -ge "$QEMU_MIN_MAJOR" ]; }; then
    log "32-bit programs already run on this machine"
else
    if ! runs_i386; then
        log "this kernel runs no 32-bit programs; routing them through qemu-i386"
    elif [ "$route" = emulated ] && [ "${VXRTUNE_I386_VIA_QEMU:-0}" != 1 ]; then
        log "32-bit programs go through qemu $emulator_major ($emulator); registering qemu $QEMU_MIN_MAJOR or later"
    fi
    fetch_qemu
    register_qemu
    runs_i386 || die "32-bit programs still do not run through $QEMU"
    log "32-bit programs run through $QEMU"
    find_route
fi
record_route

# wine with its 32-bit half, and what the checks use (locales: localedef
# makes the Chinese locale in which the setup program is checked; the CJK
# fonts draw its texts).
PACKAGES=(wine wine32:i386 wine64 xvfb xauth xdotool x11-utils x11-apps imagemagick
          python3 python3-pefile file procps fonts-dejavu-core locales fonts-noto-cjk)
. "$SRC/tools/packages.sh"
install_missing_packages "${PACKAGES[@]}" || die "package installation failed"
/usr/lib/wine/wine --version >/dev/null 2>&1 || die "wine's 32-bit loader does not start"
log "ready: $(/usr/lib/wine/wine --version)"
