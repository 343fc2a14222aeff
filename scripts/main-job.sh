#!/usr/bin/env bash
# The main job: runs what the builds produced. Called by scripts/build-all.sh after the builds;
# can be run alone once build/native, build/win64 and build/win32 exist.
#
# Each step is an executable script in scripts/main-job.d/, run in name order
# (10-..., 20-..., ...). A step that fails stops the job. Steps find here:
#   TOLVANE_ROOT         the repository
#   TOLVANE_BUILD_ROOT   build folders: native, win64, win32 (build/<name>)
#   TOLVANE_DIST         dist/: dist/native, dist/win64, dist/win32 hold the deliverables
#   TOLVANE_OUT          dist/main-job: the folder for what the steps write
#   TOLVANE_WINE64, TOLVANE_WINE32   wine launchers for 64-bit and 32-bit programs, with
#   WINEPREFIX, WINEDEBUG and DISPLAY (an Xvfb display) already set up
# To add a step, add a script there: scripts/main-job.d/NN-what.sh.
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
mkdir -p "$TOLVANE_LOGS"
export TOLVANE_ROOT TOLVANE_BUILD_ROOT TOLVANE_DIST TOLVANE_LOGS TOLVANE_WINE64 TOLVANE_WINE32
export TOLVANE_OUT=$TOLVANE_DIST/main-job
mkdir -p "$TOLVANE_OUT"

cleanup() {
  tv_xvfb_stop
  tv_wine_stop
}
trap cleanup EXIT

if command -v wine >/dev/null; then
  # The display first: wine's desktop keeps the display it was started with.
  tv_xvfb_start
  tv_wine_setup
fi

n=0
for s in "$TOLVANE_ROOT"/scripts/main-job.d/*.sh; do
  [ -e "$s" ] || continue
  name=$(basename "$s" .sh)
  printf 'main-job: %s\n' "$name"
  bash "$s"
  n=$((n + 1))
done
printf 'main-job: %d step(s) done, output in %s\n' "$n" "${TOLVANE_OUT#"$TOLVANE_ROOT"/}"
