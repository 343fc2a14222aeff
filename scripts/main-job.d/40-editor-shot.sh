#!/usr/bin/env bash
# A screenshot of the editor with a few seconds of processed audio in its level histories:
# dist/demo/editor.png, by the screenshot program of dist/win64/bin under wine.
set -euo pipefail
exe=$TOLVANE_DIST/win64/bin/tolvane-editor-shot.exe
png=$TOLVANE_OUT/editor.png
rm -f "$png"
if [ ! -f "$exe" ]; then
  echo "  missing ${exe#"$TOLVANE_ROOT"/}: no editor screenshot (scripts/build-all.sh puts it there)" >&2
  exit 1
fi
# The program writes through the Windows path of the file (wine's drive Z: is /); wine-run.sh
# runs it in the job's prefix, on its display, for at most TOLVANE_WINE_TIMEOUT seconds.
bash "$TOLVANE_ROOT/scripts/wine-run.sh" win64 "$exe" "Z:${png//\//\\}" 6 \
  >"$TOLVANE_LOGS/editor-shot.log" 2>&1 || { cat "$TOLVANE_LOGS/editor-shot.log" >&2; exit 1; }
if [ ! -s "$png" ]; then
  cat "$TOLVANE_LOGS/editor-shot.log" >&2
  echo "  the editor screenshot program wrote no ${png#"$TOLVANE_ROOT"/}" >&2
  exit 1
fi
echo "  ${png#"$TOLVANE_ROOT"/}"
