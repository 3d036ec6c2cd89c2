#!/usr/bin/env python3
"""Checks ctest_counts.py on a JUnit report holding every kind of test outcome CTest writes."""
import os
import subprocess
import sys
import tempfile

REPORT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="x" tests="7" failures="1" disabled="1" skipped="3">
  <testcase name="ok" classname="ok" time="0.1" status="run"><system-out>hi
</system-out></testcase>
  <testcase name="bad" classname="bad" time="0.1" status="fail"><failure message=""/><system-out>[  SKIPPED ] x
</system-out></testcase>
  <testcase name="A.Gone" classname="A.Gone" time="0.1" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>NOT RUN ON THIS MACHINE: A.Gone: no such kernel feature
</system-out></testcase>
  <testcase name="keyring.portal" classname="keyring.portal" time="0.1" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>NOT RUN ON THIS MACHINE: Portal.X: a real portal is installed
</system-out></testcase>
  <testcase name="missing" classname="missing" time="0" status="notrun">
    <skipped message="Unable to find executable"/><system-out>Unable to find executable: /x</system-out>
  </testcase>
  <testcase name="dis" classname="dis" time="0" status="disabled"><system-out>Disabled</system-out></testcase>
  <testcase name="ok2" classname="ok2" time="0.1" status="run"><system-out></system-out></testcase>
  <testcase name="Suite" classname="Suite" time="0.1" status="run"><system-out>[==========] Running 3 tests from 1 test suite.
</system-out></testcase>
  <testcase name="Half" classname="Half" time="0.1" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[==========] Running 2 tests from 1 test suite.
NOT RUN ON THIS MACHINE: Half.Gone: no such device
</system-out></testcase>
  <testcase name="Broken" classname="Broken" time="0.1" status="fail"><failure message=""/><system-out>[==========] Running 4 tests from 1 test suite.
[       OK ] Broken.A (0 ms)
[  FAILED  ] Broken.B (1 ms)
[       OK ] Broken.C (0 ms)
[  FAILED  ] Broken.B (1 ms)
</system-out></testcase>
</testsuite>
"""

EXPECTED = """8 4 3
A.Gone: no such kernel feature
keyring.portal: Portal.X: a real portal is installed
Half.Gone: no such device
"""

with tempfile.TemporaryDirectory() as d:
    path = os.path.join(d, "report.xml")
    with open(path, "w") as f:
        f.write(REPORT)
    here = os.path.dirname(os.path.abspath(__file__))
    got = subprocess.run([sys.executable, os.path.join(here, "ctest_counts.py"), path],
                         capture_output=True, text=True, check=True).stdout
if got != EXPECTED:
    print("expected:\n" + EXPECTED + "got:\n" + got)
    sys.exit(1)
print("ctest_counts: as expected")
