#!/usr/bin/env bash
# A main-job step's body: plays the demo signal through a built plug-in with one of our test
# hosts under 64-bit wine, once per "Sync." division, and checks each result against the native
# render tool's.
#   render-through-host.sh WHAT HOST PLUGIN OUTDIR LOGNAME
#     WHAT     how the plug-in is named in the lines printed ("Tolvane.vst3, x86-64")
#     HOST     the host program (its "render DLL IN OUT options" mode)
#     PLUGIN   the plug-in library
#     OUTDIR   where testsignal.wav and tolvane-<division>.wav go (those of an earlier run are
#              removed first)
#     LOGNAME  log files are $TOLVANE_LOGS/LOGNAME-<division>.log
# Fails, naming it, when the host, the plug-in, the demo signal or a native render is missing.
# Each render may take TOLVANE_HOST_TIMEOUT seconds (default 300); a host that hangs is stopped
# and the step fails, naming it.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$TOLVANE_ROOT/scripts/lib.sh"
what=$1 host=$2 plugin=$3 out=$4 logname=$5
native_dir=$TOLVANE_OUT/native
signal=$native_dir/testsignal.wav
limit=${TOLVANE_HOST_TIMEOUT:-300}
mkdir -p "$out"
rm -f "$out/testsignal.wav" "$out"/tolvane-*.wav
missing=0
for f in "$host" "$plugin" "$signal"; do
  if [ ! -f "$f" ]; then
    echo "  missing ${f#"$TOLVANE_ROOT"/}: no render through $what" >&2
    missing=1
  fi
done
[ "$missing" = 0 ] || exit 1
divisions=$(tv_divisions)
cp "$signal" "$out/testsignal.wav"
while IFS='|' read -r division name; do
  log=$TOLVANE_LOGS/$logname-$name.log
  result=$out/tolvane-$name.wav
  tv_limited "$limit" "$(basename "$host") (division \"$division\")" \
    "$TOLVANE_WINE64" "$host" render "$plugin" "$out/testsignal.wav" "$result" \
    --bpm 120 --ppq 0 --block 512 --sync "$division" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  if [ ! -s "$result" ]; then
    cat "$log" >&2
    echo "  $(basename "$host") wrote no ${result#"$TOLVANE_ROOT"/}" >&2
    exit 1
  fi
  # The plug-in in the host computes exactly what the native render tool computes.
  native=$native_dir/tolvane-$name.wav
  if [ ! -f "$native" ]; then
    echo "  missing ${native#"$TOLVANE_ROOT"/}: nothing to compare ${result#"$TOLVANE_ROOT"/} with" >&2
    exit 1
  fi
  same=$(python3 "$TOLVANE_ROOT/scripts/same-audio.py" "$native" "$result")
  echo "  ${result#"$TOLVANE_ROOT"/} (through $what, $same as the native render)"
done <<<"$divisions"
