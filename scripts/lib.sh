# shellcheck shell=bash
# Shared by the scripts in this folder (sourced, not run).
#   TOLVANE_ROOT        the repository
#   TOLVANE_BUILD_ROOT  build folders (default: <repo>/build)
#   TOLVANE_DIST        deliverables (default: <repo>/dist)
#   TOLVANE_DEPS        dependency cache (default: ~/.cache/tolvane-deps)
#   TOLVANE_WINE_CACHE  wine prefixes: the template that every run copies, and the copies of the
#                       runs going on (default: ~/.cache/tolvane-wine-prefixes)
#   TOLVANE_JOBS        parallel jobs (default: nproc)

TOLVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOLVANE_BUILD_ROOT=${TOLVANE_BUILD_ROOT:-$TOLVANE_ROOT/build}
TOLVANE_DIST=${TOLVANE_DIST:-$TOLVANE_ROOT/dist}
tolvane_cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}
export TOLVANE_DEPS=${TOLVANE_DEPS:-$tolvane_cache/tolvane-deps}
TOLVANE_WINE_CACHE=${TOLVANE_WINE_CACHE:-$tolvane_cache/tolvane-wine-prefixes}
export TOLVANE_JOBS=${TOLVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
TOLVANE_LOGS=${TOLVANE_LOGS:-$TOLVANE_BUILD_ROOT/logs}

tv_log() { printf '%s\n' "$*"; }
tv_warn() { printf '%s\n' "$*" >&2; }

# tv_args NAME: sets the array tv_args to the cmake arguments of the shared build folder NAME
# (the same in test-all.sh and build-all.sh, so both reuse one folder). An array, so that a
# path with spaces stays one argument.
tv_args() {
  case $1 in
    native) tv_args=(-DCMAKE_BUILD_TYPE=Release) ;;
    native-asan) tv_args=(-DTOLVANE_SANITIZE=ON) ;;
    native-tsan) tv_args=(-DTOLVANE_TSAN=ON) ;;
    win64) tv_args=("-DCMAKE_TOOLCHAIN_FILE=$TOLVANE_ROOT/cmake/toolchains/mingw-x86_64.cmake") ;;
    win32) tv_args=("-DCMAKE_TOOLCHAIN_FILE=$TOLVANE_ROOT/cmake/toolchains/mingw-i686.cmake") ;;
    fuzz) tv_args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTOLVANE_FUZZ=ON) ;;
    bench) tv_args=(-DTOLVANE_BENCH=ON -DCMAKE_BUILD_TYPE=Release) ;;
    *) tv_warn "tv_args: no build folder named $1"; return 1 ;;
  esac
}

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

# tv_deliverables: what scripts/build-all.sh ships, as README.md names it: one line per file,
# "path below dist/|what it is".
tv_deliverables() {
  cat <<'EOF'
Tolvane.vst3/Contents/x86_64-win/Tolvane.vst3|the VST3 bundle's x86-64 library (build/win64)
Tolvane.vst3/Contents/x86-win/Tolvane.vst3|the VST3 bundle's 32-bit x86 library (build/win32)
Tolvane.dll|the VST2 library (build/win64)
Tolvane.aaxplugin/Contents/x64/Tolvane.aaxplugin|the AAX plug-in (build/win64)
win64/Tolvane.vst3|the x86-64 VST3 library as built
win64/Tolvane.dll|the VST2 library as built
win64/Tolvane.aaxplugin|the AAX plug-in as built
win64/bin/vst3host.exe|our VST3 test host, x86-64
win64/bin/vst2host.exe|our VST2 test host
win64/bin/aaxhost.exe|our AAX test host
win32/Tolvane.vst3|the 32-bit VST3 library as built
win32/bin/vst3host.exe|our VST3 test host, 32-bit
native/bin/tolvane-render|the native render tool (build/native), which needs libsndfile (libsndfile1-dev)
native/bin/tolvane-testsignal|the test signal generator (build/native), which needs libsndfile (libsndfile1-dev)
EOF
}

