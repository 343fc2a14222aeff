#!/usr/bin/env bash
# Runs every test of the tree and ends with one result line per suite:
#   native   unit tests, g++ with AddressSanitizer + UndefinedBehaviorSanitizer (build/native-asan)
#   tsan     the tests labelled "tsan", under ThreadSanitizer              (build/native-tsan)
#   wine64   unit tests cross-compiled for x86-64 Windows, run under wine  (build/win64)
#   wine32   unit tests cross-compiled for 32-bit Windows, run under wine  (build/win32)
#   fuzz     every libFuzzer target for a bounded time                     (build/fuzz)
#   bench    compiles the benchmark programs without running them          (build/bench)
#   imports  every .exe/.dll of both Windows builds imports only Windows system DLLs
#            (builds build/win64 and build/win32 first)
#   scripts  these scripts against injected faults, in small made-up checkouts (tests/scripts)
# A suite passes only when it checked something (at least one test case, fuzz target, program
# or file) and nothing failed or was skipped. Every program the run starts ends with it, however
# it ends (scripts/lib.sh, tv_run_begin).
#
# Usage: scripts/test-all.sh [SUITE...]     (default: all of them)
#   TOLVANE_FUZZ_SECONDS  seconds per fuzz target (default 20)
#   TOLVANE_JOBS          parallel jobs (default: nproc)
#   TOLVANE_SKIP_DEPS=1   do not call scripts/install-deps.sh
# Logs: build/logs/. Exit status: non-zero if any suite failed (130 when interrupted).
set -uo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "$0")/lib.sh"
# A checkout whose path is not plain ASCII runs through a plain-ASCII link to it (wine).
tv_plain_checkout "$0" "$@"
cd "$TOLVANE_ROOT" || exit 1
# Every program this run starts ends with it, however it ends (scripts/lib.sh).
tv_run_begin || exit 1

all_suites=(native tsan wine64 wine32 fuzz bench imports scripts)
if [ $# -gt 0 ]; then suites=("$@"); else suites=("${all_suites[@]}"); fi
want() { local s; for s in "${suites[@]}"; do [ "$s" = "$1" ] && return 0; done; return 1; }
for s in "${suites[@]}"; do
  case " ${all_suites[*]} " in *" $s "*) ;; *) tv_warn "unknown suite: $s (known: ${all_suites[*]})"; exit 2 ;; esac
done

FUZZ_SECONDS=${TOLVANE_FUZZ_SECONDS:-20}
# GoogleTest reads its settings from the environment too. Those of the user's shell would change
# what runs (GTEST_REPEAT, GTEST_SHUFFLE, the shards of GTEST_TOTAL_SHARDS, GTEST_FAIL_FAST,
# GTEST_ALSO_RUN_DISABLED_TESTS...) or how it reads (GTEST_BRIEF, GTEST_COLOR): the run sets
# none of them but GTEST_FILTER, which picks the cases to run, and GTEST_OUTPUT, the reports
# it counts (run_ctest).
for var in $(compgen -e); do
  case $var in GTEST_FILTER) ;; GTEST_*) unset "$var" ;; esac
done
# GoogleTest also takes a filter and fail-fast from Bazel's TESTBRIDGE_TEST_ONLY and
# TESTBRIDGE_TEST_RUNNER_FAIL_FAST, and writes TEST_PREMATURE_EXIT_FILE: none of the run's.
unset TESTBRIDGE_TEST_ONLY TESTBRIDGE_TEST_RUNNER_FAIL_FAST TEST_PREMATURE_EXIT_FILE XML_OUTPUT_FILE
export GTEST_COLOR=no
# A hung wine test program is ended by scripts/wine-run.sh a little before ctest's own limit
# (TOLVANE_TEST_TIMEOUT, 300 s), so its output up to the hang is kept.
export TOLVANE_WINE_TIMEOUT=${TOLVANE_WINE_TIMEOUT:-280}
mkdir -p "$TOLVANE_LOGS"
t_start=$(date +%s)
declare -A result
order=()
failed_any=0
fuzz_pids=()

