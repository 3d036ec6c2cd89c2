#!/usr/bin/env python3
"""Counts a CTest JUnit report (ctest --output-junit): passed, failed and skipped tests.

CTest's own "tests passed" line counts a skipped test as passed. A test counts as skipped only when it
did not run and its output says why with a "NOT RUN ON THIS MACHINE: <test>: <reason>" line (printed by the
test main, or by a test script); any other test that did not run (a missing program, a disabled test)
is a failure. Prints "<passed> <failed> <skipped>" on the first line, then one "<test>: <reason>" line per
skipped test.
"""
import sys
import xml.etree.ElementTree as ET

MARKER = "NOT RUN ON THIS MACHINE: "


def count(path):
    passed = failed = 0
    skipped = []
    for case in ET.parse(path).getroot().iter("testcase"):
        name = case.get("name", "?")
        status = case.get("status", "")
        out = case.findtext("system-out") or ""
        reasons = [line.split(MARKER, 1)[1] for line in out.splitlines() if MARKER in line]
        if status == "run" and case.find("failure") is None:
            passed += 1
        elif status == "notrun" and reasons:
            # A GoogleTest line already starts with the test's name.
            own = [r[len(name) + 2:] if r.startswith(name + ": ") else r for r in reasons]
            skipped.append(f"{name}: " + "; ".join(own))
        else:
            failed += 1
    return passed, failed, skipped


def main():
    passed, failed, skipped = count(sys.argv[1])
    print(passed, failed, len(skipped))
    for s in skipped:
        print(s)


if __name__ == "__main__":
    main()
