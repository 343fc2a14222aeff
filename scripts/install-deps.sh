#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Tolvane.
# Run as root. Idempotent, and quiet when everything is already there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cache=${TOLVANE_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane-deps}

log() { printf 'install-deps: %s\n' "$*" >&2; }

pkgs=(
  cmake ninja-build make pkg-config g++ clang python3 python3-pil
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev zlib1g-dev libsndfile1-dev
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine wine64 wine32:i386 xvfb xauth x11-apps imagemagick
  dpkg-dev
)

missing=()
for p in "${pkgs[@]}"; do
  name=${p%%:*}
  arch=${p#*:}; [ "$arch" = "$p" ] && arch=
  q=$name; [ -n "$arch" ] && q="$name:$arch"
  if ! dpkg-query -W -f='${Status}' "$q" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The cross toolchains must use the posix thread model (std::thread, std::mutex).
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  for tool in gcc g++; do
    if [ -x "/usr/bin/$t-$tool-posix" ]; then
      cur=$(readlink -f "/usr/bin/$t-$tool" || true)
      if [ "$cur" != "$(readlink -f /usr/bin/$t-$tool-posix)" ]; then
        update-alternatives --quiet --set "$t-$tool" "/usr/bin/$t-$tool-posix" || true
      fi
    fi
  done
done

# libpng has no mingw package: build it from Debian's source package for each target.
"$here/build-libpng-mingw.sh" "$cache"