cleanup() {
  tv_kill_child
  local p
  for p in "${fuzz_pids[@]}"; do tv_stop_group "$p"; done
  fuzz_pids=()
  tv_wine_stop
  tv_xvfb_stop
}
trap cleanup EXIT
# (The trap may run inside a command whose output goes to a log: it writes to the run's own
# standard error.)
exec {run_stderr}>&2
trap 'trap "" INT TERM; tv_warn "test-all: interrupted" 2>&$run_stderr; exit 130' INT TERM

stamp() { local t=$(($(date +%s) - t_start)); printf '[%2d:%02d]' $((t / 60)) $((t % 60)); }
step() { tv_log "$(stamp) $*"; }

# record SUITE PASSED FAILED [SKIPPED] [WHAT]: the suite's result line. A suite that checked
# nothing (0 passed, 0 failed) has failed, and so has one where a case skipped.
record() {
  # The suite is done with its build folders.
  tv_unlock_builds
  local line="$1: $2 passed, $3 failed"
  [ "${4:-0}" -gt 0 ] && line+=", $4 skipped"
  [ -n "${5:-}" ] && line+=" ($5)"
  if [ "$2" = 0 ] && [ "$3" = 0 ] && [ "${4:-0}" = 0 ]; then
    line+=": FAILED, nothing was checked"
    failed_any=1
  elif [ "${4:-0}" -gt 0 ]; then
    # A case that skipped checked nothing: the suite fails (the cases are named above).
    line+=": FAILED, a skipped case checks nothing"
    failed_any=1
  fi
  result[$1]=$line
  order+=("$1")
  [ "$3" -gt 0 ] && failed_any=1
  return 0
}

rel() { printf '%s' "${1#"$TOLVANE_ROOT"/}"; }

