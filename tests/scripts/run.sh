#!/usr/bin/env bash
# The scripts suite: runs scripts/test-all.sh, scripts/build-all.sh and scripts/main-job.sh in
# small made-up checkouts (this checkout's scripts/ and cmake/ around the tiny project in
# fixture/, see fixture/project.cmake) with one fault injected per case, and checks that the run
# fails and names the fault; or, for what must work (a path with a space, two runs at once, in
# two checkouts or in one, two main jobs or a main job and build-all.sh of one checkout at once,
# whatever build folders each uses, runs in containers, an interrupt, a run killed with SIGKILL,
# a main job killed with its watchdog, wine off PATH, the main job alone, two first builds of
# the dependency cache at once, a path outside ASCII, the progress of a long build), that it does.
#
#   tests/scripts/run.sh [--scripts-from DIR] [CASE...]      (default: every case)
#     --scripts-from DIR   take scripts/ and cmake/ from DIR instead (to try the table on
#                          other versions of them)
#   TOLVANE_RENDER, TOLVANE_TESTSIGNAL   the render tool and the test signal generator of the
#                          render cases (scripts/test-all.sh passes those of build/native-asan)
# Work folder: build/scripts-suite, made anew. One line per case; the last line is
# "scripts: N passed, M failed".
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
from=$root
if [ "${1:-}" = --scripts-from ]; then
  from=$(cd "$2" && pwd); shift 2
fi
build_root=${TOLVANE_BUILD_ROOT:-$root/build}
work=$build_root/scripts-suite
rm -rf "$work"
mkdir -p "$work"

# ---------------------------------------------------------------------------------------------
# The cases that run a script and look at its exit status and what it printed.
#   NAME | CHECKOUT:FLAVOUR | COMMAND (run in the checkout) | pass or fail | what the run must
#   print (an extended regular expression; for a passing run, if given) [| at most so many
#   seconds (default 600)]
# A checkout whose name holds a space has one in its path; that one ("check out") and "fresh"
# keep the real main-job steps (the others have the made-up project's), with the divisions of
# fixture/divisions.txt. CASE_before_NAME and
# CASE_after_NAME, where they exist, set the case up and check more afterwards. Where CHECKOUT
# is "-", the function CASE_NAME is the whole case.
# ---------------------------------------------------------------------------------------------
table=(
  "nothing-built|fresh:full|scripts/main-job.sh|fail|missing dist/Tolvane\.vst3/Contents/x86_64-win/Tolvane\.vst3"
  "imports-nothing-built|empty:empty|scripts/test-all.sh imports|fail|no Windows program or library in build/win64"
  "ctest-no-tests|empty:empty|scripts/test-all.sh native|fail|native: no test case ran"
  "filter-no-case|a:full|GTEST_FILTER=NoSuchTest.Anything scripts/test-all.sh native|fail|native: no test case ran"
  "gtest-cut-short|a:full|TOLVANE_FIXTURE_CUT=1 scripts/test-all.sh native|fail|fixture_gtest: ended with status 0 before GoogleTest's end"
  "gtest-skip|a:full|TOLVANE_FIXTURE_SKIP=1 scripts/test-all.sh native|fail|fixture_gtest: Fixture\.SkipsOnRequest was skipped"
  "gtest-exit-before-start|a:full|TOLVANE_FIXTURE_EXIT_EARLY=1 scripts/test-all.sh native|fail|fixture_gtest: ended with status 0 before GoogleTest's end"
  "gtest-settings|a:full|GTEST_BRIEF=1 GTEST_COLOR=yes GTEST_REPEAT=3 GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1 scripts/test-all.sh native|pass|^native: 2 passed, 0 failed$"
  "gtest-brief-cut-short|a:full|GTEST_BRIEF=1 TOLVANE_FIXTURE_CUT=1 scripts/test-all.sh native|fail|fixture_gtest: ended with status 0 before GoogleTest's end"
  "copied-checkout|-|-|fail|-"
  "fuzz-no-target|empty:empty|scripts/test-all.sh fuzz|fail|no fuzz target listed"
  "fuzz-no-seed|fz:fuzz-no-seed|scripts/test-all.sh fuzz|fail|fixture_fuzz FAILED: its seed folder fixture/no-such-seed-folder is missing"
  "bench-no-program|empty:empty|scripts/test-all.sh bench|fail|no benchmark program was built"
  "bench-stale-program|empty:empty|scripts/test-all.sh bench|fail|no benchmark program was built"
  "native-killed-says-how|a:full|TOLVANE_FIXTURE_KILL=1 scripts/test-all.sh native|fail|fixture_gtest: failed.* before GoogleTest's end.*run-test: fixture_gtest ended by signal SIGKILL"
  "wine-crash-says-how|a:full|TOLVANE_FIXTURE_CRASH=1 scripts/test-all.sh wine64|fail|hello: failed .*wine-run: hello\.exe ended with exit status 5 "
  "wine-cache-not-writable|a:full|mkdir -p '$work/bad-cache/prefixes.lock' && TOLVANE_WINE_CACHE='$work/bad-cache' scripts/test-all.sh wine64|fail|wine prefix cache .*/bad-cache cannot be written"
  "vst2-install-lost|a:no-vst2|scripts/build-all.sh|fail|missing dist/Tolvane\.dll"
  "vst3-one-architecture|a:no-x86|scripts/build-all.sh|fail|missing dist/Tolvane\.vst3/Contents/x86-win/Tolvane\.vst3"
  "no-render-tool|a:no-render|scripts/build-all.sh|fail|missing dist/native/bin/tolvane-render"
  "render-output-is-input|-|-|fail|-"
  "render-output-links-input|-|-|fail|-"
  "render-output-hard-links-input|-|-|fail|-"
  "render-into-devices|-|-|pass|-"
  "path-with-space|check out:full|scripts/build-all.sh && scripts/test-all.sh wine64 wine32 imports|pass|"
  "two-runs-at-once|-|-|pass|-"
  "interrupt-main-job|-|-|fail|-"
  "killed-run-leaves-nothing|-|-|pass|-"
  "next-run-clears-killed-run|-|-|pass|-"
  "two-first-dependency-builds|-|-|pass|-"
  "wine-off-path|-|-|pass|-"
  "main-job-alone|-|-|pass|-"
  "divisions-empty|check out:full|: >tools/render/divisions.txt && scripts/main-job.sh|fail|divisions\.txt names no division"
  "host-hangs|check out:full|TOLVANE_FIXTURE_HANG=1 TOLVANE_HOST_TIMEOUT=4 scripts/main-job.sh|fail|vst3host\.exe \(division \"8th\"\) stopped after 4 s|90"
  "two-runs-one-checkout|-|-|pass|-"
  "two-main-jobs-one-checkout|-|-|pass|-"
  "main-job-while-build-all-runs|-|-|pass|-"
  "build-all-while-main-job-runs|-|-|pass|-"
  "main-job-borrows-no-lock|-|-|pass|-"
  "build-all-elsewhere-while-main-job-runs|-|-|pass|-"
  "main-job-elsewhere-while-main-job-runs|-|-|pass|-"
  "build-all-after-killed-main-job|-|-|pass|-"
  "runs-in-containers|-|-|pass|-"
  "gtest-no-case|a:gtest-empty|scripts/test-all.sh native|fail|fixture_empty: registers no test case"
  "gtest-no-case-filtered|a:gtest-empty|GTEST_FILTER='Fixture.*' scripts/test-all.sh native|fail|fixture_empty: registers no test case"
  "gtest-filter-narrows|a:full|GTEST_FILTER=Fixture.Passes scripts/test-all.sh native|pass|^native: 1 passed, 0 failed \(only the cases that GTEST_FILTER=Fixture\.Passes picks\)$"
  "gtest-testbridge-settings|a:full|TESTBRIDGE_TEST_ONLY=NoSuchTest.Anything TESTBRIDGE_TEST_RUNNER_FAIL_FAST=1 scripts/test-all.sh native|pass|^native: 2 passed, 0 failed$"
  "gtest-one-program-two-tests|a:gtest-twice|scripts/test-all.sh native|fail|fixture_gtest_skips: Fixture\.SkipsOnRequest was skipped"
  "native-timeout-says-how|a:short-limit|TOLVANE_FIXTURE_HANG=1 scripts/test-all.sh native|fail|fixture_gtest: failed in Fixture\.Passes before GoogleTest's end.*time limit of 10 s|120"
  "failed-build-leaves-no-deliverables|a:x86-fails|scripts/build-all.sh|fail|building build/win32 failed"
  "build-progress|a:slow-build|scripts/test-all.sh native|pass|^  build/native-asan: [0-9]+ of [0-9]+ build steps done \([0-9]+m[0-9]{2}s\)$"
  "path-not-ascii|日本 ü:full|scripts/test-all.sh wine64 && scripts/main-job.sh|pass|main-job: [0-9]+ step\(s\) done"
)

