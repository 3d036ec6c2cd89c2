# Test programs link korvel_test_main (korvel-core/tests/support/test_main.cpp): a GoogleTest skip fails
# there unless the test cannot run on this machine, and then the program prints a line starting with
# this text. It is CTest's only skip pattern, so neither a skip nor a failure is hidden as "not run".
set(KORVEL_NOT_RUN_PATTERN "NOT RUN ON THIS MACHINE: ")

# gtest_discover_tests with the skip pattern above in place of GoogleTest's "[  SKIPPED ]", and time for
# listing the tests in a sanitizer build on a loaded machine.
function(korvel_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${ARGN}
                       SKIP_REGULAR_EXPRESSION "${KORVEL_NOT_RUN_PATTERN}")
endfunction()