ctest_wrap=()
# run_ctest BUILDNAME SUITE BUILD_OK [ctest args...]: runs ctest, counts GoogleTest cases from
# the reports the programs write themselves (scripts/gtest-summary.py).
run_ctest() {
  local name=$1 suite=$2 build_ok=$3; shift 3
  local dir=$TOLVANE_BUILD_ROOT/$name junit=$TOLVANE_BUILD_ROOT/$name/ctest-junit.xml
  local reports=$TOLVANE_BUILD_ROOT/$name/gtest-reports tests=$TOLVANE_BUILD_ROOT/$name/ctest-tests.json
  rm -rf "$junit" "$reports" "$tests"
  mkdir -p "$reports"
  ctest --test-dir "$dir" --show-only=json-v1 "$@" >"$tests" 2>>"$TOLVANE_LOGS/$name.ctest.log"
  # Each GoogleTest program writes its report into the folder (named after the program).
  tv_run_child "${ctest_wrap[@]}" env GTEST_OUTPUT="xml:$reports/" \
    ctest --test-dir "$dir" -j "$TOLVANE_JOBS" --no-tests=error \
    --output-junit "$junit" --test-output-size-passed 2000000 --test-output-size-failed 8000000 "$@" \
    >"$TOLVANE_LOGS/$name.ctest.log" 2>&1
  local rc=$?
  local line
  line=$(python3 "$TOLVANE_ROOT/scripts/gtest-summary.py" "$suite" "$junit" --tests "$tests" \
    --reports "$reports" --ctest-rc "$rc" --user-filter "${GTEST_FILTER:-}" | tail -n1)
  local p f s
  p=$(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$line")
  f=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")
  s=0
  [[ $line =~ ([0-9]+)\ skipped ]] && s=${BASH_REMATCH[1]}
  if ! [[ $p =~ ^[0-9]+$ && $f =~ ^[0-9]+$ ]]; then
    tv_warn "  $suite: the test results could not be read"
    p=0 f=1
  fi
  if [ "$build_ok" != 1 ]; then
    f=$((f + 1))
  fi
  if [ "$p" = 0 ] && [ "$f" = 0 ]; then
    local why="no test case ran"
    [ -n "${GTEST_FILTER:-}" ] && why+=" (GTEST_FILTER=$GTEST_FILTER matches none?)"
    tv_warn "  $suite: $why"
  fi
  step "$suite: $p passed, $f failed$([ "$s" -gt 0 ] && echo ", $s skipped") (ctest log: $(rel "$TOLVANE_LOGS")/$name.ctest.log)"
  # A run that the user's GTEST_FILTER narrowed says so on its result line.
  local narrowed=
  [ -n "${GTEST_FILTER:-}" ] && narrowed="only the cases that GTEST_FILTER=$GTEST_FILTER picks"
  record "$suite" "$p" "$f" "$s" "$narrowed"
}

# configure_and_build BUILDNAME SUITE [targets...]: configures build/BUILDNAME with its
# arguments (tv_args) and builds; sets build_ok (1 = built). Returns 1 if it could not be
# configured. The suite keeps the folder (tv_lock_builds) until its result is recorded.
configure_and_build() {
  local name=$1 suite=$2; shift 2
  build_ok=1
  step "$suite: configuring and building build/$name"
  tv_lock_builds "$name" || { build_ok=0; return 1; }
  tv_args "$name" || return 1
  if ! tv_configure "$name" "${tv_args[@]}"; then
    tv_warn "  $suite: configuring build/$name failed:"
    tv_show_log "$TOLVANE_LOGS/$name.configure.log"
    build_ok=0
    return 1
  fi
  if ! tv_build "$name" "$@"; then
    tv_warn "  $suite: building build/$name failed:"
    tv_show_log "$TOLVANE_LOGS/$name.build.log"
    build_ok=0
  fi
  local w
  w=$(tv_warning_count "$TOLVANE_LOGS/$name.build.log")
  [ "$w" -gt 0 ] && tv_warn "  $suite: $w compiler warning(s) in this build (see $(rel "$TOLVANE_LOGS")/$name.build.log)"
  return 0
}


# ------------------------------------------------------------------------------------------
if [ "${TOLVANE_SKIP_DEPS:-}" != 1 ]; then
  if ! tv_install_deps; then
    tv_warn "scripts/install-deps.sh failed; going on with what is installed"
  fi
fi

if want native; then
  if configure_and_build native-asan native; then
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      run_ctest native-asan native "$build_ok"
  else
    record native 0 1
  fi
fi

if want tsan; then
  if configure_and_build native-tsan tsan tolvane_tests; then
    # ThreadSanitizer maps its shadow memory at fixed places, which the kernel's wide address
    # randomisation can collide with: run the tests without it.
    setarch "$(uname -m)" -R true 2>/dev/null && ctest_wrap=(setarch "$(uname -m)" -R)
    TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1} run_ctest native-tsan tsan "$build_ok" -L tsan
    ctest_wrap=()
  else
    record tsan 0 1
  fi
fi

wine_ready=
wine_env() {
  [ -n "$wine_ready" ] && return 0
  step "wine: preparing the prefix and the X display of this run"
  # The programs get paths in the build folder (their reports, the plug-ins, compiled in).
  tv_wine_paths "$TOLVANE_BUILD_ROOT" "$TOLVANE_ROOT" || return 1
  # The display first: the wine processes started while the prefix is prepared (its desktop
  # among them) keep the display they were started with for the whole run.
  tv_xvfb_start || return 1
  tv_wine_setup || return 1
  step "wine: prefix $WINEPREFIX, display $DISPLAY"
  wine_ready=1
}

for arch in 64 32; do
  suite=wine$arch
  want "$suite" || continue
  if configure_and_build "win$arch" "$suite"; then
    if wine_env; then
      run_ctest "win$arch" "$suite" "$build_ok"
    else
      record "$suite" 0 1
    fi
  else
    record "$suite" 0 1
  fi
