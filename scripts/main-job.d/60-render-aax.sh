#!/usr/bin/env bash
# Plays the demo signal through the built AAX bundle with our own AAX host under wine: once per
# "Sync." division, into dist/demo/aax/tolvane-<division>.wav. An AAX transport gives positions
# in whole ticks (960000 a quarter note), and the demo's block starts fall between them; for
# "8th dot", whose cycle is not a whole number of frames, that moves the pulse by a frame at a
# few blocks, so that division is not the native render's audio.
set -euo pipefail
exec bash "$TOLVANE_ROOT/scripts/render-through-host.sh" "Tolvane.aaxplugin, x86-64" \
  "$TOLVANE_DIST/win64/bin/aaxhost.exe" "$TOLVANE_DIST/Tolvane.aaxplugin/Contents/x64/Tolvane.aaxplugin" \
  "$TOLVANE_DIST/demo/aax" aax-render 8th-dot
