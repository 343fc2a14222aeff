#!/usr/bin/env bash
# Plays the demo signal through the built VST2 library, as a host does, under wine: once per
# "Sync." division, into dist/demo/vst2/tolvane-<division>.wav.
set -euo pipefail
exec bash "$TOLVANE_ROOT/scripts/render-through-host.sh" "Tolvane.dll, x86-64" \
  "$TOLVANE_DIST/win64/bin/vst2host.exe" "$TOLVANE_DIST/Tolvane.dll" "$TOLVANE_OUT/vst2" vst2-render