log() { printf '%s\n' "$*"; }
# The checkout whose main job is the real one, run on the made-up project's stand-ins.
demo_checkout="check out"
# One whose path is not plain ASCII (which wine programs cannot open), with the real main job too.
odd_checkout="日本 ü"

# checkout NAME FLAVOUR: the made-up checkout NAME (made on first use), its flavour.txt set.
# Every one but "fresh" has the made-up project's main job instead of the real steps.
checkout() {
  local dir=$work/$1
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    cp -r "$from/scripts" "$from/cmake" "$dir/"
    cp "$here/fixture/project.cmake" "$dir/CMakeLists.txt"
    cp -r "$here/fixture" "$dir/fixture"
    if [ "$1" != fresh ] && [ "$1" != "$demo_checkout" ] && [ "$1" != "$odd_checkout" ]; then
      rm -f "$dir"/scripts/main-job.d/*
      cp "$here"/fixture/main-job.d/* "$dir/scripts/main-job.d/"
    fi
    mkdir -p "$dir/tools/render" "$dir/tools/images"
    cp "$here/fixture/divisions.txt" "$dir/tools/render/divisions.txt"
    # The tree's own scripts that main-job steps may call.
    cp "$root/tools/render/render-demo.sh" "$dir/tools/render/"
    cp "$root/tools/images/editor-screenshot.sh" "$dir/tools/images/"
  fi
  if [ "$(cat "$dir/flavour.txt" 2>/dev/null)" != "$2" ]; then
    printf '%s\n' "$2" >"$dir/flavour.txt"
  fi
  printf '%s' "$dir"
}

# start_in_checkout DIR LOG COMMAND [LIMIT]: starts COMMAND (a shell command line) in DIR in the
# background, with none of the caller's run settings (its build folders, wine prefix, display,
# test filter) and no installer, as a process group of its own whose leader's pid goes to
# $started; at most LIMIT seconds (default 600). Its output goes to LOG.
# in_checkout DIR LOG COMMAND [LIMIT]: the same, waited for; returns its exit status.
clean_env=(env -u WINEPREFIX -u WINEARCH -u WINEDEBUG -u DISPLAY -u GTEST_FILTER -u TOLVANE_ROOT
  -u TOLVANE_RUN_OWNER -u TOLVANE_RUN_LOCK -u TOLVANE_HOST_TIMEOUT -u TOLVANE_WINE_TIMEOUT
  -u TOLVANE_BUILD_ROOT -u TOLVANE_DIST -u TOLVANE_LOGS -u TOLVANE_OUT -u TOLVANE_WINE64
  -u TOLVANE_WINE32 -u TOLVANE_WINESERVER -u TOLVANE_RENDER -u TOLVANE_TESTSIGNAL -u TOLVANE_DIST_LOCK_FD
  TOLVANE_SKIP_DEPS=1 TOLVANE_FUZZ_SECONDS=2)
nested=()
start_in_checkout() {
  local dir=$1 out=$2 cmd=$3 limit=${4:-600}
  # (setsid runs the command itself: a background command is no process group leader.)
  setsid "${clean_env[@]}" timeout -k 10 "$limit" bash -c 'cd "$1" && eval "$2"' _ "$dir" "$cmd" \
    >"$out" 2>&1 </dev/null &
  started=$!
  nested+=("$started")
}
in_checkout() {
  start_in_checkout "$@"
  local rc=0
  wait "$started" || rc=$?
  return "$rc"
}
# Interrupted: the runs started here stop too (each one's own interrupt handling cleans up).
trap 'for p in "${nested[@]}"; do kill -TERM -- "-$p" 2>/dev/null; done; exit 130' INT TERM

# Processes whose environment holds TOKEN (a made-up variable given to one run only): the
# programs of that run.
run_processes() {
  local token=$1 p
  for p in $(grep -l -a -z -x -F -- "$token" /proc/[0-9]*/environ 2>/dev/null); do
    p=${p#/proc/}
    p=${p%/environ}
    [ "$p" = "$$" ] || printf '%s ' "$p"
  done
}
kill_processes() {
  local p
  for p in $1; do kill -KILL "$p" 2>/dev/null; done
}

why=
fail() { why=$*; return 1; }

# ---------------------------------------------------------------------------------------------
CASE_before_nothing-built() {
  # What an earlier run left: an old demo render, which the failing run must not leave in place.
  mkdir -p "$1/dist/demo" && echo old >"$1/dist/demo/tolvane-8th.wav"
}
CASE_after_nothing-built() {
  [ ! -e "$1/dist/demo/tolvane-8th.wav" ] || fail "the demo render of an earlier run is still in dist/demo"
}

