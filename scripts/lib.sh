# shellcheck shell=bash
# Shared by the scripts in this folder (sourced, not run).
#   TOLVANE_ROOT        the repository
#   TOLVANE_BUILD_ROOT  build folders (default: <repo>/build)
#   TOLVANE_DIST        deliverables (default: <repo>/dist)
#   TOLVANE_DEPS        dependency cache (default: ~/.cache/tolvane-deps)
#   TOLVANE_WINE_CACHE  wine prefixes: the template that every run copies, and the copies of the
#                       runs going on (default: ~/.cache/tolvane-wine-prefixes)
#   TOLVANE_RUNS        the lock files of the runs going on (default: ~/.cache/tolvane-runs)
#   TOLVANE_JOBS        parallel jobs (default: nproc)

TOLVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOLVANE_BUILD_ROOT=${TOLVANE_BUILD_ROOT:-$TOLVANE_ROOT/build}
TOLVANE_DIST=${TOLVANE_DIST:-$TOLVANE_ROOT/dist}
tolvane_cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}
export TOLVANE_DEPS=${TOLVANE_DEPS:-$tolvane_cache/tolvane-deps}
TOLVANE_WINE_CACHE=${TOLVANE_WINE_CACHE:-$tolvane_cache/tolvane-wine-prefixes}
TOLVANE_RUNS=${TOLVANE_RUNS:-$tolvane_cache/tolvane-runs}
export TOLVANE_JOBS=${TOLVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}
TOLVANE_LOGS=${TOLVANE_LOGS:-$TOLVANE_BUILD_ROOT/logs}

tv_log() { printf '%s\n' "$*"; }
tv_warn() { printf '%s\n' "$*" >&2; }

# ---------------------------------------------------------------------------------------------
# Paths outside plain ASCII. A Windows program under wine takes paths as narrow strings in the
# Windows ANSI code page: its arguments, its environment (GTEST_OUTPUT, the test hosts' plug-in
# paths) and the paths compiled into it. Characters outside that code page (日本) are lost on
# the way, and a UTF-8 path compiled in is read as another path (ü). A checkout whose path has
# characters outside ASCII therefore runs through a plain-ASCII symbolic link to it,
# ~/.cache/tolvane-checkouts/<hash of its path> (tv_plain_checkout): its build folders, dist/
# and every path handed to a wine program are then plain ASCII.
# ---------------------------------------------------------------------------------------------
# tv_plain PATH: whether PATH is plain ASCII.
tv_plain() {
  LC_ALL=C grep -q '^[ -~]*$' <<<"$1"
}

# tv_plain_checkout SCRIPT [ARGS...]: where TOLVANE_ROOT is not plain ASCII, runs SCRIPT (one of
# scripts/) again through the link, in place of this one (exec); returns where it is, or where
# no link can be made (saying so: the wine suites and the main job then refuse to run,
# tv_wine_paths).
tv_plain_checkout() {
  local script=$1; shift
  tv_plain "$TOLVANE_ROOT" && return 0
  local links=$tolvane_cache/tolvane-checkouts real link
  real=$(cd "$TOLVANE_ROOT" && pwd -P)
  if ! tv_plain "$links" || ! mkdir -p "$links" 2>/dev/null; then
    tv_warn "the checkout's path $TOLVANE_ROOT is not plain ASCII, and no plain-ASCII link to it can be made in $links: wine programs cannot open its files"
    return 0
  fi
  link=$links/$(printf '%s' "$real" | sha1sum | cut -c1-16)
  if [ "$(readlink "$link" 2>/dev/null)" != "$real" ]; then
    # A link of its own first, then renamed over the old link (only ever a link of ours).
    if [ -e "$link" ] && [ ! -L "$link" ]; then
      tv_warn "$link is not a link: the checkout's path $TOLVANE_ROOT is not plain ASCII, and wine programs cannot open its files"
      return 0
    fi
    ln -s "$real" "$link.$$" && mv -T "$link.$$" "$link" || { rm -f "$link.$$"; return 0; }
  fi
  tv_log "the checkout's path is not plain ASCII, which wine programs cannot open: running through ${link}"
  cd "$link" && exec bash "$link/scripts/$(basename "$script")" "$@"
}

