#!/usr/bin/env bash
# A screenshot of the editor with a few seconds of processed audio in its level histories:
# dist/demo/editor.png.
set -euo pipefail
exe=$TOLVANE_BUILD_ROOT/win64/tools/images/tolvane-editor-shot.exe
png=$TOLVANE_OUT/editor.png
rm -f "$png"
if [ ! -f "$exe" ]; then
  echo "  missing ${exe#"$TOLVANE_ROOT"/}: no editor screenshot (scripts/build-all.sh builds it)" >&2
  exit 1
fi
bash "$TOLVANE_ROOT/tools/images/editor-screenshot.sh" "$TOLVANE_BUILD_ROOT/win64" "$png" \
  >"$TOLVANE_LOGS/editor-shot.log" 2>&1 || { cat "$TOLVANE_LOGS/editor-shot.log" >&2; exit 1; }
if [ ! -s "$png" ]; then
  cat "$TOLVANE_LOGS/editor-shot.log" >&2
  echo "  the editor screenshot program wrote no ${png#"$TOLVANE_ROOT"/}" >&2
  exit 1
fi
echo "  ${png#"$TOLVANE_ROOT"/}"
