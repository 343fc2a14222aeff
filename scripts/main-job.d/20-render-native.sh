#!/usr/bin/env bash
# Renders the demo signal through the effect with the native render tool, once per "Sync."
# division (tools/render/render-demo.sh), into dist/demo/native/.
set -euo pipefail
demo=$TOLVANE_ROOT/tools/render/render-demo.sh
if [ ! -f "$demo" ] || [ ! -x "$TOLVANE_BUILD_ROOT/native/tools/render/tolvane-render" ]; then
  echo "  (no native render tool yet)"
  exit 0
fi
bash "$demo" "$TOLVANE_BUILD_ROOT/native" "$TOLVANE_DIST/demo/native" | sed 's/^/  /'
