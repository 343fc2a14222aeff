#!/usr/bin/env python3
"""Counts the GoogleTest cases of a ctest run and prints one result line.

    gtest-summary.py SUITE ctest-junit.xml --tests TESTS.json --reports DIR [--ctest-rc N]
                     [--user-filter FILTER]

TESTS.json is what "ctest --show-only=json-v1" printed for the same folder; DIR is the folder
that GTEST_OUTPUT=xml:DIR/ named for the run, where each GoogleTest program wrote its report when
it came to its end: DIR/tests/<test>.xml for a test that carries TOLVANE_GTEST_REPORT=<test> in its
environment (tolvane_add_test gives every test its own; the runners scripts/run-test.sh and
scripts/wine-run.sh name the file), else DIR/<program>.xml. Tests without their own report that
run one program share that file and cannot be told apart: each of them fails. The counts come
from those reports, never from the programs' console text, so GoogleTest's settings
(GTEST_BRIEF, GTEST_COLOR...) change nothing:

  - a case that passed counts as passed; a case that failed, or that started and never ended (a
    crash, a sanitizer abort, a time-out: the program then writes no report, and its console
    names the case that was running), counts as failed;
  - a case that was skipped counts as skipped, is named, and fails the suite;
  - a GoogleTest program that wrote no report (it ended before GoogleTest's end, whatever its
    exit status) counts as one failed case, named with how it ended (its exit status, its
    signal, or ctest's time limit that stopped it); one whose cases all passed but that failed
    itself (a leak report at exit) counts as one failed case;
  - a GoogleTest program that ran no case counts as one failed case (it registers none: its
    sources were lost, its cases dropped at link time), unless the user's GTEST_FILTER
    (--user-filter) picked none of its cases: the program then lists its cases
    (--gtest_list_tests, without the filter), and only one that has some adds nothing;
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
import subprocess
import sys
import xml.etree.ElementTree as ET

RUN = re.compile(r"^\[ RUN      \] (\S+)", re.M)
DONE = re.compile(r"^\[ +(?:OK|FAILED|SKIPPED) +\] (\S+) \(", re.M)
NOT_GOOGLETEST = "not-googletest"
# The runners of the test programs (scripts/wine-run.sh, scripts/run-test.sh): the program is
# the first file of the command that is not a script.
RUNNER_SUFFIX = ".sh"


class Test:
    def __init__(self, program, labels, command, report, timeout, environment):
        self.program = program
        self.labels = labels
        self.command = command
        self.report = report  # its own report's name (TOLVANE_GTEST_REPORT), or None
        self.timeout = timeout
        self.environment = environment


def load_tests(path):
    """name -> Test from ctest's JSON listing."""
    tests = {}
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    for t in data.get("tests", []):
        labels, report, timeout, environment = [], None, None, []
        for p in t.get("properties", []):
            v = p.get("value")
            values = v if isinstance(v, list) else [v]
            if p.get("name") == "LABELS":
                labels = values
            elif p.get("name") == "TIMEOUT":
                timeout = v
            elif p.get("name") == "ENVIRONMENT":
                environment = [str(e) for e in values]
            elif p.get("name") == "ENVIRONMENT_MODIFICATION":
                for e in values:
                    m = re.match(r"^TOLVANE_GTEST_REPORT=set:(.+)$", str(e))
                    if m:
                        report = m.group(1)
        program = None
        for arg in t.get("command", []) or []:
            if arg.endswith(RUNNER_SUFFIX):
                continue
            if os.path.isfile(arg):
                program = arg
                break
        tests[t.get("name")] = Test(program, labels, t.get("command") or [], report, timeout,
                                    environment)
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


def how_it_ended(case, test=None):
    """What ctest says of how a failing test ended (exit status, signal, time-out)."""
    failure = case.find("failure")
    msg = failure.get("message", "") if failure is not None else ""
    out = "".join(e.text or "" for e in case.iter("system-out"))
    lines = [l.strip() for l in out.splitlines() if l.strip()]
    # The program's runner (scripts/wine-run.sh, scripts/run-test.sh) says how it ended.
    said = [l for l in lines if l.startswith(("wine-run: ", "run-test: "))]
    parts = [p for p in [msg] + said[-2:] if p]
    if not said and test is not None and test.timeout:
        # ctest ends a test at its time limit (TIMEOUT) with the runner: nobody is left to say
        # so, and ctest's report gives no reason, only the time it ran.
        try:
            ran = float(case.get("time", "0"))
        except ValueError:
            ran = 0.0
        if ran >= float(test.timeout) - 0.05:
            parts.append(f"stopped by ctest at its time limit of {float(test.timeout):g} s")
    return "; ".join(parts) if parts else "no word from ctest on how it ended"


