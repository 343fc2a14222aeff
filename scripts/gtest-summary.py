#!/usr/bin/env python3
"""Counts GoogleTest test cases in a ctest JUnit report and prints one result line.

    gtest-summary.py SUITE ctest-junit.xml [--ctest-rc N]

Every test case that ran and printed "[       OK ]" counts as passed. A case that started
("[ RUN      ]") and did not pass or skip counts as failed: that covers assertion failures,
crashes, sanitizer aborts and time-outs in the middle of a case. A ctest test that failed
without a failing case (a crash before the first case, a leak report at exit, a program that
was not built) counts as one failed case; a ctest test that is not a GoogleTest program counts
as one case. A GoogleTest program that passed without running a case (a GTEST_FILTER that
matches none of its cases) adds nothing; one that ended with status 0 before GoogleTest's
closing lines (ended from outside: a wine program whose wineserver is killed ends so) counts as
one failed case. Details of every failure go to standard error; the
last line on standard output is "SUITE: N passed, M failed". The exit status is 1 when a case
failed, or when no case passed: a suite that checked nothing has not passed.
"""
import argparse
import re
import sys
import xml.etree.ElementTree as ET

RUN = re.compile(r"^\[ RUN      \] (\S+)", re.M)
OK = re.compile(r"^\[       OK \] (\S+)", re.M)
SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(", re.M)
FAILED = re.compile(r"^\[  FAILED  \] (\S+) \(", re.M)
# GoogleTest's first line: "[==========] Running 0 tests from 0 test suites.", and the one that
# follows the last case: "[==========] 0 tests from 0 test suites ran. (0 ms total)".
GTEST_START = re.compile(r"^\[==========\] Running (\d+) tests? from", re.M)
GTEST_END = re.compile(r"^\[==========\] \d+ tests? from \d+ test suites? ran\.", re.M)
# ctest's note where it cut a long output short.
TRUNCATED = re.compile(r"test output was removed")


def summarise(path, suite, ctest_rc):
    passed = failed = skipped = 0
    problems = []
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError) as e:
        if ctest_rc not in (None, 0):
            problems.append(f"no ctest report ({e}); ctest exited with {ctest_rc}")
            return 0, 1, 0, problems
        return 0, 0, 0, []
    cases = list(root.iter("testcase"))
    if not cases:
        problems.append("ctest found no test to run")
    for case in cases:
        name = case.get("name", "?")
        status = case.get("status", "")
        out = "".join(e.text or "" for e in case.iter("system-out"))
        failure = case.find("failure")
        ctest_failed = status == "fail" or failure is not None
        if status in ("notrun", "disabled") and failure is None:
            if status == "notrun":
                failed += 1
                problems.append(f"{name}: not run (not built?)")
            continue
        runs = RUN.findall(out)
        oks = set(OK.findall(out))
        skips = set(SKIPPED.findall(out))
        start = GTEST_START.search(out)
        if start and not ctest_failed and not GTEST_END.search(out) and not TRUNCATED.search(out):
            failed += 1
            problems.append(f"{name}: ended with status 0 before GoogleTest's last lines (stopped from outside?)")
            problems.append(tail(out))
            passed += sum(1 for r in runs if r in oks)
            continue
        if not runs:
            if ctest_failed:
                failed += 1
                msg = failure.get("message", "") if failure is not None else ""
                problems.append(f"{name}: failed {msg}".rstrip())
                problems.append(tail(out))
            elif start:
                problems.append(f"{name}: ran no test case")
            else:
                passed += 1
            continue
        case_failed = [r for r in runs if r not in oks and r not in skips]
        passed += sum(1 for r in runs if r in oks)
        skipped += sum(1 for r in runs if r in skips and r not in oks)
        failed += len(case_failed)
        for r in case_failed:
            problems.append(f"{name}: {r} failed")
        if case_failed:
            problems.append(tail(out, 40))
        elif ctest_failed:
            failed += 1
            msg = failure.get("message", "") if failure is not None else ""
            problems.append(f"{name}: every case passed, but the program failed {msg}".rstrip())
            problems.append(tail(out))
    return passed, failed, skipped, problems


def tail(text, n=25):
    lines = [l for l in text.splitlines() if l.strip()]
    return "\n".join("      " + l for l in lines[-n:])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("suite")
    ap.add_argument("junit")
    ap.add_argument("--ctest-rc", type=int, default=None)
    a = ap.parse_args()
    passed, failed, skipped, problems = summarise(a.junit, a.suite, a.ctest_rc)
    for p in problems:
        if p:
            print(f"  {a.suite}: {p}" if not p.startswith("      ") else p, file=sys.stderr)
    line = f"{a.suite}: {passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
