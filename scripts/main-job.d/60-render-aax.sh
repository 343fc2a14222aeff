#!/usr/bin/env bash
# Plays the demo signal through the built AAX bundle with our own AAX host under wine: once per
# "Sync." division, into dist/demo/aax/tolvane-<division>.wav.
set -euo pipefail
exec bash "$TOLVANE_ROOT/scripts/render-through-host.sh" "Tolvane.aaxplugin, x86-64" \
  "$TOLVANE_DIST/win64/bin/aaxhost.exe" "$TOLVANE_DIST/Tolvane.aaxplugin/Contents/x64/Tolvane.aaxplugin" \
  "$TOLVANE_OUT/aax" aax-render
