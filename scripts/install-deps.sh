#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Tolvane.
# Run as root. Idempotent, and quiet when everything is already there. One run at a time (a
# second one waits); while another program holds the package manager's lock (its automatic
# updates on a fresh machine), it waits, saying so.
#   TOLVANE_DEPS  cache folder of what is built from source (default ~/.cache/tolvane-deps)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache=${TOLVANE_DEPS:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/tolvane-deps}
# shellcheck source=scripts/lib.sh
source "$here/lib.sh"

log() { printf 'install-deps: %s\n' "$*" >&2; }

if [ "$(id -u)" != 0 ]; then
  log "run as root (sudo $0)"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive

# One installer at a time on the machine: two first runs would both update and install.
lockdir=/run/lock
[ -d "$lockdir" ] || lockdir=/tmp
exec {install_lock}>>"$lockdir/tolvane-install-deps.lock"
if ! flock -n "$install_lock"; then
  log "waiting for another run of install-deps.sh"
  flock "$install_lock"
fi

pkgs=(
  cmake ninja-build make pkg-config g++ clang libclang-rt-14-dev python3 python3-pil
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev zlib1g-dev libsndfile1-dev
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine wine64 wine32:i386 libc6:i386 xvfb xauth x11-apps imagemagick
  dpkg-dev ca-certificates
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

apt_updated=
apt_update() {
  if [ -z "$apt_updated" ]; then
    tv_apt_get update -qq >/dev/null
    apt_updated=1
  fi
}

missing=()
for p in "${pkgs[@]}"; do
  installed "$p" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  # wine32 is an i386 package.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt_update
  tv_apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The cross toolchains must use the posix thread model (std::thread, std::mutex).
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  for tool in gcc g++; do
    if [ -x "/usr/bin/$t-$tool-posix" ]; then
      cur=$(readlink -f "/usr/bin/$t-$tool" || true)
      if [ "$cur" != "$(readlink -f "/usr/bin/$t-$tool-posix")" ]; then
        update-alternatives --quiet --set "$t-$tool" "/usr/bin/$t-$tool-posix" || true
      fi
    fi
  done
done

# 32-bit programs: wine's 32-bit loader is an i386 Linux program. Where the kernel does not run
# those (IA-32 emulation switched off), qemu's user-mode emulator runs them through binfmt_misc.
# Debian 12's qemu 7.2 ignores MAP_FIXED_NOREPLACE, which makes every 32-bit wine start take a
# minute and a half; the qemu of bookworm-backports handles it.
i386_runs() { /lib/ld-linux.so.2 --help >/dev/null 2>&1; }
if ! i386_runs; then
  need_qemu=1
  if installed qemu-user-static; then
    v=$(dpkg-query -W -f='${Version}' qemu-user-static)
    dpkg --compare-versions "$v" ge 1:8.1 && need_qemu=
  fi
  if [ -n "$need_qemu" ]; then
    log "installing qemu-user-static from bookworm-backports (32-bit programs are not run by this kernel)"
    bp=/etc/apt/sources.list.d/tolvane-backports.sources
    if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      cat >"$bp" <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
      apt_updated=
    fi
    apt_update
    tv_apt_get install -y -qq --no-install-recommends -t bookworm-backports qemu-user-static >/dev/null
  fi
  qemu=$(command -v qemu-i386-static || command -v qemu-i386)
  qemu=$(readlink -f "$qemu")
  bm=/proc/sys/fs/binfmt_misc
  [ -e "$bm/register" ] || mount -t binfmt_misc binfmt_misc "$bm"
  if [ -e "$bm/qemu-i386" ] && ! grep -qx "interpreter $qemu" "$bm/qemu-i386"; then
    echo -1 >"$bm/qemu-i386"
  fi
  if [ ! -e "$bm/qemu-i386" ]; then
    # i386 ELF executables and shared objects; F: the emulator is opened now, so it also runs
    # inside other mount namespaces.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' >"$bm/register"
  fi
  i386_runs || { log "32-bit programs still do not run (binfmt_misc with $qemu)"; exit 1; }
fi

# libpng has no mingw package: build it from Debian's source package for each target.
"$here/build-libpng-mingw.sh" "$cache"

# Run through sudo for a user: the cache belongs to that user.
if [ -n "${SUDO_UID:-}" ] && [ "${SUDO_UID}" != 0 ] && [ -d "$cache" ]; then
  chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$cache"
fi
