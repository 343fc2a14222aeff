#!/usr/bin/env bash
# Plays the demo signal through the built 64-bit VST3 bundle, as a host does, under wine: once
# per "Sync." division, into dist/demo/tolvane-<division>.wav.
set -euo pipefail
exec bash "$TOLVANE_ROOT/scripts/render-through-host.sh" "Tolvane.vst3, x86-64" \
  "$TOLVANE_DIST/win64/bin/vst3host.exe" "$TOLVANE_DIST/Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3" \
  "$TOLVANE_OUT" vst3-render
