#!/usr/bin/env python3
"""Counts GoogleTest test cases in a ctest JUnit report and prints one result line.

    gtest-summary.py SUITE ctest-junit.xml [--ctest-rc N]

Every test case that ran and printed "[       OK ]" counts as passed. A case that started
("[ RUN      ]") and did not pass or skip counts as failed: that covers assertion failures,
crashes, sanitizer aborts and time-outs in the middle of a case. A ctest test that failed
without a failing case (a crash before the first case, a leak report at exit, a program that
was not built) counts as one failed case; a ctest test that is not a GoogleTest program counts
as one case. Details of every failure go to standard error; the last line on standard output
is "SUITE: N passed, M failed".
"""
import argparse
import re
import sys
import xml.etree.ElementTree as ET

RUN = re.compile(r"^\[ RUN      \] (\S+)", re.M)
OK = re.compile(r"^\[       OK \] (\S+)", re.M)
SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(", re.M)
FAILED = re.compile(r"^\[  FAILED  \] (\S+) \(", re.M)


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
    for case in root.iter("testcase"):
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
        if not runs:
            if ctest_failed:
                failed += 1
                msg = failure.get("message", "") if failure is not None else ""
                problems.append(f"{name}: failed {msg}".rstrip())
                problems.append(tail(out))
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
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
