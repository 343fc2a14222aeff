#!/usr/bin/env bash
# Builds a static libpng for each mingw-w64 target from Debian's source package.
# Usage: build-libpng-mingw.sh CACHE_DIR   (results in CACHE_DIR/libpng-<triplet>/{include,lib})
set -euo pipefail
cache=${1:?cache folder}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
log() { printf 'build-libpng: %s\n' "$*" >&2; }
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"

need=()
missing() {
  need=()
  for t in x86_64-w64-mingw32 i686-w64-mingw32; do
    [ -f "$cache/libpng-$t/lib/libpng.a" ] || need+=("$t")
  done
  [ ${#need[@]} -gt 0 ]
}
missing || exit 0
# One build at a time in a cache (two first runs on one machine would remove each other's
# folders): the second waits, then finds what the first made.
exec {lock}>>"$cache/.build.lock"
if ! flock -n "$lock"; then
  log "waiting for another build in $cache"
  flock "$lock"
fi
missing || exit 0

src=$cache/libpng-src
if [ ! -f "$src/png.c" ]; then
  # Debian's source-package client needs a deb-src entry for the configured mirror.
  if ! apt-cache showsrc libpng1.6 2>/dev/null | grep -q '^Version:'; then
    log "adding a deb-src entry"
    # The same mirrors and suites as the configured binary entries, as deb-src.
    {
      for f in /etc/apt/sources.list.d/*.sources; do
        case $f in */tolvane-*) continue ;; esac
        [ -f "$f" ] || continue
        # Stanzas whose Types include deb, rewritten to deb-src.
        python3 - "$f" <<'PY'
import re, sys
for stanza in re.split(r"\n\s*\n", open(sys.argv[1]).read()):
    m = re.search(r"^Types:(.*)$", stanza, re.M)
    if m and "deb" in m.group(1).split() and re.search(r"^URIs:", stanza, re.M):
        print(re.sub(r"^Types:.*$", "Types: deb-src", stanza, flags=re.M).strip() + "\n")
PY
      done
    } >/tmp/tolvane-src.$$
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >/tmp/tolvane-src-list.$$
    fi
    if [ -s /tmp/tolvane-src.$$ ]; then
      mv /tmp/tolvane-src.$$ /etc/apt/sources.list.d/tolvane-src.sources
    elif [ -s /tmp/tolvane-src-list.$$ ]; then
      mv /tmp/tolvane-src-list.$$ /etc/apt/sources.list.d/tolvane-src.list
    else
      cat > /etc/apt/sources.list.d/tolvane-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    fi
    rm -f /tmp/tolvane-src.$$ /tmp/tolvane-src-list.$$
    tv_apt_get update -qq >/dev/null
  fi
  work=$cache/libpng-dl
  rm -rf "$work"; mkdir -p "$work"
  got=
  for v in $(apt-cache showsrc libpng1.6 | awk '/^Version:/{print $2}' | sort -u -r); do
    log "fetching libpng1.6 $v"
    if (cd "$work" && apt-get source -qq --download-only "libpng1.6=$v" >/dev/null 2>&1); then
      got=$v; break
    fi
  done
  [ -n "$got" ] || { log "no libpng1.6 source version could be fetched"; exit 1; }
  orig=$(ls "$work"/libpng1.6_*.orig.tar.* | head -n1)
  rm -rf "$src"; mkdir -p "$src"
  tar -xf "$orig" -C "$src" --strip-components=1
  rm -rf "$work"
fi

for t in "${need[@]}"; do
  log "building for $t"
  b=$cache/libpng-build-$t
  rm -rf "$b"; mkdir -p "$b"
  zinc=/usr/$t/include
  zlib=/usr/$t/lib/libz.a
  cmake -S "$src" -B "$b" -G Ninja \
    -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_C_COMPILER="$t-gcc" -DCMAKE_RC_COMPILER="$t-windres" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$cache/libpng-$t" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_BUILD_ZLIB=ON -DZLIB_INCLUDE_DIR="$zinc" -DZLIB_LIBRARY="$zlib" \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
    -DCMAKE_C_FLAGS="$([ "$t" = i686-w64-mingw32 ] && echo '-msse2 -mfpmath=sse')" \
    >"$b.log" 2>&1 || { cat "$b.log" >&2; exit 1; }
  cmake --build "$b" >>"$b.log" 2>&1 || { tail -50 "$b.log" >&2; exit 1; }
  cmake --install "$b" >>"$b.log" 2>&1 || { tail -50 "$b.log" >&2; exit 1; }
  rm -rf "$b" "$b.log"
done
