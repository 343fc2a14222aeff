#!/usr/bin/env bash
# A screenshot of Tolvane's editor with a few seconds of processed audio in its level histories.
#   tools/images/editor-screenshot.sh BUILD_DIR [OUT_PNG] [SECONDS]
# BUILD_DIR is an x86-64 Windows build (mingw-x86_64 toolchain) that has
# tools/images/tolvane-editor-shot.exe; OUT_PNG defaults to dist/demo/editor.png in the
# repository, SECONDS to 6. The program runs under wine (TOLVANE_WINE64, else wine64 or wine)
# on the X display in DISPLAY; without one it starts an Xvfb display of its own.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: editor-screenshot.sh BUILD_DIR [OUT_PNG] [SECONDS]}
out=${2:-$root/dist/demo/editor.png}
seconds=${3:-6}

exe=$build/tools/images/tolvane-editor-shot.exe
if [ ! -f "$exe" ]; then
  echo "editor-screenshot: $exe is missing (build the x86-64 Windows tree first)" >&2
  exit 1
fi

wine=${TOLVANE_WINE64:-}
if [ -z "$wine" ]; then
  if [ -x /usr/lib/wine/wine64 ]; then wine=/usr/lib/wine/wine64; else wine=wine; fi
fi
export WINEDEBUG=${WINEDEBUG:--all}

xvfb_pid=
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 150 190); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    export DISPLAY=":$n"
    break
  done
fi

mkdir -p "$(dirname "$out")"
out_abs=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
# The program writes through a Windows path of the same file.
win_out=$out_abs
if command -v winepath >/dev/null; then
  win_out=$(winepath -w "$out_abs" 2>/dev/null || echo "$out_abs")
fi
"$wine" "$exe" "$win_out" "$seconds"