# tv_wine_paths PATH...: fails, naming the limit, unless every PATH (of those wine programs are
# handed) is plain ASCII.
tv_wine_paths() {
  local p
  for p in "$@"; do
    tv_plain "$p" && continue
    tv_warn "$p is not a plain-ASCII path: wine programs take their paths in the Windows ANSI code page and cannot open it (a checkout at such a path runs through a plain-ASCII link in ~/.cache/tolvane-checkouts; set TOLVANE_BUILD_ROOT and TOLVANE_DIST to plain-ASCII paths)"
    return 1
  done
}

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
  # A build folder made for another source tree (a checkout copied with its build/ folder):
  # its programs and its cmake re-runs are the other tree's. One inside this checkout is made
  # anew; one elsewhere (TOLVANE_BUILD_ROOT) is left alone and refused.
  local home
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$dir/CMakeCache.txt" 2>/dev/null)
  if [ -n "$home" ] && [ "$(realpath -m "$home")" != "$(realpath -m "$TOLVANE_ROOT")" ]; then
    case $(realpath -m "$dir") in
      "$(realpath -m "$TOLVANE_ROOT")"/*)
        tv_log "  ${dir#"$TOLVANE_ROOT"/} was made for the source tree $home: made anew for this one"
        rm -rf "$dir"; mkdir -p "$dir" ;;
      *)
        tv_warn "  $dir belongs to the source tree $home, not to $TOLVANE_ROOT: not used (remove it, or set TOLVANE_BUILD_ROOT to another folder)"
        return 1 ;;
    esac
  elif [ -n "$home" ] && [ "$home" != "$TOLVANE_ROOT" ] && ! tv_plain "$home" && tv_plain "$TOLVANE_ROOT"; then
    # This tree, made through its path outside ASCII (before tv_plain_checkout): the paths its
    # programs have compiled in cannot be opened under wine.
    tv_log "  ${dir#"$TOLVANE_ROOT"/} was made through the path $home: made anew through $TOLVANE_ROOT"
    rm -rf "$dir"; mkdir -p "$dir"
  fi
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
# can be built is. Output goes to logs/NAME.build.log. A build that takes longer than
# TV_PROGRESS_SECONDS (30) says how far it got every TV_PROGRESS_SECONDS seconds, from ninja's
# status ("build/win64: 250 of 731 build steps done (2m00s)"); one that ends sooner prints nothing.
TV_PROGRESS_SECONDS=30
tv_build() {
  local name=$1; shift
  local dir=$TOLVANE_BUILD_ROOT/$name log=$TOLVANE_LOGS/$name.build.log
  local targets=() rc=0 progress
  [ $# -gt 0 ] && targets=(--target "$@")
  : >"$log"
  # (The build runs in the foreground, where an interrupt reaches it; the progress lines come
  # from a small loop beside it, which ends with the build, or within a second of this shell.)
  _tv_build_progress "${dir#"$TOLVANE_ROOT"/}" "$log" "$BASHPID" &
  progress=$!
  # (ninja's own status format, whatever the user's NINJA_STATUS: the loop reads it.)
  NINJA_STATUS='[%f/%t] ' cmake --build "$dir" -j "$TOLVANE_JOBS" "${targets[@]}" -- -k 0 >"$log" 2>&1 || rc=$?
  kill "$progress" 2>/dev/null
  wait "$progress" 2>/dev/null
  return "$rc"
}

# _tv_build_progress WHAT LOG PID: every TV_PROGRESS_SECONDS seconds, the last "[done/total]"
# status of the ninja build that writes LOG, while the shell PID lives. It holds none of the
# run's locks.
_tv_build_progress() {
  local what=$1 log=$2 parent=$3 t0=$SECONDS next=$TV_PROGRESS_SECONDS t status
  _tv_drop_locks
  while kill -0 "$parent" 2>/dev/null; do
    sleep 1
    t=$((SECONDS - t0))
    [ "$t" -ge "$next" ] || continue
    next=$((t + TV_PROGRESS_SECONDS))
    status=$(tail -c 262144 "$log" 2>/dev/null | grep -aoE '^\[[0-9]+/[0-9]+\]' | tail -n1) || status=''
    if [[ $status =~ ^\[([0-9]+)/([0-9]+)\]$ ]]; then
      tv_log "  $what: ${BASH_REMATCH[1]} of ${BASH_REMATCH[2]} build steps done ($((t / 60))m$(printf '%02d' $((t % 60)))s)"
    else
      tv_log "  $what: building ($((t / 60))m$(printf '%02d' $((t % 60)))s), no build step done yet"
    fi
  done
}

# Two runs of one checkout (test-all.sh, build-all.sh) share its build folders, where a suite's
# build, test list, reports and JUnit file are fixed paths: a run takes the lock of each build
# folder it uses (TOLVANE_BUILD_ROOT/.locks/NAME) for the suite's whole build and run, and a
# second run waits for it, saying so. The lock is an open file of the run's shell, which the
# programs it starts inherit: a run that was killed keeps its folders until its last program has
# ended (its watchdog ends them), so no program of a dead run writes into a folder another run
# uses. The programs that may outlive the run (Xvfb, wineserver and wine's services, the
# watchdog, what the installer starts) get none of its locks (_tv_drop_locks). Before a run
# waits for a lock, it clears up after the runs that have ended (tv_clean_dead_runs): what they
# left running would hold the lock for ever once their watchdog is gone too.
# tv_unlock_builds lets go of the lock itself (flock -u), whoever has the file open.
# dist/ is not a build folder: it does not move with TOLVANE_BUILD_ROOT, so its lock is a file in
# the folder itself (TOLVANE_DIST/.lock, which no build removes): whichever path, link, build root
# or container a run reaches the folder through, it takes the same lock.
declare -gA TV_BUILD_LOCKS=()
TV_DIST_LOCK=.lock
# _tv_lock_file NAME: the lock file of the build folder NAME, or of dist/ (NAME "dist").
_tv_lock_file() {
  if [ "$1" = dist ]; then
    printf '%s' "$TOLVANE_DIST/$TV_DIST_LOCK"
  else
    printf '%s' "$TOLVANE_BUILD_ROOT/.locks/$1"
  fi
}

# tv_lock_builds NAME...: takes the locks of those build folders (or of dist/, named "dist"),
# always in the same order (so that two runs never wait for each other).
tv_lock_builds() {
  local name fd what file names=()
  mapfile -t names < <(printf '%s\n' "$@" | sort -u)
  for name in "${names[@]}"; do
    [ -z "${TV_BUILD_LOCKS[$name]:-}" ] || continue
    file=$(_tv_lock_file "$name")
    mkdir -p "${file%/*}" || return 1
    exec {fd}>>"$file" || return 1
    if ! flock -n "$fd" && { tv_clean_dead_runs || true; ! flock -n "$fd"; }; then
      what=$TOLVANE_BUILD_ROOT/$name
      [ "$name" = dist ] && what=$TOLVANE_DIST
      tv_log "  ${what#"$TOLVANE_ROOT"/} is in use by another run of this checkout: waiting for it to finish there"
      # (In the background: the run's traps still run while it waits.)
      flock "$fd" &
      if ! wait "$!"; then
        exec {fd}>&-
        return 1
      fi
    fi
    TV_BUILD_LOCKS[$name]=$fd
  done
}

# _tv_drop_locks: in a subshell that is about to start a program that may outlive the run (a
# daemon), closes every lock descriptor of the run: those it took (tv_lock_builds) and the one of
# dist/ it is handed (TOLVANE_DIST_LOCK_FD). Such a program would hold the lock after the run.
_tv_drop_locks() {
  local fd
  for fd in "${TV_BUILD_LOCKS[@]}"; do
    exec {fd}>&-
  done
  fd=${TOLVANE_DIST_LOCK_FD:-}
  if [[ $fd =~ ^[0-9]+$ ]] && [ "/dev/fd/$fd" -ef "$(_tv_lock_file dist)" ]; then
    exec {fd}>&-
  fi
  return 0
}

# tv_held_lock NAME FD: takes over the lock of a build folder (or of dist/) that the run which
# started this script holds and hands it (scripts/build-all.sh to the main job it runs, which
# would wait for it forever otherwise). Only where FD is an open descriptor of this checkout's
# lock file of NAME through which the lock is held: a descriptor of its own cannot take the lock
# then, and FD can (a lock held through another descriptor, another run's, would stop it).
# Fails otherwise (a descriptor named in an environment that is not the held lock, or no open
# descriptor at all): the caller then takes the lock as usual (tv_lock_builds), waiting for it.
# A lock taken over is not let go of by tv_unlock_builds: it is the other run's.
declare -gA TV_BUILD_LOCKS_HELD=()
tv_held_lock() {
  local name=$1 fd=$2 file probe
  file=$(_tv_lock_file "$name")
  [[ $fd =~ ^[0-9]+$ ]] && [ -e "/dev/fd/$fd" ] && [ -f "$file" ] && [ "/dev/fd/$fd" -ef "$file" ] ||
    return 1
  { exec {probe}<"$file"; } 2>/dev/null || return 1
  if flock -n "$probe"; then
    # Free: nobody holds it.
    exec {probe}<&-
    return 1
  fi
  exec {probe}<&-
  flock -n "$fd" || return 1
  TV_BUILD_LOCKS[$name]=$fd
  TV_BUILD_LOCKS_HELD[$name]=1
}

# tv_unlock_builds [NAME...]: lets go of those locks that tv_lock_builds took (of all of them
# without a NAME).
tv_unlock_builds() {
  local name fd names=("$@")
  [ $# -gt 0 ] || names=("${!TV_BUILD_LOCKS[@]}")
  for name in "${names[@]}"; do
    fd=${TV_BUILD_LOCKS[$name]:-}
    [ -n "$fd" ] || continue
    [ -n "${TV_BUILD_LOCKS_HELD[$name]:-}" ] || flock -u "$fd"
    exec {fd}>&-
    unset "TV_BUILD_LOCKS[$name]" "TV_BUILD_LOCKS_HELD[$name]"
  done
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
win64/bin/tolvane-editor-shot.exe|the editor screenshot program (build/win64), which the main job runs
native/bin/tolvane-render|the native render tool (build/native), which needs libsndfile (libsndfile1-dev)
native/bin/tolvane-testsignal|the test signal generator (build/native), which needs libsndfile (libsndfile1-dev)
EOF
}

# tv_divisions: the "Sync." divisions the main job renders (tools/render/divisions.txt), one
# "division|name" line each; the last line counts with or without its newline. Fails, naming
# the file, when it is missing, when a line is not "division|name", or when it names no
# division: a job that renders and compares nothing has checked nothing.
tv_divisions() {
  local file=$TOLVANE_ROOT/tools/render/divisions.txt line n=0
  if [ ! -f "$file" ]; then
    tv_warn "  missing ${file#"$TOLVANE_ROOT"/}: no division to render"
    return 1
  fi
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    [ -n "${line//[[:space:]]/}" ] || continue
    if ! [[ $line =~ ^[^|]+\|[A-Za-z0-9._-]+$ ]]; then
      tv_warn "  ${file#"$TOLVANE_ROOT"/}: '$line' is not 'division|name'"
      return 1
    fi
    printf '%s\n' "$line"
    n=$((n + 1))
  done <"$file"
  if [ "$n" = 0 ]; then
    tv_warn "  ${file#"$TOLVANE_ROOT"/} names no division: nothing would be rendered or compared"
    return 1
  fi
}

# tv_limited SECONDS WHAT CMD...: runs CMD for at most SECONDS (a hung program is stopped, and
# killed 10 s later if it is still there); says so, naming WHAT, when it had to stop it, and
# names the exit status of one that failed otherwise (it may have printed nothing).
tv_limited() {
  local limit=$1 what=$2 rc=0
  shift 2
  timeout -k 10 "$limit" "$@" || rc=$?
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    tv_warn "  $what stopped after $limit s (TOLVANE_HOST_TIMEOUT): it hung"
  elif [ "$rc" != 0 ]; then
    tv_warn "  $what ended with exit status $rc"
  fi
  return "$rc"
}

# The mark of a dist/ that scripts/build-all.sh began to fill and did not finish (it failed, was
# interrupted or killed): what is there may be missing or partly written.
TV_DIST_UNFINISHED=.unfinished
# tv_dist_unfinished: fails, saying so, when TOLVANE_DIST carries that mark.
tv_dist_unfinished() {
  [ -e "$TOLVANE_DIST/$TV_DIST_UNFINISHED" ] || return 0
  tv_warn "  ${TOLVANE_DIST#"$TOLVANE_ROOT"/} was left by a scripts/build-all.sh that did not finish ($(head -n1 "$TOLVANE_DIST/$TV_DIST_UNFINISHED" 2>/dev/null)): it failed or was stopped before every deliverable was made; run it again"
  return 1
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

# tv_status_meaning STATUS: what an exit status of a program run under wine (or of the loader
# itself) tells, as " (...)", or nothing. Wine ends a program that crashed with the low byte of
# the exception's code; a loader ended by a signal gives 128 + the signal's number.
tv_status_meaning() {
  case $1 in
    5) echo " (0xC0000005, an access violation, if it crashed)" ;;
    3) echo " (abort() or a failed assertion, if the C runtime ended it)" ;;
    253) echo " (0xC00000FD, a stack overflow, if it crashed)" ;;
    29) echo " (0xC000001D, an illegal instruction, if it crashed)" ;;
    148) echo " (0xC0000094, a division by zero, if it crashed)" ;;
    9) echo " (0xC0000409, a failed buffer or fail-fast check, if it crashed)" ;;
    21) echo " (0x40000015, a fatal C runtime error, if it crashed)" ;;
    *) if [ "$1" -gt 128 ] && [ "$1" -lt 160 ]; then
         echo " (the loader ended by signal SIG$(kill -l $(($1 - 128)) 2>/dev/null || echo $(($1 - 128))))"
       fi ;;
  esac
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
# The run and everything it starts. A run (test-all.sh, main-job.sh, wine-run.sh on its own)
# calls tv_run_begin first. It gets a lock file of its own, TOLVANE_RUNS/<random id>.lock,
# which a small program tied to the run's shell holds locked (flock) for as long as the shell
# lives, however it ends (SIGKILL too): the lock is free once the run has ended, and never
# before. No program the run starts holds it (bash would hand a descriptor of its own to every
# program it starts, and a program that outlived the run would keep the run alive in the eyes
# of whoever asks). Every program the run starts from then on, in whatever process group or
# session (ctest, wine and its wineserver and services, Xvfb), carries TOLVANE_RUN_LOCK=<that
# file> in its environment. A watchdog in a session of its own waits for the lock: once it gets
# it, it ends what is left of the run's programs, ends the wine programs of the run's prefix and
# removes the prefix, then the lock file. Each run also clears up after runs that ended before
# it whose watchdog could not (killed with them).
# A run ends only what it can prove belongs to a run that has ended: a run whose lock file is
# in this runs folder and free. A process id proves nothing (the programs of a run in a
# container, in a PID namespace of its own, show other ids here: its script is often process 1
# there), nor does an old mark (TOLVANE_RUN_OWNER, of older versions of these scripts). A
# program whose run's lock is held, or whose lock file this run cannot see (a container with
# files of its own), is left alone, and so is that run's wine prefix.
# ---------------------------------------------------------------------------------------------
# _tv_runs_dir: sets TV_RUNS_DIR to the runs folder (made if need be) as a path without links.
_tv_runs_dir() {
  [ -n "${TV_RUNS_DIR:-}" ] && return 0
  mkdir -p "$TOLVANE_RUNS" 2>/dev/null || return 1
  TV_RUNS_DIR=$(realpath -e "$TOLVANE_RUNS" 2>/dev/null) && [ -n "$TV_RUNS_DIR" ]
}

# _tv_run_id MARK: the run id of a mark of this runs folder (TV_RUNS_DIR/<id>.lock), or fails.
_tv_run_id() {
  _tv_runs_dir || return 1
  local name=${1#"$TV_RUNS_DIR"/}
  [ "$TV_RUNS_DIR/$name" = "$1" ] && [[ $name =~ ^([0-9a-f]{32})\.lock$ ]] || return 1
  printf '%s' "${BASH_REMATCH[1]}"
}

# _tv_run_processes: "PID MARK" for every process (of ours) that belongs to a run.
_tv_run_processes() {
  grep -a -z -H '^TOLVANE_RUN_LOCK=' /proc/[0-9]*/environ 2>/dev/null |
    tr '\0' '\n' | sed -nE 's|^/proc/([0-9]+)/environ:TOLVANE_RUN_LOCK=(.*)$|\1 \2|p'
}

