#!/usr/bin/env python3
"""Counts the GoogleTest cases of a ctest run and prints one result line.

    gtest-summary.py SUITE ctest-junit.xml --tests TESTS.json --reports DIR [--ctest-rc N]

TESTS.json is what "ctest --show-only=json-v1" printed for the same folder; DIR is the folder
that GTEST_OUTPUT=xml:DIR/ named for the run, where each GoogleTest program wrote its own report
(DIR/<program>.xml) when it came to its end. The counts come from those reports, never from the
programs' console text, so GoogleTest's settings (GTEST_BRIEF, GTEST_COLOR...) change nothing:

  - a case that passed counts as passed; a case that failed, or that started and never ended (a
    crash, a sanitizer abort, a time-out: the program then writes no report, and its console
    names the case that was running), counts as failed;
  - a case that was skipped counts as skipped, is named, and fails the suite;
  - a GoogleTest program that wrote no report (it ended before GoogleTest's end, whatever its
    exit status) counts as one failed case; one that ran no case (a GTEST_FILTER that matches
    none of its cases) adds nothing; one whose cases all passed but that failed itself (a leak
    report at exit) counts as one failed case;
  - a ctest test labelled "not-googletest" is one case, passed or failed by its exit status;
  - a test that ctest could not run (not built) counts as one failed case.

Every failure is named on standard error with how the program ended (its exit status or the
signal that ended it). The last line on standard output is "SUITE: N passed, M failed" (with
", K skipped" when cases were skipped). The exit status is 1 when a case failed or was skipped,
or when no case passed: a suite that checked nothing has not passed.
"""
import argparse
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

RUN = re.compile(r"^\[ RUN      \] (\S+)", re.M)
DONE = re.compile(r"^\[ +(?:OK|FAILED|SKIPPED) +\] (\S+) \(", re.M)
NOT_GOOGLETEST = "not-googletest"
# The runners of the test programs (scripts/wine-run.sh, scripts/run-test.sh): the program is
# the first file of the command that is not a script.
RUNNER_SUFFIX = ".sh"


def load_tests(path):
    """name -> (program path or None, labels) from ctest's JSON listing."""
    tests = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    for t in data.get("tests", []):
        labels = []
        for p in t.get("properties", []):
            if p.get("name") == "LABELS":
                v = p.get("value")
                labels = v if isinstance(v, list) else [v]
        program = None
        for arg in t.get("command", []) or []:
            if arg.endswith(RUNNER_SUFFIX):
                continue
            if os.path.isfile(arg):
                program = arg
                break
        tests[t.get("name")] = (program, labels)
    return tests


def report_name(program):
    """GoogleTest names its report after the program, without the .exe of Windows programs."""
    base = os.path.basename(program)
    if base.lower().endswith(".exe"):
        base = base[:-4]
    return base + ".xml"


def read_report(path):
    """(passed, failed, skipped) case names from a GoogleTest XML report, or None."""
    try:
        root = ET.parse(path).getroot()
    except (OSError, ET.ParseError):
        return None
    passed, failed, skipped = [], [], []
    for case in root.iter("testcase"):
        name = f"{case.get('classname', '?')}.{case.get('name', '?')}"
        if case.get("status", "run") != "run":
            continue  # a disabled case
        if case.find("failure") is not None or case.find("error") is not None:
            failed.append(name)
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped.append(name)
        else:
            passed.append(name)
    return passed, failed, skipped


def how_it_ended(case):
    """What ctest says of how a failing test ended (exit status, signal, time-out)."""
    failure = case.find("failure")
    msg = failure.get("message", "") if failure is not None else ""
    out = "".join(e.text or "" for e in case.iter("system-out"))
    lines = [l.strip() for l in out.splitlines() if l.strip()]
    # The program's runner (scripts/wine-run.sh, scripts/run-test.sh) says how it ended.
    said = [l for l in lines if l.startswith(("wine-run: ", "run-test: "))]
    parts = [p for p in [msg] + said[-2:] if p]
    return "; ".join(parts) if parts else "no word from ctest on how it ended"


def summarise(junit, tests, reports, ctest_rc):
    passed = failed = skipped = 0
    problems = []
    try:
        root = ET.parse(junit).getroot()
    except (OSError, ET.ParseError) as e:
        problems.append(f"no ctest report ({e}); ctest exited with {ctest_rc}")
        return 0, 1, 0, problems
    if tests is None:
        problems.append("no list of the tests from ctest (--show-only=json-v1)")
        return 0, 1, 0, problems
    cases = list(root.iter("testcase"))
    if not cases:
        problems.append("ctest found no test to run")
    for case in cases:
        name = case.get("name", "?")
        status = case.get("status", "")
        out = "".join(e.text or "" for e in case.iter("system-out"))
        ctest_failed = status == "fail" or case.find("failure") is not None
        if status == "disabled":
            continue
        if status == "notrun":
            failed += 1
            problems.append(f"{name}: not run (not built?)")
            continue
        program, labels = tests.get(name, (None, []))
        if NOT_GOOGLETEST in labels:
            if ctest_failed:
                failed += 1
                problems.append(f"{name}: failed ({how_it_ended(case)})")
                problems.append(tail(out))
            else:
                passed += 1
            continue
        report = read_report(os.path.join(reports, report_name(program))) if program else None
        if report is None:
            # No report: the program ended before GoogleTest did (a crash, an abort, a time-out,
            # an exit from outside or before GoogleTest started), whatever its exit status.
            failed += 1
            started = RUN.findall(out)
            ended = set(DONE.findall(out))
            cut = [r for r in started if r not in ended]
            where = f" in {cut[-1]}" if cut else ""
            state = "failed" if ctest_failed else "ended with status 0"
            problems.append(f"{name}: {state}{where} before GoogleTest's end, which wrote no report "
                            f"({how_it_ended(case) if ctest_failed else 'ended from outside?'})")
            problems.append(tail(out))
            continue
        p, f, s = report
        passed += len(p)
        failed += len(f)
        skipped += len(s)
        for c in f:
            problems.append(f"{name}: {c} failed")
        for c in s:
            problems.append(f"{name}: {c} was skipped")
        if f:
            problems.append(tail(out, 40))
        elif ctest_failed:
            failed += 1
            problems.append(f"{name}: every case passed, but the program failed ({how_it_ended(case)})")
            problems.append(tail(out))
        elif not p and not s:
            problems.append(f"{name}: ran no test case")
    return passed, failed, skipped, problems


def tail(text, n=25):
    lines = [l for l in text.splitlines() if l.strip()]
    return "\n".join("      " + l for l in lines[-n:])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("suite")
    ap.add_argument("junit")
    ap.add_argument("--tests", required=True)
    ap.add_argument("--reports", required=True)
    ap.add_argument("--ctest-rc", type=int, default=None)
    a = ap.parse_args()
    tests = load_tests(a.tests)
    passed, failed, skipped, problems = summarise(a.junit, tests, a.reports, a.ctest_rc)
    for p in problems:
        if p:
            print(f"  {a.suite}: {p}" if not p.startswith("      ") else p, file=sys.stderr)
    line = f"{a.suite}: {passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 1 if failed or skipped or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