# The render tool must never damage its input: output = input (as the same path, a symbolic
# link to it, a hard link to it) is refused with a message that names the file, input unchanged.
render_same() {
  local kind=$1
  [ -x "${TOLVANE_RENDER:-}" ] && [ -x "${TOLVANE_TESTSIGNAL:-}" ] ||
    { fail "no render tool to try (TOLVANE_RENDER, TOLVANE_TESTSIGNAL)"; return; }
  local d=$work/render-$kind
  rm -rf "$d"; mkdir -p "$d"
  "$TOLVANE_TESTSIGNAL" "$d/in.wav" 1 48000 >/dev/null 2>&1 || { fail "the test signal generator failed"; return; }
  local out=in.wav
  case $kind in
    link) ln -s in.wav "$d/out.wav"; out=out.wav ;;
    hard) ln "$d/in.wav" "$d/out.wav"; out=out.wav ;;
  esac
  cp "$d/in.wav" "$d/before.wav"
  local rc=0
  (cd "$d" && timeout 60 "$TOLVANE_RENDER" --sync 4th in.wav "$out") >"$d/log" 2>&1 || rc=$?
  if [ "$rc" = 0 ]; then
    fail "tolvane-render in.wav $out ($kind) exited 0"
  elif ! grep -qE 'in\.wav|out\.wav' "$d/log"; then
    fail "tolvane-render exited $rc without naming the file: $(head -c 300 "$d/log")"
  fi
  cmp -s "$d/before.wav" "$d/in.wav" || fail "${why:+$why; }the input was changed"
  [ -z "$why" ]
}
CASE_render-output-is-input() { render_same same; }
CASE_render-output-links-input() { render_same link; }
CASE_render-output-hard-links-input() { render_same hard; }

# As root, in a mount namespace of its own whose /dev is a tmpfs of its own (never the machine's
# /dev): the render tool and the test signal generator write into /dev/null and into
# /dev/stdout (a pipe) and leave both as they were, with nothing left in /dev; what comes
# through the pipe is what a file gets.
CASE_render-into-devices() {
  [ -x "${TOLVANE_RENDER:-}" ] && [ -x "${TOLVANE_TESTSIGNAL:-}" ] ||
    { fail "no render tool to try (TOLVANE_RENDER, TOLVANE_TESTSIGNAL)"; return; }
  [ "$(id -u)" = 0 ] || { fail "needs root (a mount namespace of its own, with a /dev of its own)"; return; }
  local d=$work/render-devices
  rm -rf "$d"; mkdir -p "$d"
  "$TOLVANE_TESTSIGNAL" "$d/in.wav" 1 48000 >/dev/null 2>&1 || { fail "the test signal generator failed"; return; }
  "$TOLVANE_RENDER" --sync 4th "$d/in.wav" "$d/file.wav" >/dev/null 2>&1 || { fail "a render into a file failed"; return; }
  local rc=0
  # shellcheck disable=SC2016
  timeout 120 unshare -m --propagation private sh -c '
    render=$1 signal=$2 d=$3 same=$4
    # Nothing runs unless /dev is a new, empty tmpfs here.
    mount -t tmpfs tmpfs /dev && [ "$(stat -f -c %T /dev)" = tmpfs ] && [ -z "$(ls -A /dev)" ] ||
      { echo "SETUP: no /dev of its own"; exit 90; }
    mknod -m 666 /dev/null c 1 3 && ln -s /proc/self/fd/1 /dev/stdout || { echo "SETUP: mknod"; exit 90; }
    ls -A /dev >"$d/dev-before"
    "$render" --sync 4th "$d/in.wav" /dev/null || echo "FAULT: tolvane-render IN /dev/null exited $?"
    [ -c /dev/null ] || echo "FAULT: tolvane-render replaced /dev/null"
    "$signal" /dev/null 1 48000 || echo "FAULT: tolvane-testsignal /dev/null exited $?"
    [ -c /dev/null ] || echo "FAULT: tolvane-testsignal replaced /dev/null"
    { "$render" --sync 4th "$d/in.wav" /dev/stdout || echo "FAULT: tolvane-render IN /dev/stdout exited $?" >&2; } |
      cat >"$d/piped.wav"
    [ -L /dev/stdout ] || echo "FAULT: tolvane-render replaced /dev/stdout"
    python3 "$same" "$d/file.wav" "$d/piped.wav" >/dev/null ||
      echo "FAULT: what came through /dev/stdout is not what a file gets"
    ls -A /dev | cmp -s - "$d/dev-before" || echo "FAULT: /dev holds $(ls -A /dev | tr "\n" " ")"
  ' _ "$TOLVANE_RENDER" "$TOLVANE_TESTSIGNAL" "$d" "$root/scripts/same-audio.py" >"$d/log" 2>&1 || rc=$?
  if [ "$rc" != 0 ]; then
    fail "the private namespace could not be made (exit status $rc): $(head -c 300 "$d/log")"
  elif grep -q FAULT "$d/log"; then
    fail "$(grep FAULT "$d/log" | tr "\n" " ")"
  fi
  [ -c /dev/null ] || fail "${why:+$why; }this machine's /dev/null is no device"
  [ -z "$why" ]
}

# hello.exe of the Windows build of checkout $1 (built by a run of test-all.sh wine64 there).
need_hello() {
  # (A build-all.sh of another case that failed here leaves dist/ marked unfinished, which the
  # main job refuses; these cases' main job runs on build/ alone.)
  rm -f "$1/dist/.unfinished"
  [ -f "$1/build/win64/hello.exe" ] && return 0
  in_checkout "$1" "$work/prepare-$(basename "$1").log" "scripts/test-all.sh wine64" 300 ||
    { fail "could not build the made-up project in $1 (see $work/prepare-$(basename "$1").log)"; return 1; }
}

# Two runs in two checkouts at once: the first one's program runs until the second run has ended
# (the second one's program waits until the first one's runs), so the second run's end must
# leave it alone; and the two have different displays.
CASE_two-runs-at-once() {
  local a b
  a=$(checkout a full) b=$(checkout b full)
  local m1=$work/two-1.mark m2=$work/two-2.mark release=$work/two.release
  rm -f "$m1" "$m2" "$release"
  start_in_checkout "$a" "$work/two-1.log" \
    "TOLVANE_FIXTURE_MARK='$m1' TOLVANE_FIXTURE_WAIT='$release' scripts/test-all.sh wine64" 300
  local p1=$started
  start_in_checkout "$b" "$work/two-2.log" \
    "TOLVANE_FIXTURE_MARK='$m2' TOLVANE_FIXTURE_WAIT='$m1' scripts/test-all.sh wine64" 300
  local p2=$started rc1=0 rc2=0
  wait "$p2" || rc2=$?
  touch "$release"
  wait "$p1" || rc1=$?
  [ "$rc2" = 0 ] || { fail "the second run failed (exit $rc2; log $work/two-2.log)"; return; }
  [ "$rc1" = 0 ] || { fail "the first run failed when the second one ended (exit $rc1; log $work/two-1.log)"; return; }
  local d1 d2
  d1=$(head -n1 "$m1" 2>/dev/null) d2=$(head -n1 "$m2" 2>/dev/null)
  [ -n "$d1" ] && [ -n "$d2" ] || { fail "a program ran without a display ('$d1', '$d2')"; return; }
  [ "$d1" != "$d2" ] || fail "both runs used display $d1"
}

