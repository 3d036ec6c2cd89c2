#!/usr/bin/env python3
"""Counts a CTest JUnit report (ctest --output-junit): passed, failed and skipped tests.

A CTest test that runs a GoogleTest suite counts as the tests it ran: the number GoogleTest announces
("Running 12 tests from 1 test suite") when it passed, its "[       OK ]" and "[  FAILED  ]" tests when it
did not.

CTest's own "tests passed" line counts a skipped test as passed. A test counts as skipped only when it
did not run and its output says why with a "NOT RUN ON THIS MACHINE: <test>: <reason>" line (printed by the
test main, or by a test script); any other test that did not run (a missing program, a disabled test)
is a failure. Prints "<passed> <failed> <skipped>" on the first line, then one "<test>: <reason>" line per
skipped test.
"""
import re
import sys
import xml.etree.ElementTree as ET

MARKER = "NOT RUN ON THIS MACHINE: "
RUNNING = re.compile(r"Running (\d+) tests? from")
OK = re.compile(r"^\[       OK \] (\S+) \(", re.M)
FAILED = re.compile(r"^\[  FAILED  \] (\S+) \(", re.M)


def tests_announced(out):
    m = RUNNING.search(out)
    return int(m.group(1)) if m else 1


def count(path):
    passed = failed = 0
    skipped = []
    for case in ET.parse(path).getroot().iter("testcase"):
        name = case.get("name", "?")
        status = case.get("status", "")
        out = case.findtext("system-out") or ""
        reasons = [line.split(MARKER, 1)[1] for line in out.splitlines() if MARKER in line]
        if status == "run" and case.find("failure") is None:
            passed += tests_announced(out)
        elif status == "notrun" and reasons:
            if all(r.startswith(name + ".") for r in reasons):
                # A suite: one line per test that did not run, already starting with its name.
                passed += max(tests_announced(out) - len(reasons), 0)
                skipped.extend(reasons)
            else:
                # A GoogleTest line already starts with the test's name.
                own = [r[len(name) + 2:] if r.startswith(name + ": ") else r for r in reasons]
                skipped.append(f"{name}: " + "; ".join(own))
        else:
            passed += len(set(OK.findall(out)))
            failed += max(len(set(FAILED.findall(out))), 1)
    return passed, failed, skipped


def main():
    passed, failed, skipped = count(sys.argv[1])
    print(passed, failed, len(skipped))
    for s in skipped:
        print(s)


if __name__ == "__main__":
    main()