# tv_run_begin: makes this script a run (see above). Fails, saying so, where it cannot.
tv_run_begin() {
  if ! _tv_runs_dir || [ ! -w "$TV_RUNS_DIR" ]; then
    tv_warn "the runs folder $TOLVANE_RUNS cannot be written (TOLVANE_RUNS names it): this run could not end its programs should it be killed"
    return 1
  fi
  tv_clean_dead_runs
  local id me rd line= lock
  id=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  lock=$TV_RUNS_DIR/$id.lock
  me=$BASHPID
  # The lock's holder: a child of this shell (the process substitution execs it) that the
  # kernel ends when this shell ends (setpriv --pdeathsig), holding the lock (flock) on a file of
  # its own, made under another name and linked into place once locked (so no other run ever
  # sees it free while this run lives). It checks that this shell had not ended before it
  # asked to be ended with it, and outlives no interrupt of the run's.
  exec {rd}< <(_tv_drop_locks; exec env -u TOLVANE_RUN_LOCK setpriv --pdeathsig KILL -- \
    flock -n -F "$lock.new" bash -c '
      trap "" INT TERM HUP QUIT
      [ "$PPID" = "$1" ] || exit 1
      ln "$2.new" "$2" && rm -f "$2.new" || exit 1
      echo held
      exec -a tolvane-run-lock sleep infinity' tolvane-run-lock "$me" "$lock" </dev/null 2>&1)
  IFS= read -r -u "$rd" line
  exec {rd}<&-
  if [ "$line" != held ]; then
    rm -f "$lock.new"
    tv_warn "this run could not lock $lock: ${line:-its holder ended}"
    return 1
  fi
  export TOLVANE_RUNS=$TV_RUNS_DIR TOLVANE_RUN_LOCK=$lock
  # The watchdog: no terminal, no pipe or lock of the run's, no part in the run's process group
  # or in its environment mark.
  (_tv_drop_locks; cd / && exec setsid env -u TOLVANE_RUN_LOCK bash -c 'source "$1"; _tv_watchdog "$2"' \
    tolvane-watchdog "$TOLVANE_ROOT/scripts/lib.sh" "$TOLVANE_RUN_LOCK" </dev/null >/dev/null 2>&1 &)
}

_tv_watchdog() {
  local mark=$1 fd
  exec {fd}<"$mark" || return 0
  # Until the run has ended.
  flock "$fd" || return 0
  # (Another run got the lock first, and cleared up after the run.)
  [ "$mark" -ef "/dev/fd/$fd" ] || return 0
  _tv_clear_run "$mark"
}

# tv_clean_dead_runs: clears up after every run that has ended and that this run can prove has
# ended (see above): one that a process marks, one that left its lock file, one whose wine prefix
# is in the prefix cache.
tv_clean_dead_runs() {
  _tv_runs_dir || return 0
  local -A marks=()
  local pid mark f
  while read -r pid mark; do
    [ -n "$mark" ] && marks[$mark]=1
  done < <(_tv_run_processes)
  for f in "$TV_RUNS_DIR"/*.lock; do
    [ -e "$f" ] && marks[$f]=1
  done
  for mark in "${!marks[@]}"; do
    [ "$mark" = "${TOLVANE_RUN_LOCK:-}" ] || _tv_clear_if_ended "$mark"
  done
  # A lock file that its holder was making when it was killed (it holds it while it makes it,
  # for a moment).
  while IFS= read -r -d '' f; do
    _tv_run_id "${f%.new}" >/dev/null && flock -n "$f" rm -f "$f"
  done < <(find "$TV_RUNS_DIR" -maxdepth 1 -name '*.lock.new' -mmin +1 -print0 2>/dev/null)
  # (and the prefixes of the cache whose runs have ended)
  _tv_wine_clean_stale "$TOLVANE_WINE_CACHE"
  return 0
}

# _tv_clear_if_ended MARK: clears up after the run MARK if it can prove that run has ended:
# its lock file is one of this runs folder and nothing holds it. Leaves it alone otherwise.
_tv_clear_if_ended() {
  local mark=$1 fd
  _tv_run_id "$mark" >/dev/null || return 0
  [ -f "$mark" ] || return 0
  { exec {fd}<"$mark"; } 2>/dev/null || return 0
  # (-ef: the file is still the run's lock file, not one another run removed meanwhile.)
  if flock -n "$fd" && [ "$mark" -ef "/dev/fd/$fd" ]; then
    _tv_clear_run "$mark"
  fi
  exec {fd}<&-
  return 0
}

# _tv_clear_run MARK: with MARK's lock held (the run has ended): ends the run's programs and
# removes its wine prefixes (the wine programs of a prefix first, wineserver -k; then TERM to
# the programs that are left, KILL after 3 s, and to what started meanwhile), then its lock file.
_tv_clear_run() {
  local mark=$1 id kind d prefixes=()
  id=$(_tv_run_id "$mark") || return 0
  # Its prefixes: those its lock file names (any prefix cache), and those of this cache.
  while read -r kind d; do
    [ "$kind" = prefix ] && [[ ${d##*/} == prefix."$id"-* ]] && prefixes+=("$d")
  done <"$mark"
  for d in "$TOLVANE_WINE_CACHE/prefix.$id"-*; do
    [ -e "$d" ] && prefixes+=("$d")
  done
  if [ ${#prefixes[@]} -gt 0 ] && { [ -n "${TOLVANE_WINESERVER:-}" ] || tv_find_wine >/dev/null 2>&1; }; then
    for d in "${prefixes[@]}"; do
      [ -d "$d" ] && WINEPREFIX=$d timeout 20 "$TOLVANE_WINESERVER" -k >/dev/null 2>&1
    done
  fi
  _tv_end_processes "$mark"
  for d in "${prefixes[@]}"; do rm -rf "$d"; done
  rm -f "$mark"
}

# _tv_end_processes MARK: TERM to the programs that MARK marks, KILL to those still there 3 s
# later; then KILL to any that started meanwhile, until there are none.
_tv_end_processes() {
  local mark=$1 round i pid m pids left
  for round in 1 2 3 4 5 6 7 8; do
    pids=()
    while read -r pid m; do
      [ "$m" = "$mark" ] && [ "$pid" != "$BASHPID" ] && pids+=("$pid")
    done < <(_tv_run_processes)
    [ ${#pids[@]} -gt 0 ] || return 0
    if [ "$round" = 1 ]; then
      kill -TERM "${pids[@]}" 2>/dev/null
      for i in $(seq 1 30); do
        left=0
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && { left=1; break; }; done
        [ "$left" = 1 ] || break
        sleep 0.1
      done
    else
      kill -KILL "${pids[@]}" 2>/dev/null
      sleep 0.1
    fi
  done
  return 0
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
  # The prefix belongs to the run (removed when it ends, however it ends).
  [ -n "${TOLVANE_RUN_LOCK:-}" ] || tv_run_begin || return 1
  local id=${TOLVANE_RUN_LOCK##*/}
  id=${id%.lock}
  export WINEDEBUG=-all WINEARCH=win64
  local cache=$TOLVANE_WINE_CACHE
  mkdir -p "$TOLVANE_LOGS" || return 1
  if ! mkdir -p "$cache" 2>/dev/null || ! : 2>/dev/null >>"$cache/prefixes.lock"; then
    tv_warn "the wine prefix cache $cache cannot be written (TOLVANE_WINE_CACHE names it): no wine prefix for this run"
    return 1
  fi
  local log=$TOLVANE_LOGS/wineprefix.log
  : >"$log"
  local lock rc=0
  exec {lock}>>"$cache/prefixes.lock"
  flock "$lock"
  _tv_wine_clean_stale "$cache"
  _tv_wine_template "$cache" "$log" || rc=1
  if [ "$rc" = 0 ]; then
    # Named after the run it belongs to, and written into the run's lock file: once the run
    # has ended, the prefix goes (tv_clean_dead_runs).
    TV_WINE_RUN=$(mktemp -d "$cache/prefix.$id-XXXXXX") || rc=1
  fi
  if [ "$rc" = 0 ]; then
    printf 'prefix %s\n' "$TV_WINE_RUN" >>"$TOLVANE_RUN_LOCK" || rc=1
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
  # program, started here with no terminal, pipe or lock of ours: they may outlive the run.
  (_tv_drop_locks; exec "$TOLVANE_WINESERVER" -p </dev/null >/dev/null 2>&1) || true
  # The prefix's first program starts wine's services; the run's programs start once they run.
  # A prefix where even that fails is no place for the run's programs: the run fails here,
  # saying so, rather than each program failing at once with nothing said.
  local wrc=0
  (_tv_drop_locks; exec timeout 120 "$TOLVANE_WINE64" cmd /c exit </dev/null >>"$log" 2>&1) || wrc=$?
  if [ "$wrc" != 0 ]; then
    tv_warn "the wine prefix of this run did not start: 'wine64 cmd /c exit' ended with status $wrc$(tv_status_meaning "$wrc") (see ${log#"$TOLVANE_ROOT"/})"
    tv_wine_stop
    return 1
  fi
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
    _tv_drop_locks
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

# _tv_wine_clean_stale CACHE: clears up after the runs whose prefixes are in CACHE, where it can
# prove that the run has ended (tv_clean_dead_runs); their wine programs (wineserver, services,
# test programs) end with them. A prefix of an older version of these scripts goes only if its
# lock (run.*.lock, held by its run while it ran) is free; one whose run is named by a process
# id (run.*.owner) stays: a process id proves nothing.
_tv_wine_clean_stale() {
  local cache=$1 d id o fd
  _tv_runs_dir || return 0
  for d in "$cache"/prefix.*; do
    id=${d##*/prefix.}
    id=${id%%-*}
    [[ $id =~ ^[0-9a-f]{32}$ ]] || continue
    [ "$TV_RUNS_DIR/$id.lock" = "${TOLVANE_RUN_LOCK:-}" ] || _tv_clear_if_ended "$TV_RUNS_DIR/$id.lock"
  done
  for o in "$cache"/run.*.lock; do
    [ -e "$o" ] || continue
    d=${o%.lock}
    exec {fd}>>"$o"
    flock -n "$fd" || { exec {fd}>&-; continue; }
    if [ -d "$d" ] && { [ -n "${TOLVANE_WINESERVER:-}" ] || tv_find_wine >/dev/null 2>&1; }; then
      WINEPREFIX=$d timeout 20 "$TOLVANE_WINESERVER" -k >/dev/null 2>&1 || true
    fi
    rm -rf "$d"
    rm -f "$o"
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
    TV_WINE_RUN=''
  fi
}

# tv_xvfb_start: a virtual X display for this run (test programs that open windows use it);
# exports DISPLAY. The X server picks a free display itself (-displayfd) and holds its lock, so
# two runs that start at once never share one. It runs in a session of its own: a Ctrl-C at the
# terminal goes to the script, which stops it last (tv_xvfb_stop). It holds none of the run's
# locks (it may outlive the run).
tv_xvfb_start() {
  local xvfb
  xvfb=$(command -v Xvfb) || { tv_warn "Xvfb is not installed (scripts/install-deps.sh installs it): no X display for the wine programs"; return 1; }
  mkdir -p "$TOLVANE_LOGS"
  local num n='' i
  num=$(mktemp "${TMPDIR:-/tmp}/tolvane-display.XXXXXX")
  # (setsid runs Xvfb itself, in place of the subshell: a background command is no process
  # group leader.)
  (_tv_drop_locks; exec setsid "$xvfb" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$num" </dev/null >"$TOLVANE_LOGS/xvfb.log" 2>&1) &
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

# tv_apt_wait: waits (saying so, once) while another program holds one of the package manager's
# locks: on a fresh machine its automatic updates often run for minutes after the start. At most
# 30 minutes; then fails, naming the holder.
tv_apt_wait() {
  local holder said='' i
  for i in $(seq 1 900); do
    holder=$(python3 - /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock \
      /var/cache/apt/archives/lock <<'PY'
import fcntl, os, struct, sys
# Asks who holds each lock (F_GETLK) without taking it: a program that took it for a moment
# would make the package manager fail.
for path in sys.argv[1:]:
    try:
        fd = os.open(path, os.O_RDWR)
    except OSError:
        continue
    try:
        got = fcntl.fcntl(fd, fcntl.F_GETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, 0, 0, 0, 0))
        kind, _, _, _, pid = struct.unpack("hhqqi4x", got)
        if kind != fcntl.F_UNLCK:
            try:
                name = open(f"/proc/{pid}/comm").read().strip()
            except OSError:
                name = "?"
            print(f"{path} (held by {name}, pid {pid})")
            break
    finally:
        os.close(fd)
PY
    )
    [ -n "$holder" ] || return 0
    if [ -z "$said" ]; then
      tv_warn "waiting for the package manager: another program holds $holder"
      said=1
    fi
    sleep 2
  done
  tv_warn "the package manager stayed busy for 30 minutes: $holder"
  return 1
}

# tv_apt_get ARGS...: apt-get once the package manager is free (tv_apt_wait), waiting for its
# lock as well should another program take it in between.
tv_apt_get() {
  tv_apt_wait || return 1
  apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# tv_install_deps: runs the idempotent installer as root (through sudo for a normal user), with
# none of the run's locks (a package may start a daemon).
tv_install_deps() {
  (_tv_drop_locks; _tv_install_deps)
}
_tv_install_deps() {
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
