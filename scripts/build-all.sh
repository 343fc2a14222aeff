#!/usr/bin/env bash
# Does everything from a fresh Debian 12 machine: installs what is missing (as root, or through
# sudo for a user who may use it), builds the native tools and both Windows builds, copies the
# deliverables into dist/ and runs the main job (scripts/main-job.sh).
#
# Usage: scripts/build-all.sh
#   TOLVANE_SKIP_DEPS=1  do not call scripts/install-deps.sh
#   TOLVANE_JOBS         parallel jobs (default: nproc)
# Writes:
#   dist/Tolvane.vst3/, dist/Tolvane.dll, dist/Tolvane.aaxplugin/   the plug-ins, as installed
#   dist/win64/, dist/win32/   the shipped libraries of each Windows build, test hosts in bin/
#                              (and in dist/win64/bin the editor screenshot program)
#   dist/native/bin/           the native render tool and test signal generator
#   dist/demo/                 what the main job makes (renders, editor screenshot)
# Fails, naming what is missing, unless every one of them is there (scripts/lib.sh,
# tv_deliverables) and the main job passed. What it makes is removed from dist/ first, and dist/
# stays marked unfinished (dist/.unfinished) until every deliverable is in place: after a build
# that failed, dist/ holds only what this run made, and the main job refuses to run on it.
# Builds live in build/native, build/win64 and build/win32 (shared with scripts/test-all.sh).
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
# A checkout whose path is not plain ASCII runs through a plain-ASCII link to it (wine).
tv_plain_checkout "$0" "$@"
cd "$TOLVANE_ROOT"
mkdir -p "$TOLVANE_LOGS"
t_start=$(date +%s)
step() { local t=$(($(date +%s) - t_start)); printf '[%2d:%02d] %s\n' $((t / 60)) $((t % 60)) "$*"; }
trap 'trap "" INT TERM; echo "build-all: interrupted" >&2; exit 130' INT TERM
# Two runs of this script would put dist/ together at once: one at a time, whatever build folders
# each one uses (the lock is a file in dist/ itself; it is taken before those of the build
# folders, as every run takes them); a main job run alone (scripts/main-job.sh) takes it as well.
# What a run that was killed left running (its watchdog killed too) is cleared up first, as every
# run does, so that it holds no lock this run would wait for.
tv_clean_dead_runs || true
tv_lock_builds dist

if [ "${TOLVANE_SKIP_DEPS:-}" != 1 ]; then
  step "installing what is missing"
  tv_install_deps
fi

# What this run makes goes first, and dist/ is marked unfinished until every deliverable is
# there: a build that fails leaves nothing of an earlier build's in dist/ posing as its own, and
# the main job, run alone, refuses a dist/ that a failed build left (tv_dist_unfinished).
mkdir -p "$TOLVANE_DIST"
printf 'scripts/build-all.sh started %s and has not finished\n' "$(date '+%F %T')" >"$TOLVANE_DIST/$TV_DIST_UNFINISHED"
for made in native win64 win32 Tolvane.vst3 Tolvane.dll Tolvane.aaxplugin demo; do
  rm -rf "${TOLVANE_DIST:?}/$made"
done

# build NAME: configures (tv_args) and builds build/NAME, installs its deliverables.
build() {
  local name=$1
  step "building build/$name"
  # Another run of this checkout (test-all.sh) may be building or testing it: one at a time.
  tv_lock_builds "$name"
  tv_args "$name"
  if ! tv_configure "$name" "${tv_args[@]}"; then
    tv_show_log "$TOLVANE_LOGS/$name.configure.log"
    step "configuring build/$name failed (log: ${TOLVANE_LOGS#"$TOLVANE_ROOT"/}/$name.configure.log)"
    exit 1
  fi
  if ! tv_build "$name"; then
    tv_show_log "$TOLVANE_LOGS/$name.build.log"
    step "building build/$name failed (log: ${TOLVANE_LOGS#"$TOLVANE_ROOT"/}/$name.build.log)"
    exit 1
  fi
  # The deliverables of this build (targets marked with tolvane_add_deliverable).
  local dest=$TOLVANE_DIST/$name
  rm -rf "$dest"
  cmake --install "$TOLVANE_BUILD_ROOT/$name" --prefix "$dest" --component deliverables --strip \
    >"$TOLVANE_LOGS/$name.install.log" 2>&1 || { cat "$TOLVANE_LOGS/$name.install.log" >&2; exit 1; }
  [ -d "$dest" ] && [ -z "$(ls -A "$dest")" ] && rmdir "$dest"
  tv_unlock_builds "$name"
  return 0
}

build native
build win64
# The editor screenshot program goes with the test hosts: the main job runs from dist/ alone.
shot=$TOLVANE_BUILD_ROOT/win64/tools/images/tolvane-editor-shot.exe
if [ -f "$shot" ]; then
  mkdir -p "$TOLVANE_DIST/win64/bin"
  cp "$shot" "$TOLVANE_DIST/win64/bin/"
fi
build win32

# What an earlier run put together goes first: whatever is in dist/ now comes from this run.
bundle=$TOLVANE_DIST/Tolvane.vst3
aax=$TOLVANE_DIST/Tolvane.aaxplugin
rm -rf "$bundle" "$aax" "$TOLVANE_DIST/Tolvane.dll"

# put SOURCE DEST: copies a built library into its place in dist/ (a missing one is reported
# with the others below).
put() {
  [ -f "$TOLVANE_DIST/$1" ] || return 0
  mkdir -p "$(dirname "$TOLVANE_DIST/$2")"
  cp "$TOLVANE_DIST/$1" "$TOLVANE_DIST/$2"
}
# The VST3 bundle: one folder that holds the plug-in for both architectures.
put win64/Tolvane.vst3 Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3
put win32/Tolvane.vst3 Tolvane.vst3/Contents/x86-win/Tolvane.vst3
# The VST2 library (x86-64) goes straight into a host's VST2 folder: dist/Tolvane.dll.
put win64/Tolvane.dll Tolvane.dll
# The AAX bundle (x86-64): Tolvane.aaxplugin/Contents/x64/Tolvane.aaxplugin.
put win64/Tolvane.aaxplugin Tolvane.aaxplugin/Contents/x64/Tolvane.aaxplugin

if ! missing=$(tv_missing_deliverables); then
  printf '%s\n' "$missing" >&2
  step "FAILED: the builds did not make every deliverable (see above)"
  exit 1
fi
rm -f "$TOLVANE_DIST/$TV_DIST_UNFINISHED"
step "VST3 bundle: ${bundle#"$TOLVANE_ROOT"/} (x86-64 and 32-bit x86)"
step "VST2 library: ${TOLVANE_DIST#"$TOLVANE_ROOT"/}/Tolvane.dll"
step "AAX bundle: ${aax#"$TOLVANE_ROOT"/}"

step "running the main job"
rc=0
# (It takes the lock of dist/, which this run holds: it is handed this run's.)
TOLVANE_DIST_LOCK_FD=${TV_BUILD_LOCKS[dist]} "$TOLVANE_ROOT/scripts/main-job.sh" || rc=$?
if [ "$rc" != 0 ]; then
  step "FAILED: the main job failed (see above)"
  exit "$rc"
fi
step "done: deliverables in ${TOLVANE_DIST#"$TOLVANE_ROOT"/}/, the demo in ${TOLVANE_DIST#"$TOLVANE_ROOT"/}/demo/"