def list_cases(test):
    """The cases a GoogleTest program registers, without any filter (its --gtest_list_tests),
    run as ctest runs it; None if it could not be listed."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("GTEST_FILTER", "GTEST_OUTPUT", "TESTBRIDGE_TEST_ONLY")}
    for e in test.environment:
        k, _, v = e.partition("=")
        env[k] = v
    try:
        r = subprocess.run(test.command + ["--gtest_list_tests"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    except (OSError, subprocess.SubprocessError):
        return None
    if r.returncode != 0:
        return None
    cases, suite = [], None
    for line in r.stdout.decode("utf-8", "replace").splitlines():
        if re.match(r"^[A-Za-z_][\w/]*\.(\s|$)", line):
            suite = line.split()[0]
        elif suite and re.match(r"^  [A-Za-z_]", line):
            name = line.split()[0]
            if not suite.startswith("DISABLED_") and not name.startswith("DISABLED_"):
                cases.append(suite + name)
    return cases


def summarise(junit, tests, reports, ctest_rc, user_filter=None):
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
    # The report each test reads: its own, or its program's, which other tests of the same
    # program without their own report write as well.
    report_of, readers = {}, {}
    for case in cases:
        name = case.get("name", "?")
        t = tests.get(name)
        if t is None or NOT_GOOGLETEST in t.labels:
            continue
        if t.report:
            path = os.path.join(reports, "tests", t.report + ".xml")
        elif t.program:
            path = os.path.join(reports, report_name(t.program))
        else:
            continue
        report_of[name] = path
        readers.setdefault(path, []).append(name)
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
        test = tests.get(name) or Test(None, [], [], None, None, [])
        if NOT_GOOGLETEST in test.labels:
            if ctest_failed:
                failed += 1
                problems.append(f"{name}: failed ({how_it_ended(case, test)})")
                problems.append(tail(out))
            else:
                passed += 1
            continue
        path = report_of.get(name)
        shared = [n for n in readers.get(path, []) if n != name]
        if shared:
            # One program registered as several tests, none with a report of its own: which
            # report is whose cannot be told (GoogleTest names a second one <program>_1.xml).
            failed += 1
            problems.append(f"{name}: runs the program of {', '.join(shared)} without a report of its "
                            f"own, so its cases cannot be counted (tolvane_add_test gives each test "
                            f"its own report: TOLVANE_GTEST_REPORT)")
            continue
        report = read_report(path) if path else None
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
                            f"({how_it_ended(case, test) if ctest_failed else 'ended from outside?'})")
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
            problems.append(f"{name}: every case passed, but the program failed ({how_it_ended(case, test)})")
            problems.append(tail(out))
        elif not p and not s:
            # A program that ran nothing checked nothing. Only the user's filter may make it so,
            # and only where the program has cases that the filter left out.
            if user_filter:
                listed = list_cases(test)
                if listed is None:
                    failed += 1
                    problems.append(f"{name}: ran no test case, and its cases could not be listed "
                                    f"(--gtest_list_tests) to tell whether GTEST_FILTER={user_filter} "
                                    f"left them all out")
                elif not listed:
                    failed += 1
                    problems.append(f"{name}: registers no test case (its sources lost, its cases "
                                    f"dropped at link time?)")
                else:
                    problems.append(f"{name}: ran no test case: GTEST_FILTER={user_filter} matches "
                                    f"none of its {len(listed)} cases")
            else:
                failed += 1
                problems.append(f"{name}: registers no test case, ran none (its sources lost, its "
                                f"cases dropped at link time?)")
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
    ap.add_argument("--user-filter", default=None,
                    help="the user's GTEST_FILTER, which may leave out every case of a program")
    a = ap.parse_args()
    tests = load_tests(a.tests)
    passed, failed, skipped, problems = summarise(a.junit, tests, a.reports, a.ctest_rc,
                                                  a.user_filter or None)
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
