#!/usr/bin/env bash
# A screenshot of the editor with a few seconds of processed audio in its level histories:
# dist/demo/editor.png.
set -euo pipefail
if [ ! -f "$TOLVANE_BUILD_ROOT/win64/tools/images/tolvane-editor-shot.exe" ]; then
  echo "  (no editor screenshot program yet)"
  exit 0
fi
bash "$TOLVANE_ROOT/tools/images/editor-screenshot.sh" "$TOLVANE_BUILD_ROOT/win64" "$TOLVANE_DIST/demo/editor.png" \
  >"$TOLVANE_LOGS/editor-shot.log" 2>&1 || { cat "$TOLVANE_LOGS/editor-shot.log" >&2; exit 1; }
echo "  ${TOLVANE_DIST#"$TOLVANE_ROOT"/}/demo/editor.png"
