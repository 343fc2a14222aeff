#!/usr/bin/env bash
# Lists the deliverables and checks that the Windows ones import only Windows system DLLs.
set -euo pipefail
cd "$TOLVANE_DIST"
found=0
for d in native win64 win32; do
  [ -d "$d" ] || continue
  while IFS= read -r f; do
    printf '  %-48s %10s bytes\n' "$f" "$(stat -c %s "$f")"
    found=1
  done < <(find "$d" -type f | sort)
done
[ "$found" = 1 ] || echo "  (no deliverables yet: nothing is marked with tolvane_add_deliverable)"
python3 "$TOLVANE_ROOT/scripts/check-imports.py" --label "  imports" win64 win32 >/dev/null
