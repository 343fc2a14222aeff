#!/usr/bin/env bash
# The main job: runs what the builds produced. Called by scripts/build-all.sh after the builds;
# can be run alone once scripts/build-all.sh has filled dist/: it uses dist/ only (the build
# folders may be gone), and fails, naming what is missing, otherwise; and on a dist/ that a
# build-all.sh that failed left (marked unfinished).
#
# Each step is an executable script in scripts/main-job.d/, run in name order
# (10-..., 20-..., ...). A step that fails stops the job, which then fails. Steps find here:
#   TOLVANE_ROOT         the repository
#   TOLVANE_DIST         dist/: dist/native, dist/win64, dist/win32 hold the deliverables and
#                        the programs the steps run (never the build folders)
#   TOLVANE_OUT          dist/demo: the folder for what the steps write. It is emptied when the
#                        job starts, so what is in it afterwards comes from this run.
#   TOLVANE_LOGS         build/logs
#   TOLVANE_HOST_TIMEOUT seconds a program of a step may run (default 300; TOLVANE_WINE_TIMEOUT,
#                        the same by default, for those run through scripts/wine-run.sh)
#   TOLVANE_WINE64, TOLVANE_WINE32   wine loaders for 64-bit and 32-bit programs, with
#   WINEPREFIX (a prefix of this run's own), WINEDEBUG and DISPLAY (an Xvfb display of this
#   run's own) already set up
# To add a step, add a script there: scripts/main-job.d/NN-what.sh.
# An interrupt (Ctrl-C) stops the running step with every program it started, and the job
# fails at once.
# dist/ is the job's alone while it runs: it holds the lock of dist/ that scripts/build-all.sh
# takes (scripts/lib.sh, tv_lock_builds: a file in dist/ itself, whatever TOLVANE_BUILD_ROOT
# is), so a second main job or a build-all.sh of this checkout waits for it, saying so, and it
# waits for them. Run by build-all.sh, which holds that
# lock already, it is handed the lock (TOLVANE_DIST_LOCK_FD, the descriptor through which
# build-all.sh holds it; taken over only where it really is that held lock: tv_held_lock).
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
# A checkout whose path is not plain ASCII runs through a plain-ASCII link to it (wine).
tv_plain_checkout "$0" "$@"
mkdir -p "$TOLVANE_LOGS"
# Every program the job starts ends with it, however it ends (scripts/lib.sh).
tv_run_begin || exit 1
# (Absolute, the links of its path kept: see tv_plain_checkout.)
TOLVANE_DIST=$(realpath -ms "$TOLVANE_DIST")
export TOLVANE_ROOT TOLVANE_BUILD_ROOT TOLVANE_DIST TOLVANE_LOGS
export TOLVANE_OUT=$TOLVANE_DIST/demo
# A program of a step that hangs is stopped after this many seconds, and the step fails.
export TOLVANE_HOST_TIMEOUT=${TOLVANE_HOST_TIMEOUT:-300}
export TOLVANE_WINE_TIMEOUT=${TOLVANE_WINE_TIMEOUT:-$TOLVANE_HOST_TIMEOUT}

cleanup() {
  tv_kill_child
  tv_wine_stop
  tv_xvfb_stop
}
trap cleanup EXIT
trap 'trap "" INT TERM; echo "main-job: interrupted" >&2; exit 130' INT TERM

# One main job (or build-all.sh) of this checkout at a time on dist/: a second one waits here.
if [ -z "${TOLVANE_DIST_LOCK_FD:-}" ] || ! tv_held_lock dist "$TOLVANE_DIST_LOCK_FD"; then
  tv_lock_builds dist || { echo "main-job: could not lock ${TOLVANE_DIST#"$TOLVANE_ROOT"/}" >&2; exit 1; }
fi
# (Not handed on to the steps' programs.)
unset TOLVANE_DIST_LOCK_FD

steps=()
for s in "$TOLVANE_ROOT"/scripts/main-job.d/*.sh; do
  [ -e "$s" ] && steps+=("$s")
done
if [ ${#steps[@]} = 0 ]; then
  echo "main-job: no steps in scripts/main-job.d/" >&2
  exit 1
fi

rm -rf "$TOLVANE_OUT"
# Not on what a build that failed left in dist/.
tv_dist_unfinished || { echo "main-job: no complete build in ${TOLVANE_DIST#"$TOLVANE_ROOT"/}" >&2; exit 1; }
mkdir -p "$TOLVANE_OUT"

# The steps hand paths in dist/ to wine programs.
tv_wine_paths "$TOLVANE_DIST" "$TOLVANE_ROOT" || exit 1
# The display first: wine's desktop keeps the display it was started with.
tv_xvfb_start || { echo "main-job: no X display for the steps" >&2; exit 1; }
tv_wine_setup || { echo "main-job: no wine prefix for the steps" >&2; exit 1; }

for s in "${steps[@]}"; do
  name=$(basename "$s" .sh)
  printf 'main-job: %s\n' "$name"
  rc=0
  tv_run_child bash "$s" || rc=$?
  if [ "$rc" != 0 ]; then
    printf 'main-job: step %s FAILED (exit status %d)\n' "$name" "$rc" >&2
    exit 1
  fi
done
printf 'main-job: %d step(s) done, output in %s\n' "${#steps[@]}" "${TOLVANE_OUT#"$TOLVANE_ROOT"/}"