# Ctrl-C while a main-job step runs a wine program: the job must end at once, non-zero, saying
# so, and leave none of its programs behind.
CASE_interrupt-main-job() {
  local a
  a=$(checkout a full)
  need_hello "$a" || return 1
  local mark=$work/interrupt.mark token="TOLVANE_FIXTURE_RUN=interrupt-$$"
  rm -f "$mark"
  start_in_checkout "$a" "$work/interrupt.log" \
    "export $token TOLVANE_FIXTURE_MARK='$mark' TOLVANE_FIXTURE_WAIT='$work/never'; scripts/main-job.sh" 120
  local pid=$started i
  for i in $(seq 1 600); do
    [ -f "$mark" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -f "$mark" ]; then
    wait "$pid"
    fail "the step's program never ran (log $work/interrupt.log)"; return
  fi
  # What a terminal does on Ctrl-C: SIGINT to the foreground process group (the job's).
  kill -INT -- "-$pid"
  local t0=$SECONDS
  while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - t0)) -lt 15 ]; do sleep 0.2; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL -- "-$pid" 2>/dev/null
    kill_processes "$(run_processes "$token")"
    wait "$pid"
    fail "main-job.sh still ran 15 s after the interrupt"; return
  fi
  local rc=0
  wait "$pid" || rc=$?
  sleep 1
  local left
  left=$(run_processes "$token")
  if [ -n "$left" ]; then
    fail "programs of the run left behind: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null; echo -n '; '; done)"
    kill_processes "$left"
    return 1
  fi
  [ "$rc" != 0 ] || { fail "main-job.sh exited 0 after the interrupt"; return; }
  grep -q interrupted "$work/interrupt.log" || fail "main-job.sh did not say it was interrupted"
}

# Wine installed, but not on PATH: the main job must find it as every script does (or fail
# saying so), never run its steps without the run's prefix.
CASE_wine-off-path() {
  local a
  a=$(checkout a full)
  need_hello "$a" || return 1
  local bin=$work/path-without-wine d
  mkdir -p "$bin"
  local IFS=:
  for d in $PATH; do
    [ -d "$d" ] && ln -s "$d"/* "$bin/" 2>/dev/null
  done
  unset IFS
  rm -f "$bin"/wine*
  local rc=0
  in_checkout "$a" "$work/wine-off-path.log" "PATH='$bin' scripts/main-job.sh" 120 || rc=$?
  if [ "$rc" != 0 ]; then
    grep -q 'wine not found' "$work/wine-off-path.log" ||
      fail "main-job.sh failed (exit $rc) without saying that wine was not found (log $work/wine-off-path.log)"
    return
  fi
  grep -q 'fixture: done' "$work/wine-off-path.log" || { fail "the step's program did not run"; return; }
  local prefix
  prefix=$(sed -nE 's/.*fixture step: WINEPREFIX=([^ ]*) .*/\1/p' "$work/wine-off-path.log")
  [ -n "$prefix" ] && [ "$prefix" != "$HOME/.wine" ] || fail "the step ran without the run's prefix (WINEPREFIX='$prefix')"
}

# A checkout copied with its build folder (cp -a): the copy's run must build and run the copy's
# own programs (here with a case that fails), and leave the original's build folder alone.
CASE_copied-checkout() {
  local a c
  a=$(checkout a full)
  if [ ! -f "$a/build/native-asan/build.ninja" ]; then
    in_checkout "$a" "$work/prepare-a-native.log" "scripts/test-all.sh native" 300 ||
      { fail "could not build the made-up project in $a (see $work/prepare-a-native.log)"; return; }
  fi
  c=$work/a-copy
  rm -rf "$c"
  cp -a "$a" "$c"
  echo 'TEST(Fixture, FailsInTheCopy) { EXPECT_EQ(1, 2); }' >>"$c/fixture/gtest_case.cpp"
  local stamp=$work/copied.stamp rc=0
  touch "$stamp"
  in_checkout "$c" "$work/copied-checkout.log" "scripts/test-all.sh native" 300 || rc=$?
  if [ "$rc" = 0 ]; then
    fail "the copy's run passed (exit 0; log $work/copied-checkout.log)"
  elif ! grep -q 'Fixture\.FailsInTheCopy failed' "$work/copied-checkout.log"; then
    fail "the copy's run did not name its own failing case (log $work/copied-checkout.log)"
  fi
  local touched
  touched=$(find "$a/build/native-asan" -newer "$stamp" -print -quit)
  [ -z "$touched" ] || fail "${why:+$why; }the copy's run changed the original's build folder (${touched#"$work"/})"
  [ -z "$why" ]
}

CASE_before_bench-stale-program() {
  # A program that an earlier build left behind.
  mkdir -p "$1/build/bench"
  printf '#!/bin/sh\n' >"$1/build/bench/bench_left_over"
  chmod +x "$1/build/bench/bench_left_over"
}

CASE_after_wine-cache-not-writable() {
  grep -q '^wine64: 0 passed, 1 failed' "$work/wine-cache-not-writable.log" ||
    fail "no result line for wine64 (log $work/wine-cache-not-writable.log)"
}

# start_killable CHECKOUT NAME: a wine64 run in CHECKOUT whose test program waits (for a file that
# never comes); once it runs, $started is the run, $token its programs' mark, $prefix its wine
# prefix. Returns 1 if the program never ran.
start_killable() {
  local dir=$1 name=$2 mark=$work/$2.mark i
  token="TOLVANE_FIXTURE_RUN=$2-$$"
  rm -f "$mark"
  start_in_checkout "$dir" "$work/$name.log" \
    "export $token TOLVANE_FIXTURE_MARK='$mark' TOLVANE_FIXTURE_WAIT='$work/never'; scripts/test-all.sh wine64" 120
  for i in $(seq 1 600); do
    [ -s "$mark" ] && break
    kill -0 "$started" 2>/dev/null || break
    sleep 0.1
  done
  # (The Windows program ends its lines with CR LF.)
  prefix=$(sed -n 2p "$mark" 2>/dev/null | tr -d '\r')
  if [ -z "$prefix" ]; then
    kill -KILL -- "-$started" 2>/dev/null
    wait "$started"
    kill_processes "$(run_processes "$token")"
    fail "the run's test program never ran (log $work/$name.log)"
    return 1
  fi
}

