#!/usr/bin/env bash
# Lists the deliverables, fails naming each one that is missing, and checks that the Windows ones
# import only Windows system DLLs.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$TOLVANE_ROOT/scripts/lib.sh"
if ! tv_missing_deliverables >&2; then
  echo "  (scripts/build-all.sh builds them)" >&2
  exit 1
fi
cd "$TOLVANE_DIST"
while IFS='|' read -r f _; do
  printf '  %-48s %10s bytes\n' "$f" "$(stat -c %s "$f")"
done < <(tv_deliverables)
python3 "$TOLVANE_ROOT/scripts/check-imports.py" --label "  imports" --require win64 --require win32 \
  Tolvane.vst3 Tolvane.aaxplugin >/dev/null
