#!/bin/sh
# Runs test_main_check's tests one by one: a skip fails unless it says the test cannot run on this machine,
# and only then does the program print the line CTest takes for "not run".
#   test_main_check.sh <korvel_test_main_check binary>
bin="$1"
status=0
check() {  # filter, expected exit status, text the output must hold ("" for none), text it must not hold
    out=$("$bin" --gtest_filter="$1" 2>&1)
    rc=$?
    if [ "$rc" != "$2" ]; then
        echo "FAIL: $1 exited with $rc, expected $2"; echo "$out"; status=1; return
    fi
    if [ -n "$3" ] && ! printf '%s\n' "$out" | grep -qF -- "$3"; then
        echo "FAIL: $1 printed no \"$3\""; echo "$out"; status=1
    fi
    if [ -n "$4" ] && printf '%s\n' "$out" | grep -qF -- "$4"; then
        echo "FAIL: $1 printed \"$4\""; echo "$out"; status=1
    fi
}
check 'TestMainCheck.SkipWithoutReason' 1 'A skip is a failure' 'NOT RUN ON THIS MACHINE'
check 'TestMainCheck.SkipThatCannotRunHere' 0 \
    'NOT RUN ON THIS MACHINE: TestMainCheck.SkipThatCannotRunHere: no such kernel feature' ''
check 'TestMainCheck.SkipAfterAFailure' 1 'a failure first' 'NOT RUN ON THIS MACHINE'
check 'TestMainSuiteSetUp.*' 1 "the test suite's set-up failed" 'NOT RUN ON THIS MACHINE'
check 'TestMainCheck.*' 1 '' 'NOT RUN ON THIS MACHINE'
[ "$status" = 0 ] && echo "test main: all checks passed"
exit "$status"
