#!/usr/bin/env bash
# Does everything from a fresh Debian 12 machine: installs what is missing (needs root), builds
# the native tools and both Windows builds, copies the deliverables into dist/ and runs the main
# job (scripts/main-job.sh).
#
# Usage: sudo scripts/build-all.sh
#   dist/win64/, dist/win32/   the shipped plug-in libraries of each Windows build
#   dist/native/               the native tools
#   dist/main-job/             what the main job produces
# Builds live in build/native, build/win64 and build/win32 (shared with scripts/test-all.sh).
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
cd "$TOLVANE_ROOT"
mkdir -p "$TOLVANE_LOGS"
t_start=$(date +%s)
step() { local t=$(($(date +%s) - t_start)); printf '[%2d:%02d] %s\n' $((t / 60)) $((t % 60)) "$*"; }

if [ "${TOLVANE_SKIP_DEPS:-}" != 1 ]; then
  step "installing what is missing"
  tv_install_deps
fi

# build NAME "cmake args"
build() {
  local name=$1 args=$2
  step "building build/$name"
  # shellcheck disable=SC2086
  if ! tv_configure "$name" $args; then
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
  return 0
}

build native "$(tv_args_native)"
build win64 "$(tv_args_win mingw-x86_64)"
build win32 "$(tv_args_win mingw-i686)"

# The VST3 bundle: one folder that holds the plug-in for both architectures.
bundle=$TOLVANE_DIST/Tolvane.vst3
rm -rf "$bundle"
for pair in win64:x86_64-win win32:x86-win; do
  src=$TOLVANE_DIST/${pair%%:*}/Tolvane.vst3
  if [ -f "$src" ]; then
    mkdir -p "$bundle/Contents/${pair#*:}"
    cp "$src" "$bundle/Contents/${pair#*:}/Tolvane.vst3"
  fi
done
[ -d "$bundle" ] && step "VST3 bundle: ${bundle#"$TOLVANE_ROOT"/}"

# The VST2 library (x86-64) goes straight into a host's VST2 folder: dist/Tolvane.dll.
rm -f "$TOLVANE_DIST/Tolvane.dll"
if [ -f "$TOLVANE_DIST/win64/Tolvane.dll" ]; then
  cp "$TOLVANE_DIST/win64/Tolvane.dll" "$TOLVANE_DIST/Tolvane.dll"
  step "VST2 library: ${TOLVANE_DIST#"$TOLVANE_ROOT"/}/Tolvane.dll"
fi

# The AAX bundle (x86-64): Tolvane.aaxplugin/Contents/x64/Tolvane.aaxplugin.
aax=$TOLVANE_DIST/Tolvane.aaxplugin
rm -rf "$aax"
if [ -f "$TOLVANE_DIST/win64/Tolvane.aaxplugin" ]; then
  mkdir -p "$aax/Contents/x64"
  cp "$TOLVANE_DIST/win64/Tolvane.aaxplugin" "$aax/Contents/x64/Tolvane.aaxplugin"
  step "AAX bundle: ${aax#"$TOLVANE_ROOT"/}"
fi

step "running the main job"
"$TOLVANE_ROOT/scripts/main-job.sh"
step "done: deliverables in dist/"