# left_of_run WHAT SECONDS: fails unless every program of the run ($token) ends within SECONDS
# and its wine prefix ($prefix) is gone.
left_of_run() {
  local what=$1 limit=$2 t0=$SECONDS left
  while :; do
    left=$(run_processes "$token")
    [ -z "$left" ] && break
    [ $((SECONDS - t0)) -ge "$limit" ] && break
    sleep 0.5
  done
  if [ -n "$left" ]; then
    fail "$what: programs of the killed run still there: $(for p in $left; do tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline" | cut -c1-80; echo -n '; '; done)"
    kill_processes "$left"
    return 1
  fi
  [ ! -e "$prefix" ] || { fail "$what: the killed run's wine prefix $prefix is still there"; return 1; }
}

# A run killed with SIGKILL (what CI does at its time limit, to the run's process group): every
# program it started (ctest, the wine runner, the test program, wineserver and wine's services,
# Xvfb) ends within seconds (30 s: the machine may be busy), and its wine prefix goes.
CASE_killed-run-leaves-nothing() {
  local a token prefix started
  a=$(checkout a full)
  need_hello "$a" || return 1
  start_killable "$a" killed-run || return 1
  kill -KILL -- "-$started"
  wait "$started" 2>/dev/null
  left_of_run "30 s after the kill" 30
}

# The same, with the run's watchdog killed too (as when every program of the user is killed):
# the next run, in whatever checkout, clears up what is left.
CASE_next-run-clears-killed-run() {
  local a token prefix started p watchdogs=()
  a=$(checkout a full)
  need_hello "$a" || return 1
  start_killable "$a" next-run || return 1
  for p in $(run_processes "$token"); do
    tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q tolvane-watchdog && watchdogs+=("$p")
  done
  kill -KILL -- "-$started" "${watchdogs[@]}"
  wait "$started" 2>/dev/null
  sleep 1
  # Any next run (here a short one that fails in another checkout).
  in_checkout "$(checkout empty empty)" "$work/next-run-2.log" "scripts/test-all.sh bench" 120
  left_of_run "after the next run" 5
}

# Two first runs on one machine build the dependency cache at once (here a stand-in for libpng's
# sources that takes a moment to configure): both succeed, and the cache holds the result.
CASE_two-first-dependency-builds() {
  local cache=$work/deps-cache src
  rm -rf "$cache"
  src=$cache/libpng-src
  mkdir -p "$src"
  cat >"$src/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.13)
project(FixturePng C)
execute_process(COMMAND sleep 1)
add_library(png16 STATIC png.c)
install(TARGETS png16 ARCHIVE DESTINATION lib)
install(FILES png.h DESTINATION include)
install(CODE "file(CREATE_LINK libpng16.a \${CMAKE_INSTALL_PREFIX}/lib/libpng.a SYMBOLIC)")
CM
  echo 'int png_fixture(void) { return 1; }' >"$src/png.c"
  : >"$src/png.h"
  local p1 p2 rc1=0 rc2=0 t
  bash "$from/scripts/build-libpng-mingw.sh" "$cache" >"$work/deps-1.log" 2>&1 &
  p1=$!
  bash "$from/scripts/build-libpng-mingw.sh" "$cache" >"$work/deps-2.log" 2>&1 &
  p2=$!
  wait "$p1" || rc1=$?
  wait "$p2" || rc2=$?
  [ "$rc1" = 0 ] || { fail "the first build failed (exit $rc1): $(tail -n3 "$work/deps-1.log" | tr '\n' ' ')"; return; }
  [ "$rc2" = 0 ] || { fail "the second build failed (exit $rc2): $(tail -n3 "$work/deps-2.log" | tr '\n' ' ')"; return; }
  for t in x86_64-w64-mingw32 i686-w64-mingw32; do
    [ -f "$cache/libpng-$t/lib/libpng.a" ] || fail "${why:+$why; }no libpng-$t/lib/libpng.a in the cache"
  done
  [ -z "$why" ]
}

# need_demo: the checkout with the real main job, built by build-all.sh (dist/ filled: the
# path-with-space case does it), with the divisions of fixture/divisions.txt.
need_demo() {
  demo=$(checkout "$demo_checkout" full)
  cp "$here/fixture/divisions.txt" "$demo/tools/render/divisions.txt"
  [ -f "$demo/dist/Tolvane.dll" ] && [ -f "$demo/dist/native/bin/tolvane-render" ] && return 0
  in_checkout "$demo" "$work/demo-build.log" "scripts/build-all.sh" 600 ||
    { fail "build-all.sh failed in the demo checkout (log $work/demo-build.log)"; return 1; }
}
CASE_before_divisions-empty() { need_demo; }
CASE_before_host-hangs() { need_demo; }

# The main job alone once dist/ is built: without any build folder, with a divisions list whose
# last line has no newline (which counts as well).
CASE_main-job-alone() {
  local demo f
  need_demo || return 1
  rm -rf "$demo/build"
  printf '8th|8th\n4th|4th' >"$demo/tools/render/divisions.txt"
  local rc=0
  in_checkout "$demo" "$work/main-job-alone.log" "scripts/main-job.sh" 300 || rc=$?
  cp "$here/fixture/divisions.txt" "$demo/tools/render/divisions.txt"
  [ "$rc" = 0 ] || { fail "main-job.sh failed without build folders (exit $rc; log $work/main-job-alone.log)"; return; }
  for f in native/tolvane-4th.wav tolvane-4th.wav vst2/tolvane-4th.wav aax/tolvane-4th.wav editor.png; do
    [ -s "$demo/dist/demo/$f" ] || fail "${why:+$why; }no dist/demo/$f"
  done
  [ -z "$why" ]
}

