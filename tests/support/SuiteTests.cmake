# Run after a test program is linked (see tests/CMakeLists.txt): lists the
# program's tests and writes CTEST_FILE with ctest tests that each run one
# gtest test suite in one process: `Suite` runs `--gtest_filter=Suite.*`; a
# suite of more than TESTS_PER_PROCESS tests is cut into parts of about the
# same size, `Suite/1`, `Suite/2`..., each running its tests by name, so that
# the longest suites do not hold up a parallel run.
#
# Under the sanitizers starting a test program costs far more than most tests
# (loading and shadowing a large program, the devserver's first set-up), so a
# process per suite instead of per test keeps the run short. The fixtures set
# everything up again before each test, as they do when a program runs whole.
# A failing part's output names the failing tests.
#
# In: TEST_EXECUTABLE, TEST_WORKING_DIR, CTEST_FILE, TESTS_PER_PROCESS and
# TEST_TIMEOUT (seconds for one test; a part gets an eighth of it more for
# each further test).

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# Suite lines end in "." (a type or parameter may follow after "#"); test lines
# are indented. Disabled tests are left out; a suite of disabled tests only is
# reported as disabled, as gtest_discover_tests does.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_${suite})
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_|/DISABLED_")
      list(APPEND tests_${suite} "${test}")
    endif()
  endif()
endforeach()
if(NOT suites)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no tests:\n${listing}")
endif()

set(script "")
# One ctest test `name` running `filter` with `count` tests.
macro(add_part name filter count)
  math(EXPR timeout "${TEST_TIMEOUT} + ${TEST_TIMEOUT} * (${count} - 1) / 8")
  if(timeout LESS TEST_TIMEOUT)
    set(timeout ${TEST_TIMEOUT})
  endif()
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " TIMEOUT ${timeout} COST ${count}")
  if(${count} EQUAL 0)
    string(APPEND script " DISABLED TRUE")
  endif()
  string(APPEND script ")\n")
endmacro()

foreach(suite IN LISTS suites)
  list(LENGTH tests_${suite} count)
  if(count LESS_EQUAL TESTS_PER_PROCESS)
    add_part("${suite}" "${suite}.*" ${count})
    continue()
  endif()
  math(EXPR parts "(${count} + ${TESTS_PER_PROCESS} - 1) / ${TESTS_PER_PROCESS}")
  math(EXPR size "(${count} + ${parts} - 1) / ${parts}")
  set(part 0)
  set(filter "")
  set(in_part 0)
  foreach(test IN LISTS tests_${suite})
    if(filter)
      string(APPEND filter ":")
    endif()
    string(APPEND filter "${suite}.${test}")
    math(EXPR in_part "${in_part} + 1")
    if(in_part EQUAL size)
      math(EXPR part "${part} + 1")
      add_part("${suite}/${part}" "${filter}" ${in_part})
      set(filter "")
      set(in_part 0)
    endif()
  endforeach()
  if(in_part GREATER 0)
    math(EXPR part "${part} + 1")
    add_part("${suite}/${part}" "${filter}" ${in_part})
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
