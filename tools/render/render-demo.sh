#!/usr/bin/env bash
# Renders the demo: a generated test signal through the effect at each "Sync." division
# (divisions.txt: the division's text and the name of its file; the last line counts with or
# without its newline).
#   tools/render/render-demo.sh BUILD_DIR [OUT_DIR]
# BUILD_DIR is a native build that has tolvane-render and tolvane-testsignal; OUT_DIR defaults
# to dist/demo in the repository. Writes testsignal.wav and tolvane-<division>.wav there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: render-demo.sh BUILD_DIR [OUT_DIR]}
out=${2:-$root/dist/demo}

render=$build/tools/render/tolvane-render
signal=$build/tools/render/tolvane-testsignal
for tool in "$render" "$signal"; do
  if [ ! -x "$tool" ]; then
    echo "render-demo: $tool is missing (build the native tree first)" >&2
    exit 1
  fi
done

mkdir -p "$out"
# 48 kHz: at 120 bpm every 512-frame block then starts on a whole AAX tick (1/960000 of a
# quarter note), so a host that reports its position in ticks reports it exactly.
"$signal" "$out/testsignal.wav" 8 48000
while IFS="|" read -r division name || [ -n "$division" ]; do
  "$render" --bpm 120 --ppq 0 --block 512 --sync "$division" "$out/testsignal.wav" "$out/tolvane-$name.wav"
  echo "render-demo: $out/tolvane-$name.wav"
done <"$here/divisions.txt"