# tv_missing_deliverables: prints "  missing dist/PATH (WHAT)" for each deliverable that is not
# in TOLVANE_DIST; returns 1 if any is missing.
tv_missing_deliverables() {
  local path what missing=0 rel=${TOLVANE_DIST#"$TOLVANE_ROOT"/}
  while IFS='|' read -r path what; do
    if [ ! -f "$TOLVANE_DIST/$path" ]; then
      printf '  missing %s/%s: %s\n' "$rel" "$path" "$what"
      missing=1
    fi
  done < <(tv_deliverables)
  return "$missing"
}

# ---------------------------------------------------------------------------------------------
# Interrupts. A long command (a test run, a main-job step) runs in a process group of its own,
# waited for in the background: the script's trap then runs as soon as the signal comes (bash
# runs a trap only after the command in the foreground has ended) and stops the whole group.
# ---------------------------------------------------------------------------------------------
TV_CHILD=
# tv_run_child CMD...: runs CMD so, returns its exit status.
tv_run_child() {
  setsid "$@" &
  TV_CHILD=$!
  local rc=0
  wait "$TV_CHILD" || rc=$?
  TV_CHILD=
  return "$rc"
}

# tv_stop_group PID: stops the process group that PID leads (TERM, then KILL), and waits for it.
# The wine programs of the run end at once (wineserver -k): they would linger after a TERM.
tv_stop_group() {
  local pid=$1 i
  kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || return 0
  if [ -n "${TV_WINE_RUN:-}" ] && [ -d "$TV_WINE_RUN" ]; then
    WINEPREFIX=$TV_WINE_RUN "$TOLVANE_WINESERVER" -k >/dev/null 2>&1 || true
  fi
  for i in $(seq 1 30); do
    kill -0 -- "-$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# tv_kill_child: stops what tv_run_child is waiting for (from a trap).
tv_kill_child() {
  if [ -n "${TV_CHILD:-}" ]; then
    tv_stop_group "$TV_CHILD"
    TV_CHILD=
  fi
}

# ---------------------------------------------------------------------------------------------
# Wine
# ---------------------------------------------------------------------------------------------
# tv_find_wine: finds wine, the one way every script does: on PATH, else where Debian's wine64
# package puts it (/usr/lib/wine). Sets and exports
#   TOLVANE_WINE64       the loader of 64-bit programs (Debian's wine64 itself, not the generic
#                        launcher, which starts the 32-bit loader first: slow where 32-bit code
#                        is emulated)
#   TOLVANE_WINE32       the loader of 32-bit programs
#   TOLVANE_WINESERVER   wineserver
# Returns 1, saying so, where there is no wine.
tv_find_wine() {
  local p w64='' w32='' ws=''
  for p in "$(command -v wine64 2>/dev/null)" /usr/lib/wine/wine64 "$(command -v wine 2>/dev/null)"; do
    [ -n "$p" ] && [ -x "$p" ] && { w64=$p; break; }
  done
  for p in "$(command -v wine 2>/dev/null)" /usr/lib/wine/wine; do
    [ -n "$p" ] && [ -x "$p" ] && { w32=$p; break; }
  done
  for p in "$(command -v wineserver 2>/dev/null)" /usr/lib/wine/wineserver "${w64%/*}/wineserver"; do
    [ -n "$p" ] && [ -x "$p" ] && { ws=$p; break; }
  done
  if [ -z "$w64" ] || [ -z "$ws" ]; then
    tv_warn "wine not found: no wine64 or wine on PATH and no /usr/lib/wine/wine64 (scripts/install-deps.sh installs it)"
    return 1
  fi
  export TOLVANE_WINE64=$w64 TOLVANE_WINE32=$w32 TOLVANE_WINESERVER=$ws
}

# tv_wine_setup: a wine prefix of this run's own, with its own wineserver, so that runs in
# other checkouts (or in this one) and this run never touch each other's programs. The prefix
# is a copy of a template that is made once per wine version (under a lock, quietly, without
# the Mono and Gecko prompts, with the crash debugger off). The copy links the template's large
# files that wine never writes (the installed DLLs and programs: 1.3 GB) and copies the rest
# (registry, settings), so it takes a fraction of a second and leaves the template unchanged.
# Exports WINEPREFIX, WINEDEBUG, WINEARCH (and what tv_find_wine sets); tv_wine_stop ends it.
tv_wine_setup() {
  tv_find_wine || return 1
  export WINEDEBUG=-all WINEARCH=win64
  local cache=$TOLVANE_WINE_CACHE
  mkdir -p "$cache" "$TOLVANE_LOGS" || return 1
  local log=$TOLVANE_LOGS/wineprefix.log
  : >"$log"
  local lock rc=0
  exec {lock}>"$cache/prefixes.lock"
  flock "$lock"
  _tv_wine_clean_stale "$cache"
  _tv_wine_template "$cache" "$log" || rc=1
  if [ "$rc" = 0 ]; then
    TV_WINE_RUN=$(mktemp -d "$cache/run.XXXXXX") || rc=1
  fi
  if [ "$rc" = 0 ]; then
    # Held while the run goes on: a run that was killed leaves a prefix that the next run
    # removes (_tv_wine_clean_stale).
    exec {TV_WINE_RUN_LOCK}>"$TV_WINE_RUN.lock"
    flock -n "$TV_WINE_RUN_LOCK"
    rmdir "$TV_WINE_RUN"
    _tv_wine_copy "$cache/template" "$TV_WINE_RUN" >>"$log" 2>&1 || rc=1
  fi
  exec {lock}>&-
  if [ "$rc" != 0 ]; then
    tv_warn "the wine prefix of this run could not be made (see ${log#"$TOLVANE_ROOT"/})"
    tv_wine_stop
    return 1
  fi
  export WINEPREFIX=$TV_WINE_RUN
  # One wineserver and one set of wine services for the whole run instead of one per test
  # program, started here with no terminal or pipe of ours (and not holding the run's lock).
  "$TOLVANE_WINESERVER" -p </dev/null >/dev/null 2>&1 {TV_WINE_RUN_LOCK}>&- || true
  timeout 120 "$TOLVANE_WINE64" cmd /c exit </dev/null >>"$log" 2>&1 {TV_WINE_RUN_LOCK}>&- || true
  return 0
}

# The template: made again when wine changes (its version or its loader), as wine would update
# a prefix of an older wine on its first start, writing into the linked files.
_tv_wine_template() {
  local cache=$1 log=$2
  local tpl=$cache/template new=$cache/template.new stamp
  stamp="$("$TOLVANE_WINE64" --version 2>/dev/null)|$(stat -Lc %Y "$TOLVANE_WINE64")"
  if [ -f "$tpl/.tolvane-template" ] && [ "$(cat "$tpl/.tolvane-template")" = "$stamp" ]; then
    return 0
  fi
  tv_log "creating the wine prefix template $tpl (once per wine version)"
  rm -rf "$new"
  (
    export WINEPREFIX=$new
    WINEDLLOVERRIDES="mscoree,mshtml=" "$TOLVANE_WINE64" wineboot -i </dev/null >>"$log" 2>&1 || true
    # No crash debugger: a program that crashes ends at once with a failing exit status (the
    # debugger would open its dialog on the display and wait, and could end it with status 0).
    # The setting is in the user's part of the registry, which 32- and 64-bit programs share.
    "$TOLVANE_WINE64" reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /t REG_SZ /d "" /f \
      </dev/null >>"$log" 2>&1 || true
    # The server writes the registry out when it ends.
    "$TOLVANE_WINESERVER" -k >/dev/null 2>&1 || true
    timeout 60 "$TOLVANE_WINESERVER" -w >/dev/null 2>&1 || true
  )
  if [ ! -f "$new/system.reg" ]; then
    tv_warn "wineboot made no prefix in $new"
    return 1
  fi
  if ! grep -q '"winedbg.exe"=""' "$new/user.reg" 2>/dev/null; then
    tv_warn "the crash debugger of the wine prefix could not be switched off"
    return 1
  fi
  printf '%s' "$stamp" >"$new/.tolvane-template"
  rm -rf "$tpl"
  mv "$new" "$tpl"
}

# _tv_wine_copy TEMPLATE DEST
_tv_wine_copy() {
  local src=$1 dst=$2
  if ! cp -al "$src" "$dst" 2>/dev/null; then
    # No hard links here (another file system): a full copy.
    rm -rf "$dst"
    cp -a "$src" "$dst"
    return
  fi
  # Everything but the installed binaries becomes the copy's own file: wine writes the registry
  # files (and settings files) in place, which would change the template through a link.
  local files=()
  mapfile -d '' files < <(cd "$src" && find . -type f ! \( -iname '*.dll' -o -iname '*.exe' \
    -o -iname '*.drv' -o -iname '*.sys' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' \
    -o -iname '*.ax' -o -iname '*.tlb' -o -iname '*.nls' -o -iname '*.ttf' -o -iname '*.fon' \
    -o -iname '*.ds' -o -iname '*.com' -o -iname '*.vxd' -o -iname '*.mod' -o -iname '*.msstyles' \) -print0)
  [ ${#files[@]} -gt 0 ] || return 0
  (cd "$dst" && rm -f -- "${files[@]}") && (cd "$src" && cp -a --parents -- "${files[@]}" "$dst/")
}

# Prefixes of runs that ended without tv_wine_stop (killed): nothing holds their lock. Their
# wineserver, if it still runs, goes with them.
_tv_wine_clean_stale() {
  local cache=$1 l d fd
  for l in "$cache"/run.*.lock; do
    [ -e "$l" ] || continue
    d=${l%.lock}
    exec {fd}>>"$l"
    if flock -n "$fd"; then
      if [ -d "$d" ]; then
        WINEPREFIX=$d timeout 20 "$TOLVANE_WINESERVER" -k >/dev/null 2>&1 || true
      fi
      rm -rf "$d" "$l"
    fi
    exec {fd}>&-
  done
}

# tv_wine_stop: ends every wine program of this run (and only those: the prefix is the run's
# own) and removes the run's prefix.
tv_wine_stop() {
  if [ -n "${TV_WINE_RUN:-}" ]; then
    if [ -d "$TV_WINE_RUN" ]; then
      WINEPREFIX=$TV_WINE_RUN "$TOLVANE_WINESERVER" -k >/dev/null 2>&1 || true
      WINEPREFIX=$TV_WINE_RUN timeout 20 "$TOLVANE_WINESERVER" -w >/dev/null 2>&1 || true
      rm -rf "$TV_WINE_RUN"
    fi
    rm -f "$TV_WINE_RUN.lock"
    [ -n "${TV_WINE_RUN_LOCK:-}" ] && exec {TV_WINE_RUN_LOCK}>&-
    TV_WINE_RUN='' TV_WINE_RUN_LOCK=''
  fi
}

# tv_xvfb_start: a virtual X display for this run (test programs that open windows use it);
# exports DISPLAY. The X server picks a free display itself (-displayfd) and holds its lock, so
# two runs that start at once never share one. It runs in a session of its own: a Ctrl-C at the
# terminal goes to the script, which stops it last (tv_xvfb_stop).
tv_xvfb_start() {
  local xvfb
  xvfb=$(command -v Xvfb) || { tv_warn "Xvfb is not installed (scripts/install-deps.sh installs it): no X display for the wine programs"; return 1; }
  mkdir -p "$TOLVANE_LOGS"
  local num n='' i
  num=$(mktemp "${TMPDIR:-/tmp}/tolvane-display.XXXXXX")
  # (setsid runs Xvfb itself: a background command is no process group leader.)
  setsid "$xvfb" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$num" </dev/null >"$TOLVANE_LOGS/xvfb.log" 2>&1 &
  TV_XVFB_PID=$!
  # The server writes the display number, with a newline, once it accepts connections.
  for i in $(seq 1 150); do
    # read succeeds only on a whole line.
    IFS= read -r n <"$num" && [[ $n =~ ^[0-9]+$ ]] && break
    n=''
    kill -0 "$TV_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$num"
  if [ -z "$n" ] || ! kill -0 "$TV_XVFB_PID" 2>/dev/null; then
    tv_warn "Xvfb could not be started (see ${TOLVANE_LOGS#"$TOLVANE_ROOT"/}/xvfb.log)"
    tv_xvfb_stop
    return 1
  fi
  export DISPLAY=":$n"
}

tv_xvfb_stop() {
  if [ -n "${TV_XVFB_PID:-}" ]; then
    kill "$TV_XVFB_PID" 2>/dev/null || true
    local _
    for _ in $(seq 1 30); do
      kill -0 "$TV_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$TV_XVFB_PID" 2>/dev/null || true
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
    local opt=(-n)
    [ -t 0 ] && opt=()
    sudo "${opt[@]}" env TOLVANE_DEPS="$TOLVANE_DEPS" "$installer"
  else
    tv_warn "not root and no sudo: skipping scripts/install-deps.sh (run it as root if something is missing)"
    # The mingw libpng goes into the user's cache; building it needs no root once its source
    # is there.
    "$TOLVANE_ROOT/scripts/build-libpng-mingw.sh" "$TOLVANE_DEPS"
  fi
}
