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
  # Its Xvfb, wineserver and wine's services end with it, however it ends.
  tv_run_begin || exit 1
  if [ -z "${DISPLAY:-}" ]; then tv_xvfb_start >&2 || exit 1; fi
  tv_wine_setup >&2 || exit 1
fi

# GoogleTest's report folder (GTEST_OUTPUT=xml:/unix/path/, set by scripts/test-all.sh) as the
# Windows program sees it: wine's drive Z: is /. A test that carries TOLVANE_GTEST_REPORT=NAME
# (tolvane_add_test) writes DIR/tests/NAME.xml, a report of its own.
case ${GTEST_OUTPUT:-} in
  xml:*/) [ -n "${TOLVANE_GTEST_REPORT:-}" ] && GTEST_OUTPUT="${GTEST_OUTPUT}tests/$TOLVANE_GTEST_REPORT.xml" ;;
esac
case ${GTEST_OUTPUT:-} in
  xml:/*) export GTEST_OUTPUT="xml:Z:${GTEST_OUTPUT#xml:}" ;;
esac

# TOLVANE_WINE_TIMEOUT (seconds, set by scripts/test-all.sh a little below ctest's limit) ends a
# hung program here, so that what it printed up to then still reaches ctest.
limit=${TOLVANE_WINE_TIMEOUT:-0}
out=$(mktemp "${TMPDIR:-/tmp}/tolvane-wine.XXXXXX")
t0=$(date +%s.%N)
timeout -k 10 "$limit" "$loader" "$@" >"$out" 2>&1 </dev/null
rc=$?
t1=$(date +%s.%N)
cat "$out"
rm -f "$out"
# A program that fails says how, even when it printed nothing (a crash loses what a program
# had not yet written out of its buffers).
name=$(basename "${1:-?}")
secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
if [ "$rc" = 124 ] || { [ "$rc" = 137 ] && [ "$limit" != 0 ]; }; then
  echo "wine-run: $name stopped after ${limit}s"
elif [ "$rc" != 0 ]; then
  echo "wine-run: $name ended with exit status $rc after ${secs}s$(tv_status_meaning "$rc")"
fi
[ -n "$own_run" ] && cleanup
exit $rc