done

if want fuzz; then
  if configure_and_build fuzz fuzz tolvane_fuzzers; then
    list=$TOLVANE_BUILD_ROOT/fuzz/fuzz-targets.txt
    fp=0 ff=0
    [ "$build_ok" = 1 ] || ff=1
    if ! grep -q '[^[:space:]]' "$list" 2>/dev/null; then
      tv_warn "  fuzz: no fuzz target listed in $(rel "$list") (tolvane_add_fuzz)"
    else
      step "fuzz: running each target for ${FUZZ_SECONDS}s"
      rundir=$TOLVANE_BUILD_ROOT/fuzz/run
      names=()
      while IFS='|' read -r name exe corpus; do
        [ -n "$name" ] || continue
        d=$rundir/$name
        rm -rf "$d"; mkdir -p "$d/corpus" "$d/artifacts"
        if [ ! -x "$exe" ]; then
          tv_warn "  fuzz: $name was not built"
          ff=$((ff + 1)); continue
        fi
        # Its seed folder is its input: a target without one fails.
        if [ -z "$corpus" ]; then
          tv_warn "  fuzz: $name FAILED: it names no seed folder (tolvane_add_fuzz ... CORPUS)"
          ff=$((ff + 1)); continue
        elif [ ! -d "$corpus" ]; then
          tv_warn "  fuzz: $name FAILED: its seed folder $(rel "$corpus") is missing"
          ff=$((ff + 1)); continue
        elif [ -z "$(ls -A "$corpus")" ]; then
          tv_warn "  fuzz: $name FAILED: its seed folder $(rel "$corpus") is empty"
          ff=$((ff + 1)); continue
        fi
        cp -r "$corpus/." "$d/corpus/"
        # Bounded: libFuzzer stops after FUZZ_SECONDS; the outer limit catches a hang. No target
        # needs a single allocation near 512 MB, so one that asks for it fails on its own input
        # (the RSS limit alone would blame whichever input runs when the peak is noticed).
        # A process group of its own (timeout in the foreground mode stays in it), so that an
        # interrupt stops it with everything it started.
        setsid bash -c 'cd "$1" && shift && exec timeout --foreground -k 10 "$@"' _ "$d" \
          $((FUZZ_SECONDS + 120)) "$exe" -max_total_time="$FUZZ_SECONDS" \
          -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 -artifact_prefix="$d/artifacts/" \
          corpus >"$d/fuzz.log" 2>&1 &
        fuzz_pids+=($!); names+=("$name")
        # At most TOLVANE_JOBS targets at a time.
        while [ "$(jobs -rp | wc -l)" -ge "$TOLVANE_JOBS" ]; do sleep 0.5; done
      done <"$list"
      for i in "${!fuzz_pids[@]}"; do
        if wait "${fuzz_pids[$i]}"; then
          execs=$(grep -m1 -oE 'stat::number_of_executed_units: *[0-9]+' "$rundir/${names[$i]}/fuzz.log" | grep -oE '[0-9]+$' || true)
          if [ "${execs:-0}" -gt 0 ]; then
            fp=$((fp + 1))
            step "  fuzz: ${names[$i]} ok ($execs runs)"
          else
            ff=$((ff + 1))
            tv_warn "  fuzz: ${names[$i]} FAILED: it ran no input (log: $(rel "$rundir")/${names[$i]}/fuzz.log)"
          fi
        else
          ff=$((ff + 1))
          tv_warn "  fuzz: ${names[$i]} FAILED (log and crashing input: $(rel "$rundir")/${names[$i]}/):"
          grep -m1 -A25 -E 'ERROR|runtime error|deadly signal|Timeout|out-of-memory' "$rundir/${names[$i]}/fuzz.log" | sed 's/^/    /' >&2
        fi
      done
      fuzz_pids=()
    fi
    record fuzz "$fp" "$ff"
  else
    record fuzz 0 1
  fi
fi