# Two runs of one checkout at once: the first one's program waits (once GoogleTest has started)
# and is then killed (it writes no report); the second run starts meanwhile, and its program
# passes just after the first one's is killed. The first run must fail, counting its own cases
# only, whatever the second one did in the shared build folder; the second one waits for the
# first, saying so, and passes.
CASE_two-runs-one-checkout() {
  local a i go1=$work/one-checkout-1.go go2=$work/one-checkout-2.go
  a=$(checkout a full)
  rm -f "$work"/one-checkout-*
  start_in_checkout "$a" "$work/one-checkout-1.log" \
    "TOLVANE_FIXTURE_GTEST_MARK='$work/one-checkout-1.mark' TOLVANE_FIXTURE_GTEST_WAIT='$go1' TOLVANE_FIXTURE_KILL=1 scripts/test-all.sh native" 300
  local p1=$started
  for i in $(seq 1 1200); do
    [ -f "$work/one-checkout-1.mark" ] && break
    kill -0 "$p1" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -f "$work/one-checkout-1.mark" ]; then
    touch "$go1"; wait "$p1"
    fail "the first run's program never ran (log $work/one-checkout-1.log)"; return
  fi
  start_in_checkout "$a" "$work/one-checkout-2.log" \
    "TOLVANE_FIXTURE_GTEST_MARK='$work/one-checkout-2.mark' TOLVANE_FIXTURE_GTEST_WAIT='$go2' scripts/test-all.sh native" 300
  local p2=$started rc1=0 rc2=0
  # Until the second run waits for the first, or (where nothing makes it wait) its program runs.
  for i in $(seq 1 1200); do
    grep -q 'in use by another run' "$work/one-checkout-2.log" && break
    [ -f "$work/one-checkout-2.mark" ] && break
    kill -0 "$p2" 2>/dev/null || break
    sleep 0.1
  done
  touch "$go1" "$go2"
  wait "$p1" || rc1=$?
  wait "$p2" || rc2=$?
  local line1 line2
  line1=$(grep -E '^native:' "$work/one-checkout-1.log") line2=$(grep -E '^native:' "$work/one-checkout-2.log")
  if [ "$rc1" = 0 ]; then
    fail "the run whose program was killed exited 0, '$line1' (log $work/one-checkout-1.log)"
  elif [ "$line1" != "native: 0 passed, 1 failed" ]; then
    fail "the run whose program was killed counted cases that were not its own: '$line1' (log $work/one-checkout-1.log)"
  fi
  if [ "$rc2" != 0 ] || [ "$line2" != "native: 2 passed, 0 failed" ]; then
    fail "${why:+$why; }the second run: exit $rc2, '$line2' (log $work/one-checkout-2.log)"
  elif ! grep -q 'build/native-asan is in use by another run of this checkout' "$work/one-checkout-2.log"; then
    fail "${why:+$why; }the second run did not say that it waited for the first (log $work/one-checkout-2.log)"
  fi
  [ -z "$why" ]
}

# dist/ of one checkout, used by two runs at once: the first one's main job (the real steps)
# waits in its first render through a test host; the second run starts meanwhile. The second
# must wait for the first, saying so (its host must not run before the first one's is let go),
# both must pass, and dist/demo must hold a whole demo afterwards, whatever build folders
# (TOLVANE_BUILD_ROOT) each run uses: dist/ is one folder. A main job that build-all.sh runs is
# handed its lock (else it would wait for its own run); a main job that merely names a
# descriptor of the lock file in its environment (one it opened itself) is not.
#   NAME | the first run | the second run
dist_turns=(
  "two-main-jobs-one-checkout|scripts/main-job.sh|scripts/main-job.sh"
  "main-job-while-build-all-runs|scripts/build-all.sh|scripts/main-job.sh"
  "build-all-while-main-job-runs|scripts/main-job.sh|scripts/build-all.sh"
  "main-job-borrows-no-lock|scripts/build-all.sh|exec 9>>dist/.lock; TOLVANE_DIST_LOCK_FD=9 scripts/main-job.sh"
  "build-all-elsewhere-while-main-job-runs|scripts/main-job.sh|TOLVANE_BUILD_ROOT='$work/elsewhere-build' scripts/build-all.sh"
  "main-job-elsewhere-while-main-job-runs|scripts/main-job.sh|TOLVANE_BUILD_ROOT='$work/elsewhere-main-job' scripts/main-job.sh"
)
dist_turn() {
  local name=$1 row first second demo i f
  for row in "${dist_turns[@]}"; do
    [ "${row%%|*}" = "$name" ] && IFS='|' read -r _ first second <<<"$row"
  done
  need_demo || return 1
  local m1=$work/$name-1.mark m2=$work/$name-2.mark release=$work/$name.release
  local log1=$work/$name-1.log log2=$work/$name-2.log
  rm -f "$m1" "$m2" "$release"
  start_in_checkout "$demo" "$log1" \
    "export TOLVANE_FIXTURE_MARK='$m1' TOLVANE_FIXTURE_WAIT='$release'; $first" 600
  local p1=$started
  for i in $(seq 1 3000); do
    [ -s "$m1" ] && break
    kill -0 "$p1" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$m1" ]; then
    touch "$release"; kill -TERM -- "-$p1" 2>/dev/null; wait "$p1"
    fail "the first run's main job never ran its host (log $log1)"; return
  fi
  start_in_checkout "$demo" "$log2" "export TOLVANE_FIXTURE_MARK='$m2'; $second" 600
  local p2=$started rc1=0 rc2=0 overlap=
  # Until the second run waits, or its host runs (nothing made it wait), or it has ended.
  for i in $(seq 1 3000); do
    grep -q 'in use by another run' "$log2" && break
    [ -e "$m2" ] && break
    kill -0 "$p2" 2>/dev/null || break
    sleep 0.1
  done
  # (A moment for a host that was about to run.)
  sleep 2
  [ -e "$m2" ] && overlap=1
  touch "$release"
  wait "$p1" || rc1=$?
  wait "$p2" || rc2=$?
  [ "$rc1" = 0 ] ||
    fail "the first run failed (exit $rc1; log $log1): $(grep -m3 -iE 'fail|missing|cannot' "$log1" | tr '\n' ' ')"
  [ "$rc2" = 0 ] ||
    fail "${why:+$why; }the second run failed (exit $rc2; log $log2): $(grep -m3 -iE 'fail|missing|cannot' "$log2" | tr '\n' ' ')"
  [ -z "$overlap" ] ||
    fail "${why:+$why; }the second run's host ran while the first run's main job was still going"
  grep -q 'dist is in use by another run of this checkout' "$log2" ||
    fail "${why:+$why; }the second run did not say that it waited for the first (log $log2)"
  for f in native/tolvane-4th.wav tolvane-4th.wav vst2/tolvane-4th.wav aax/tolvane-4th.wav editor.png; do
    [ -s "$demo/dist/demo/$f" ] || fail "${why:+$why; }no dist/demo/$f afterwards"
  done
  [ -z "$why" ]
}
for row in "${dist_turns[@]}"; do
  eval "CASE_${row%%|*}() { dist_turn '${row%%|*}'; }"
done

