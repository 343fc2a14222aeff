#!/usr/bin/env bash
# Runs a Windows program under wine for ctest (the emulator of the Windows builds):
#   wine-run.sh win64|win32 PROGRAM [ARGS...]
# win64 and win32 name the loader (found as every script finds wine: scripts/lib.sh,
# tv_find_wine); anything else is taken as the loader itself.
# scripts/test-all.sh runs ctest with the wine prefix and X display of its run (WINEPREFIX,
# DISPLAY). Run by hand (ctest --test-dir build/win64 ...), without WINEPREFIX, the program
# gets a prefix of its own for the time it runs, and an X display of its own unless DISPLAY is
# set.
# The program's output goes through a file: wine's helper processes (wineserver, services, the
# desktop window) inherit its output handles and outlive it, and ctest would wait for them if
# they held its pipe.
set -u
# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
loader=$1
shift
case $loader in
  win64|win32)
    tv_find_wine || exit 1
    if [ "$loader" = win64 ]; then loader=$TOLVANE_WINE64; else loader=$TOLVANE_WINE32; fi
    [ -n "$loader" ] || { echo "wine-run: no loader of 32-bit programs (wine or /usr/lib/wine/wine): install wine32"; exit 1; }
    ;;
esac
export WINEDEBUG=${WINEDEBUG:--all}

own_run=
if [ -z "${WINEPREFIX:-}" ]; then
  own_run=1
  cleanup() { tv_wine_stop; tv_xvfb_stop; }
  trap cleanup EXIT
  trap 'exit 130' INT TERM
  if [ -z "${DISPLAY:-}" ]; then tv_xvfb_start >&2 || exit 1; fi
  tv_wine_setup >&2 || exit 1
fi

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
[ -n "$own_run" ] && cleanup
exit $rc
