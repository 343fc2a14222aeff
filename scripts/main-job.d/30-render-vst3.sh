#!/usr/bin/env bash
# Plays the demo signal through the built 64-bit VST3 bundle, as a host does, under wine: once
# per "Sync." division, into dist/demo/tolvane-<division>.wav.
set -euo pipefail
host=$TOLVANE_DIST/win64/bin/vst3host.exe
plugin=$TOLVANE_DIST/Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3
signal=$TOLVANE_DIST/demo/native/testsignal.wav
for f in "$host" "$plugin" "$signal"; do
  if [ ! -f "$f" ]; then
    echo "  (missing ${f#"$TOLVANE_ROOT"/}: no VST3 render)"
    exit 0
  fi
done
out=$TOLVANE_DIST/demo
mkdir -p "$out"
cp "$signal" "$out/testsignal.wav"
while IFS='|' read -r division name; do
  $TOLVANE_WINE64 "$host" render "$plugin" "$out/testsignal.wav" "$out/tolvane-$name.wav" \
    --bpm 120 --ppq 0 --block 512 --sync "$division" >"$TOLVANE_LOGS/vst3-render-$name.log" 2>&1 \
    || { cat "$TOLVANE_LOGS/vst3-render-$name.log" >&2; exit 1; }
  # The plug-in in the host computes exactly what the native render tool computes.
  native=$TOLVANE_DIST/demo/native/tolvane-$name.wav
  same=
  [ -f "$native" ] && same=", $(python3 "$TOLVANE_ROOT/scripts/same-audio.py" "$native" "$out/tolvane-$name.wav") as the native render"
  echo "  ${out#"$TOLVANE_ROOT"/}/tolvane-$name.wav (through Tolvane.vst3, x86-64$same)"
done <"$TOLVANE_ROOT/tools/render/divisions.txt"
