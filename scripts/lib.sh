# Shared by the scripts in this folder (sourced, not run).
#   TOLVANE_ROOT        the repository
#   TOLVANE_BUILD_ROOT  build folders (default: <repo>/build)
#   TOLVANE_DIST        deliverables (default: <repo>/dist)
#   TOLVANE_DEPS        dependency cache (default: ~/.cache/tolvane-deps)
#   TOLVANE_WINEPREFIX  wine prefix of the test runs (default: ~/.cache/tolvane-wine)
#   TOLVANE_JOBS        parallel jobs (default: nproc)

TOLVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOLVANE_BUILD_ROOT=${TOLVANE_BUILD_ROOT:-$TOLVANE_ROOT/build}
TOLVANE_DIST=${TOLVANE_DIST:-$TOLVANE_ROOT/dist}
tolvane_cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}
export TOLVANE_DEPS=${TOLVANE_DEPS:-$tolvane_cache/tolvane-deps}
TOLVANE_WINEPREFIX=${TOLVANE_WINEPREFIX:-$tolvane_cache/tolvane-wine}
TOLVANE_JOBS=${TOLVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
TOLVANE_LOGS=$TOLVANE_BUILD_ROOT/logs

tv_log() { printf '%s\n' "$*"; }
tv_warn() { printf '%s\n' "$*" >&2; }

# tv_configure NAME [cmake args...]: configures build/NAME with Ninja unless it is configured
# already with the same arguments. Output goes to logs/NAME.configure.log.
tv_configure() {
  local name=$1; shift
  local dir=$TOLVANE_BUILD_ROOT/$name
  local stamp=$dir/.tolvane-configure-args
  local args="$*"
  mkdir -p "$dir" "$TOLVANE_LOGS"
  if [ -f "$dir/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$args" ]; then
    # Configured before with the same arguments: ninja re-runs cmake itself when a
    # CMakeLists.txt changes.
    return 0
  fi
  if [ -f "$dir/CMakeCache.txt" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" != "$args" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
  fi
  if cmake -S "$TOLVANE_ROOT" -B "$dir" -G Ninja "$@" >"$TOLVANE_LOGS/$name.configure.log" 2>&1; then
    printf '%s' "$args" >"$stamp"
    return 0
  fi
  rm -f "$stamp"
  return 1
}

# tv_build NAME [targets...]: builds build/NAME, keeps going past errors so that everything that
# can be built is. Output goes to logs/NAME.build.log.
tv_build() {
  local name=$1; shift
  local dir=$TOLVANE_BUILD_ROOT/$name
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$dir" -j "$TOLVANE_JOBS" "${targets[@]}" -- -k 0 >"$TOLVANE_LOGS/$name.build.log" 2>&1
}

# tv_show_log FILE [LINES]: the part of a log that tells what went wrong.
tv_show_log() {
  local file=$1 lines=${2:-40}
  [ -f "$file" ] || return 0
  if grep -qE '(error|Error|FAILED:)' "$file"; then
    grep -nE -B2 -A8 '(\berror\b|Error|FAILED:)' "$file" | head -n "$lines" | sed 's/^/    /' >&2
  else
    tail -n "$lines" "$file" | sed 's/^/    /' >&2
  fi
}

# tv_warning_count FILE: compiler warnings in a build log (of the files built in this run).
tv_warning_count() {
  [ -f "$1" ] || { echo 0; return; }
  grep -cE 'warning: ' "$1" || true
}

# Wine: one prefix for every run, created once (quietly, without the Mono and Gecko prompts).
tv_wine_setup() {
  export WINEPREFIX=$TOLVANE_WINEPREFIX
  export WINEDEBUG=-all
  export WINEARCH=win64
  mkdir -p "$(dirname "$WINEPREFIX")"
  local wineboot=wineboot
  [ -x /usr/lib/wine/wine64 ] && wineboot="/usr/lib/wine/wine64 wineboot"
  local wine64=wine
  [ -x /usr/lib/wine/wine64 ] && wine64=/usr/lib/wine/wine64
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$WINEPREFIX/.tolvane-ready" ]; then
      tv_log "creating the wine prefix $WINEPREFIX (once)"
      rm -rf "$WINEPREFIX"
      WINEDLLOVERRIDES="mscoree,mshtml=" $wineboot -i >"$TOLVANE_LOGS/wineprefix.log" 2>&1 || true
      wineserver -w >/dev/null 2>&1 || true
      [ -f "$WINEPREFIX/system.reg" ] && touch "$WINEPREFIX/.tolvane-ready"
    fi
    # No crash debugger: a program that crashes ends at once with a failing exit status (the
    # debugger would open its dialog on the display and wait, and could end it with status 0).
    # The setting is in the user's part of the registry, which 32- and 64-bit programs share.
    if [ -f "$WINEPREFIX/.tolvane-ready" ] && [ ! -f "$WINEPREFIX/.tolvane-no-debugger" ]; then
      if $wine64 reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /t REG_SZ /d "" /f \
        >>"$TOLVANE_LOGS/wineprefix.log" 2>&1; then
        timeout 60 wineserver -w >/dev/null 2>&1 || true
        touch "$WINEPREFIX/.tolvane-no-debugger"
      fi
    fi
  ) 9>"$WINEPREFIX.lock"
  [ -f "$WINEPREFIX/.tolvane-ready" ] || { tv_warn "wine prefix could not be created (see $TOLVANE_LOGS/wineprefix.log)"; return 1; }
  [ -f "$WINEPREFIX/.tolvane-no-debugger" ] || tv_warn "the crash debugger of the wine prefix could not be switched off (see $TOLVANE_LOGS/wineprefix.log)"
  # One wineserver and one set of wine services for the whole run instead of one per test
  # program, started here with no terminal or pipe of ours.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  TV_WINESERVER_STARTED=1
  local loader=wine
  [ -x /usr/lib/wine/wine64 ] && loader=/usr/lib/wine/wine64
  timeout 120 $loader cmd /c exit </dev/null >/dev/null 2>&1 || true
}

tv_wine_stop() {
  if [ -n "${TV_WINESERVER_STARTED:-}" ]; then
    WINEPREFIX=$TOLVANE_WINEPREFIX wineserver -k >/dev/null 2>&1 || true
    TV_WINESERVER_STARTED=
  fi
}

# Xvfb: one virtual display for the run (test programs that open windows use it).
tv_xvfb_start() {
  command -v Xvfb >/dev/null || { tv_warn "Xvfb is missing: window tests run without a display"; return 0; }
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$TOLVANE_LOGS/xvfb.log" 2>&1 &
    TV_XVFB_PID=$!
    local i
    for i in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
      kill -0 "$TV_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$TV_XVFB_PID" 2>/dev/null || true
    wait "$TV_XVFB_PID" 2>/dev/null || true
    TV_XVFB_PID=
  done
  tv_warn "Xvfb could not be started (see $TOLVANE_LOGS/xvfb.log)"
}

tv_xvfb_stop() {
  if [ -n "${TV_XVFB_PID:-}" ]; then
    kill "$TV_XVFB_PID" 2>/dev/null || true
    wait "$TV_XVFB_PID" 2>/dev/null || true
    TV_XVFB_PID=
  fi
}

# tv_install_deps: runs the idempotent installer as root (through sudo for a normal user).
tv_install_deps() {
  local installer=$TOLVANE_ROOT/scripts/install-deps.sh
  if [ "$(id -u)" = 0 ]; then
    "$installer"
  elif command -v sudo >/dev/null; then
    local opt=-n
    [ -t 0 ] && opt=
    # shellcheck disable=SC2086
    sudo $opt env TOLVANE_DEPS="$TOLVANE_DEPS" "$installer"
  else
    tv_warn "not root and no sudo: skipping scripts/install-deps.sh (run it as root if something is missing)"
    # The mingw libpng goes into the user's cache; building it needs no root once its source
    # is there.
    "$TOLVANE_ROOT/scripts/build-libpng-mingw.sh" "$TOLVANE_DEPS"
  fi
}

# The cmake arguments of the shared build folders (the same in test-all.sh and build-all.sh,
# so both reuse one folder).
tv_args_win() { echo "-DCMAKE_TOOLCHAIN_FILE=$TOLVANE_ROOT/cmake/toolchains/$1.cmake"; }
tv_args_native() { echo "-DCMAKE_BUILD_TYPE=Release"; }

# Wine launchers: the 64-bit loader directly where it exists (the generic launcher starts the
# 32-bit loader first).
TOLVANE_WINE64=wine
[ -x /usr/lib/wine/wine64 ] && TOLVANE_WINE64=/usr/lib/wine/wine64
TOLVANE_WINE32=wine
export TOLVANE_WINE64 TOLVANE_WINE32
