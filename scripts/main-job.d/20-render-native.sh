#!/usr/bin/env bash
# Renders the demo signal through the effect with the native render tool of dist/native/bin,
# once per "Sync." division (tools/render/divisions.txt), into dist/demo/native/.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$TOLVANE_ROOT/scripts/lib.sh"
out=$TOLVANE_OUT/native
bin=$TOLVANE_DIST/native/bin
render=$bin/tolvane-render signal=$bin/tolvane-testsignal
rm -rf "$out"
mkdir -p "$out"
for tool in "$render" "$signal"; do
  if [ ! -x "$tool" ]; then
    echo "  missing ${tool#"$TOLVANE_ROOT"/}: no native render (scripts/build-all.sh builds it)" >&2
    exit 1
  fi
done
divisions=$(tv_divisions)
limit=${TOLVANE_HOST_TIMEOUT:-300}
# 48 kHz: at 120 bpm every 512-frame block then starts on a whole AAX tick (1/960000 of a
# quarter note), so a host that reports its position in ticks reports it exactly.
tv_limited "$limit" tolvane-testsignal "$signal" "$out/testsignal.wav" 8 48000
while IFS='|' read -r division name; do
  result=$out/tolvane-$name.wav
  tv_limited "$limit" "tolvane-render (division \"$division\")" \
    "$render" --bpm 120 --ppq 0 --block 512 --sync "$division" "$out/testsignal.wav" "$result"
  if [ ! -s "$result" ]; then
    echo "  the native render wrote no ${result#"$TOLVANE_ROOT"/}" >&2
    exit 1
  fi
  echo "  ${result#"$TOLVANE_ROOT"/}"
done <<<"$divisions"