# A main job killed with its watchdog (SIGKILL, as when every program of the user is killed)
# while its host runs: what outlives it (Xvfb, wineserver and wine's services, and the step
# until its host is stopped at its time limit) must not keep dist/ or a build folder locked, and
# the next build-all.sh must clear up what is left of it and pass, not wait for it. (A runs
# folder and a wine prefix cache of their own: no run of another checkout on this machine
# clears up after the killed one first.)
CASE_build-all-after-killed-main-job() {
  local demo p f i pid held left watchdogs=()
  local token="TOLVANE_FIXTURE_RUN=killed-main-job-$$" mark=$work/killed-main-job.mark
  local cache=$work/killed-main-job-wine runs=$work/killed-main-job-runs
  local machine_cache=${TOLVANE_WINE_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/tolvane-wine-prefixes}
  need_demo || return 1
  rm -rf "$mark" "$cache" "$runs"
  mkdir -p "$cache" "$runs"
  [ -f "$machine_cache/template/.tolvane-template" ] &&
    cp -al "$machine_cache/template" "$cache/template" 2>/dev/null
  local settings="TOLVANE_WINE_CACHE='$cache' TOLVANE_RUNS='$runs'"
  start_in_checkout "$demo" "$work/killed-main-job-1.log" \
    "export $settings $token TOLVANE_FIXTURE_MARK='$mark' TOLVANE_FIXTURE_WAIT='$work/never' TOLVANE_HOST_TIMEOUT=20; scripts/main-job.sh" 300
  pid=$started
  for i in $(seq 1 3000); do
    [ -s "$mark" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  for p in $(run_processes "$token"); do
    tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -q tolvane-watchdog && watchdogs+=("$p")
  done
  kill -KILL -- "-$pid" "${watchdogs[@]}" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ ! -s "$mark" ]; then
    kill_processes "$(run_processes "$token")"
    fail "the main job's host never ran (log $work/killed-main-job-1.log)"; return
  fi
  [ ${#watchdogs[@]} -gt 0 ] || fail "the main job had no watchdog to kill"
  # Until the step has ended (its host stopped at the time limit).
  for i in $(seq 1 120); do
    left=$(for p in $(run_processes "$token"); do { tr '\0' ' ' <"/proc/$p/cmdline"; } 2>/dev/null; echo; done)
    grep -q 'render-through-host' <<<"$left" || break
    sleep 0.5
  done
  held=
  local real
  real=$(realpath "$demo")
  for p in $(run_processes "$token"); do
    for f in /proc/"$p"/fd/*; do
      case $(readlink "$f" 2>/dev/null) in
        "$real/dist/"* | "$real/build/.locks/"*)
          held+="$({ tr '\0' ' ' <"/proc/$p/cmdline"; } 2>/dev/null | cut -c1-60) holds $(readlink "$f"); "
          break ;;
      esac
    done
  done
  [ -z "$held" ] || fail "${why:+$why; }what is left of the killed main job keeps a lock: $held"
  local rc=0
  in_checkout "$demo" "$work/killed-main-job-2.log" "export $settings; scripts/build-all.sh" 240 || rc=$?
  [ "$rc" = 0 ] ||
    fail "${why:+$why; }the next build-all.sh failed (exit $rc; log $work/killed-main-job-2.log): $(grep -m2 -iE 'fail|in use|cannot' "$work/killed-main-job-2.log" | tr '\n' ' ')"
  left=$(run_processes "$token")
  if [ -n "$left" ]; then
    fail "${why:+$why; }programs of the killed main job still run after the next build-all.sh: $(for p in $left; do { tr '\0' ' ' <"/proc/$p/cmdline"; } 2>/dev/null | cut -c1-60 | tr -d '\n'; echo -n '; '; done)"
    kill_processes "$left"
  fi
  [ -z "$why" ]
}

# Runs in containers (tests/scripts/fixture/contained.sh: PID, mount and network namespaces of
# their own, the run's script being process 1 there), all sharing one wine prefix cache: one
# that shares this machine's files, and one whose runs folder is its own (its lock files cannot
# be seen from here). While their programs run, a run starts on the machine and another one in a
# third container: both must leave those programs and their wine prefixes alone, and both
# waiting runs must pass. (Their own prefix cache: a run that judged wrongly would remove live
# prefixes of the machine's cache. Its template is linked from the machine's, where there is one.)
CASE_runs-in-containers() {
  if ! unshare --pid --fork --mount-proc --net true 2>/dev/null; then
    fail "no PID, mount and network namespaces here (unshare; as root)"; return
  fi
  local a b e
  a=$(checkout a full) b=$(checkout b full) e=$(checkout empty empty)
  need_hello "$a" && need_hello "$b" || return 1
  local cache=$work/containers-wine runs=$work/containers-runs release=$work/containers.release
  local machine_cache=${TOLVANE_WINE_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/tolvane-wine-prefixes}
  rm -rf "$cache" "$runs" "$release"
  mkdir -p "$cache" "$runs"
  [ -f "$machine_cache/template/.tolvane-template" ] &&
    cp -al "$machine_cache/template" "$cache/template" 2>/dev/null
  local settings="TOLVANE_WINE_CACHE='$cache' TOLVANE_RUNS='$runs'"
  # The container's /tmp is its own: what the runs need of the machine's files is kept there,
  # wherever it lies (a checkout below /tmp too): the checkouts, their marks and this suite's
  # wine cache and runs folder (all in the work folder), and the user's cache folder.
  local contained="bash '$here/fixture/contained.sh' --keep '$work' --keep '$cache' --keep '$runs'"
  local user_cache=${XDG_CACHE_HOME:-${HOME:-/root}/.cache}
  [ -d "$user_cache" ] && contained+=" --keep '$user_cache'"
  # name | checkout | how it runs
  local runs_waiting=("shared|$a|$contained" "own-files|$b|$contained --hide '$runs'")
  local row name dir how pids=() names=() i
  for row in "${runs_waiting[@]}"; do
    IFS='|' read -r name dir how <<<"$row"
    rm -f "$work/containers-$name.mark"
    start_in_checkout "$dir" "$work/containers-$name.log" \
      "export $settings TOLVANE_FIXTURE_RUN=containers-$name-$$ TOLVANE_FIXTURE_MARK='$work/containers-$name.mark' TOLVANE_FIXTURE_WAIT='$release'; exec $how scripts/test-all.sh wine64" 300
    pids+=("$started") names+=("$name")
  done
  local ready=1
  for i in "${!names[@]}"; do
    local t0=$SECONDS
    while [ ! -s "$work/containers-${names[$i]}.mark" ] && kill -0 "${pids[$i]}" 2>/dev/null &&
      [ $((SECONDS - t0)) -lt 120 ]; do sleep 0.2; done
    [ -s "$work/containers-${names[$i]}.mark" ] ||
      { fail "${why:+$why; }the program of the run in the container '${names[$i]}' never ran: $(grep -v '^\[' "$work/containers-${names[$i]}.log" | head -n2 | tr '\n' ' ')(log $work/containers-${names[$i]}.log)"; ready=0; }
  done
  if [ "$ready" = 1 ]; then
    in_checkout "$e" "$work/containers-machine.log" "export $settings; scripts/test-all.sh bench" 120
    in_checkout "$e" "$work/containers-third.log" "export $settings; exec $contained scripts/test-all.sh bench" 120
    local prefix
    for name in "${names[@]}"; do
      [ -n "$(run_processes "TOLVANE_FIXTURE_RUN=containers-$name-$$")" ] ||
        fail "${why:+$why; }the programs of the run in the container '$name' were ended"
      prefix=$(sed -n 2p "$work/containers-$name.mark" | tr -d '\r')
      [ -n "$prefix" ] && [ -d "$prefix" ] ||
        fail "${why:+$why; }the wine prefix of the run in the container '$name' ($prefix) was removed"
    done
  fi
  touch "$release"
  local rc
  for i in "${!names[@]}"; do
    rc=0
    wait "${pids[$i]}" || rc=$?
    if [ "$ready" = 1 ] && { [ "$rc" != 0 ] || ! grep -qE '^wine64: [1-9][0-9]* passed, 0 failed$' "$work/containers-${names[$i]}.log"; }; then
      fail "${why:+$why; }the run in the container '${names[$i]}' failed (exit $rc; log $work/containers-${names[$i]}.log)"
    fi
  done
  [ -z "$why" ]
}

# A build that fails (here the 32-bit one) after one that passed: nothing of the earlier build
# may stay in dist/ as if this one had made it, and the main job, run alone, refuses what is there.
CASE_before_failed-build-leaves-no-deliverables() {
  printf 'full\n' >"$1/flavour.txt"
  in_checkout "$1" "$work/failed-build-first.log" "scripts/build-all.sh" 600 ||
    fail "the first build failed (log $work/failed-build-first.log)"
  printf 'x86-fails\n' >"$1/flavour.txt"
}
CASE_after_failed-build-leaves-no-deliverables() {
  local f rc=0
  for f in Tolvane.vst3 Tolvane.dll Tolvane.aaxplugin win32 demo; do
    [ ! -e "$1/dist/$f" ] || fail "${why:+$why; }dist/$f of the earlier build is still there"
  done
  in_checkout "$1" "$work/failed-build-main-job.log" "scripts/main-job.sh" 120 || rc=$?
  if [ "$rc" = 0 ]; then
    fail "${why:+$why; }main-job.sh alone ran on the dist/ that the failed build left (log $work/failed-build-main-job.log)"
  elif ! grep -q 'did not finish' "$work/failed-build-main-job.log"; then
    fail "${why:+$why; }main-job.sh failed without saying that dist/ is from a build that did not finish (log $work/failed-build-main-job.log)"
  fi
  [ -z "$why" ]
}

# A build that takes longer than 30 s (a step of 40 s) says how far it got, at most once every
# 30 s, and the result line comes as it would without it.
CASE_after_build-progress() {
  local log=$work/build-progress.log t last=0
  grep -q '^native: 2 passed, 0 failed$' "$log" || fail "no 'native: 2 passed, 0 failed' (log $log)"
  while read -r t; do
    t=$((10#${t%m*} * 60 + 10#${t#*m}))
    [ $((t - last)) -ge 30 ] || fail "${why:+$why; }a progress line after ${t} s, $((t - last)) s after the one before (log $log)"
    last=$t
  done < <(sed -nE 's/^  build\/native-asan: [0-9]+ of [0-9]+ build steps done \(([0-9]+m[0-9]+)s\)$/\1/p' "$log")
  # The same build without the slow step, a few seconds: no such line.
  printf 'full\n' >"$1/flavour.txt"
  in_checkout "$1" "$work/build-progress-fast.log" "scripts/test-all.sh native" 300 ||
    { fail "${why:+$why; }the build without the slow step failed (log $work/build-progress-fast.log)"; return; }
  ! grep -qE '^  build/.*(build steps done|building \()' "$work/build-progress-fast.log" ||
    fail "${why:+$why; }a build of a few seconds printed progress (log $work/build-progress-fast.log)"
  [ -z "$why" ]
}

# A checkout whose path has characters outside ASCII: the wine programs get paths they can open
# (their GoogleTest reports, the main job's files), and the wine suite and the real main job
# pass. Its dist/ is a copy of the demo checkout's (the main job runs on dist/ alone).
CASE_before_path-not-ascii() {
  need_demo || return 1
  rm -rf "$1/dist"
  cp -a "$demo/dist" "$1/dist"
}
CASE_after_path-not-ascii() {
  grep -q '^wine64: 2 passed, 0 failed$' "$work/path-not-ascii.log" ||
    fail "no 'wine64: 2 passed, 0 failed' (log $work/path-not-ascii.log)"
}

# ---------------------------------------------------------------------------------------------
passed=0 failed=0
only=("$@")
for row in "${table[@]}"; do
  IFS='|' read -r name place cmd expect pattern limit <<<"$row"
  if [ ${#only[@]} -gt 0 ]; then
    case " ${only[*]} " in *" $name "*) ;; *) continue ;; esac
  fi
  why=
  t0=$SECONDS
  if [ "$place" = - ]; then
    "CASE_$name"
  else
    dir=$(checkout "${place%%:*}" "${place#*:}")
    out=$work/$name.log
    declare -F "CASE_before_$name" >/dev/null && "CASE_before_$name" "$dir"
    rc=0
    in_checkout "$dir" "$out" "$cmd" "${limit:-600}" || rc=$?
    if [ "$expect" = pass ]; then
      if [ "$rc" != 0 ]; then
        fail "exit status $rc (log: $out): $(grep -m3 -iE 'fail|error|missing' "$out" | tr '\n' ' ')"
      elif [ -n "$pattern" ] && ! grep -qE -- "$pattern" "$out"; then
        fail "nothing matches '$pattern' (log: $out): $(tail -n3 "$out" | tr '\n' ' ')"
      fi
    elif [ "$rc" = 0 ]; then
      fail "exit status 0 (log: $out)"
    elif ! grep -qE -- "$pattern" "$out"; then
      fail "exit status $rc, but nothing matches '$pattern' (log: $out): $(tail -n3 "$out" | tr '\n' ' ')"
    fi
    [ -z "$why" ] && declare -F "CASE_after_$name" >/dev/null && "CASE_after_$name" "$dir"
  fi
  if [ -z "$why" ]; then
    passed=$((passed + 1))
    log "  ok      $name ($((SECONDS - t0)) s)"
  else
    failed=$((failed + 1))
    log "  FAILED  $name ($((SECONDS - t0)) s): $why"
  fi
done
log "scripts: $passed passed, $failed failed"
[ "$failed" = 0 ] && [ "$passed" -gt 0 ]
