#!/usr/bin/env bash
# A main-job step's body: plays the demo signal through a built plug-in with one of our test
# hosts under 64-bit wine, once per "Sync." division, and checks each result against the native
# render tool's.
#   render-through-host.sh WHAT HOST PLUGIN OUTDIR LOGNAME
#     WHAT     how the plug-in is named in the lines printed ("Tolvane.vst3, x86-64")
#     HOST     the host program (its "render DLL IN OUT options" mode)
#     PLUGIN   the plug-in library
#     OUTDIR   where tolvane-<division>.wav go
#     LOGNAME  log files are $TOLVANE_LOGS/LOGNAME-<division>.log
# Skips, with a line, when the host, the plug-in or the demo signal is missing.
set -euo pipefail
what=$1 host=$2 plugin=$3 out=$4 logname=$5
signal=$TOLVANE_DIST/demo/native/testsignal.wav
for f in "$host" "$plugin" "$signal"; do
  if [ ! -f "$f" ]; then
    echo "  (missing ${f#"$TOLVANE_ROOT"/}: no render through $what)"
    exit 0
  fi
done
mkdir -p "$out"
cp "$signal" "$out/testsignal.wav"
while IFS='|' read -r division name; do
  log=$TOLVANE_LOGS/$logname-$name.log
  $TOLVANE_WINE64 "$host" render "$plugin" "$out/testsignal.wav" "$out/tolvane-$name.wav" \
    --bpm 120 --ppq 0 --block 512 --sync "$division" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  # The plug-in in the host computes exactly what the native render tool computes.
  native=$TOLVANE_DIST/demo/native/tolvane-$name.wav
  same=
  [ -f "$native" ] && same=", $(python3 "$TOLVANE_ROOT/scripts/same-audio.py" "$native" "$out/tolvane-$name.wav") as the native render"
  echo "  ${out#"$TOLVANE_ROOT"/}/tolvane-$name.wav (through $what$same)"
done <"$TOLVANE_ROOT/tools/render/divisions.txt"