if want bench; then
  if configure_and_build bench bench tolvane_benches; then
    # The programs this configuration builds (bench-targets.txt, written by cmake), not every
    # file that an earlier build left in the folder.
    list=$TOLVANE_BUILD_ROOT/bench/bench-targets.txt
    n=0 bf=0
    while IFS='|' read -r name exe; do
      [ -n "$name" ] || continue
      if [ -x "$exe" ]; then
        n=$((n + 1))
      else
        tv_warn "  bench: $name was not built"
        bf=$((bf + 1))
      fi
    done < <(cat "$list" 2>/dev/null)
    if [ "$build_ok" = 1 ]; then
      step "bench: $n benchmark program(s) compiled (not run)"
    else
      step "bench: compiling the benchmarks FAILED"
      bf=$((bf + 1))
    fi
    [ "$n" -gt 0 ] || tv_warn "  bench: no benchmark program was built (tolvane_add_bench)"
    record bench "$n" "$bf" 0 "programs compiled, not run"
  else
    record bench 0 1
  fi
fi

if want imports; then
  # What it checks is built first (nothing to do when the wine suites built it already).
  ib=0
  for name in win64 win32; do
    if configure_and_build "$name" imports; then
      [ "$build_ok" = 1 ] || ib=$((ib + 1))
    else
      ib=$((ib + 1))
    fi
  done
  step "imports: checking the imports of every Windows program and library"
  dist_dirs=()
  for d in "$TOLVANE_DIST/win64" "$TOLVANE_DIST/win32"; do [ -d "$d" ] && dist_dirs+=("$d"); done
  line=$(python3 "$TOLVANE_ROOT/scripts/check-imports.py" --label imports \
    --require "$TOLVANE_BUILD_ROOT/win64" --require "$TOLVANE_BUILD_ROOT/win32" "${dist_dirs[@]}" | tail -n1)
  p=$(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$line")
  f=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")
  [[ $p =~ ^[0-9]+$ && $f =~ ^[0-9]+$ ]] || { p=0; f=1; }
  record imports "$p" $((f + ib))
fi

if want scripts; then
  # The render tool's cases use the native build's tool (built with the native suite).
  render_dir=$TOLVANE_BUILD_ROOT/native-asan/tools/render
  if configure_and_build native-asan scripts tolvane-render tolvane-testsignal && [ "$build_ok" = 1 ]; then
    export TOLVANE_RENDER=$render_dir/tolvane-render TOLVANE_TESTSIGNAL=$render_dir/tolvane-testsignal
  else
    tv_warn "  scripts: the render tool could not be built; its cases fail"
  fi
  # Its work folder (made anew) and its log are this run's alone.
  tv_lock_builds scripts-suite
  step "scripts: the scripts against injected faults (log: $(rel "$TOLVANE_LOGS")/scripts.log)"
  tv_run_child bash "$TOLVANE_ROOT/tests/scripts/run.sh" >"$TOLVANE_LOGS/scripts.log" 2>&1
  line=$(tail -n1 "$TOLVANE_LOGS/scripts.log")
  grep -E '^  (FAILED|ok) ' "$TOLVANE_LOGS/scripts.log" | grep '^  FAILED' >&2
  p=$(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$line")
  f=$(sed -E 's/.* ([0-9]+) failed.*/\1/' <<<"$line")
  [[ $line == scripts:* && $p =~ ^[0-9]+$ && $f =~ ^[0-9]+$ ]] || { tv_warn "  scripts: the results could not be read"; p=0; f=1; }
  step "scripts: $p passed, $f failed"
  record scripts "$p" "$f"
fi

cleanup
elapsed=$(($(date +%s) - t_start))
tv_log ""
tv_log "test-all: finished in $((elapsed / 60))m$((elapsed % 60))s on $TOLVANE_JOBS job(s); logs in $(rel "$TOLVANE_LOGS")/"
for s in "${order[@]}"; do
  tv_log "${result[$s]}"
done
exit "$failed_any"
