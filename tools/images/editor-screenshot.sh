#!/usr/bin/env bash
# A screenshot of Tolvane's editor with a few seconds of processed audio in its level histories.
#   tools/images/editor-screenshot.sh BUILD_DIR [OUT_PNG] [SECONDS]
# BUILD_DIR is an x86-64 Windows build (mingw-x86_64 toolchain) that has
# tools/images/tolvane-editor-shot.exe; OUT_PNG defaults to dist/demo/editor.png in the
# repository, SECONDS to 6. The program runs under wine (scripts/wine-run.sh) on the X display
# in DISPLAY; without one it gets an Xvfb display of its own.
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

mkdir -p "$(dirname "$out")"
out_abs=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
# The program writes through the Windows path of the same file (wine's Z: drive is /).
win_out="Z:${out_abs//\//\\}"
# wine-run.sh finds wine as every script does, and gives the program a wine prefix (and, without
# DISPLAY, an X display) of its own unless it runs inside a run that has them.
exec bash "$root/scripts/wine-run.sh" win64 "$exe" "$win_out" "$seconds"
