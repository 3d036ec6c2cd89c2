# Test programs link korvel_test_main (korvel-core/tests/support/test_main.cpp): a GoogleTest skip fails
# there unless the test cannot run on this machine, and then the program prints a line starting with
# this text. It is CTest's only skip pattern, so neither a skip nor a failure is hidden as "not run".
set(KORVEL_NOT_RUN_PATTERN "NOT RUN ON THIS MACHINE: ")
set(KORVEL_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake")

# One CTest test per GoogleTest suite of `target`, named "<program>:<suite>" with the program's name
# without "korvel_" and "_tests" (its tests run in one process; a process per test costs more to start
# than most tests take), listed when CTest runs so that the list follows the program. The properties after the target apply to every suite; a
# TIMEOUT is the longest one test may take, and a suite gets it once per test, up to ten minutes.
# With PER_TEST after the target, every test is a CTest test of its own, run through the target's
# CROSSCOMPILING_EMULATOR when it has one (for tests that need a fresh outside service each).
function(korvel_discover_tests target)
  set(props ${ARGN})
  if(props AND "${ARGV1}" STREQUAL "PER_TEST")
    list(REMOVE_AT props 0)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props}
                         SKIP_REGULAR_EXPRESSION "${KORVEL_NOT_RUN_PATTERN}")
    return()
  endif()
  set(timeout "")
  list(FIND props TIMEOUT at)
  if(at GREATER -1)
    math(EXPR value_at "${at} + 1")
    list(GET props ${value_at} timeout)
    list(REMOVE_AT props ${value_at} ${at})
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  string(REGEX REPLACE "^korvel_|_tests$" "" short "${target}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"include(\"${KORVEL_SUITES_SCRIPT}\")
korvel_add_suites(\"$<TARGET_FILE:${target}>\" \"${short}\" \"${list_file}\" \"${CMAKE_CURRENT_BINARY_DIR}\"
                  \"${timeout}\" \"${KORVEL_NOT_RUN_PATTERN}\" \"${props}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
