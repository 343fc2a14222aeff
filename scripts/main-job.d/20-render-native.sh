#!/usr/bin/env bash
# Renders the demo signal through the effect with the native render tool, once per "Sync."
# division (tools/render/render-demo.sh), into dist/demo/native/.
set -euo pipefail
out=$TOLVANE_OUT/native
rm -rf "$out"
bash "$TOLVANE_ROOT/tools/render/render-demo.sh" "$TOLVANE_BUILD_ROOT/native" "$out" | sed 's/^/  /'
missing=0
while IFS='|' read -r _ name; do
  for f in testsignal.wav "tolvane-$name.wav"; do
    [ -s "$out/$f" ] || { echo "  the native render wrote no ${out#"$TOLVANE_ROOT"/}/$f" >&2; missing=1; }
  done
done <"$TOLVANE_ROOT/tools/render/divisions.txt"
exit "$missing"
