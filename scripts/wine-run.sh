#!/usr/bin/env bash
# Runs a Windows program under wine for ctest (the emulator of the Windows builds):
#   wine-run.sh LOADER PROGRAM [ARGS...]
# The program's output goes through a file: wine's helper processes (wineserver, services, the
# desktop window) inherit its output handles and outlive it, and ctest would wait for them if
# they held its pipe.
set -u
loader=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
# TOLVANE_WINE_TIMEOUT (seconds, set by scripts/test-all.sh a little below ctest's limit) ends a
# hung program here, so that what it printed up to then still reaches ctest.
limit=${TOLVANE_WINE_TIMEOUT:-0}
out=$(mktemp "${TMPDIR:-/tmp}/tolvane-wine.XXXXXX")
timeout -k 10 "$limit" "$loader" "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
  echo "wine-run: $(basename "${1:-?}") stopped after ${limit}s"
fi
rm -f "$out"
exit $rc
