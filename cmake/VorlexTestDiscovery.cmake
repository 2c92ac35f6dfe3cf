# Registers the tests of a GoogleTest program with CTest, run after the program is linked
# (cmake -P). The program lists its tests with --vorlex_list_tests as --gtest_list_tests
# does, each run of a file's tests after a line "@file <path>".
#
# Two registrations are written; the include file picks one when CTest starts:
# - CTEST_FILE (the default): one CTest test per suite of a source file, named
#   <prefix><stem of its file>.<suite>, running the suite's tests in one process. A test
#   process starts in about a second under the sanitizers (static initialisers of every
#   source of the program, the sanitizers' set-up, the leak check at exit), which was most
#   of the suite's CPU time when each test had a process of its own.
# - CTEST_CASES_FILE (VORLEX_CTEST_PER_CASE=1 in the environment of ctest): one CTest test
#   per test, named <prefix><stem>.<suite>.<test> in the pretty form that
#   gtest_discover_tests gives type- and value-parameterised tests, each in its own process.
# With NO_FILE_STEM the file's stem is left out of the names (a program of one source).
# A test named in TESTS_ALONE (<suite>.<test>, comma-separated) is registered on its own in
# the default registration too, named as per test, its suite's test holding the others:
# a test of minutes would otherwise make its suite the last to end, and its suite's time
# could reach the timeout.
#
# Input: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_PREFIX, TEST_PROPERTIES, TEST_LIST,
# CTEST_FILE, CTEST_CASES_FILE, TEST_DISCOVERY_TIMEOUT, NO_FILE_STEM, TESTS_ALONE.
cmake_minimum_required(VERSION 3.25)

# Exit code of a run whose every test skipped (testsupport/testmain.cpp).
set(skip_code 77)

# The two include files, each written in pieces of about 50 KB.
set(script_suites "")
set(script_cases "")
set(mode_suites WRITE)
set(mode_cases WRITE)

# One command of an include file, its arguments quoted as gtest_discover_tests quotes them.
function(add_command which command test_name)
  set(args "")
  foreach(arg ${ARGN})
    if(arg MATCHES "[^-./:a-zA-Z0-9_]")
      string(APPEND args " [==[${arg}]==]")
    else()
      string(APPEND args " ${arg}")
    endif()
  endforeach()
  set(script "${script_${which}}${command}(${test_name} ${args})\n")
  string(LENGTH "${script}" script_len)
  if(script_len GREATER 50000)
    if(which STREQUAL "suites")
      file(${mode_suites} "${CTEST_FILE}" "${script}")
    else()
      file(${mode_cases} "${CTEST_CASES_FILE}" "${script}")
    endif()
    set(mode_${which} APPEND PARENT_SCOPE)
    set(script "")
  endif()
  set(script_${which} "${script}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS "${TEST_EXECUTABLE}")
  message(FATAL_ERROR "Specified test executable does not exist.\n  Path: '${TEST_EXECUTABLE}'")
endif()
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --vorlex_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(REPLACE "\n" "\n    " output "${output}")
  message(FATAL_ERROR "Error running test executable.\n  Path: '${TEST_EXECUTABLE}'\n"
    "  Result: ${result}\n  Output:\n    ${output}\n")
endif()

# Bracket quotes that no test name closes, and brackets kept out of the list handling.
set(open_guard "[=[")
set(close_guard "]=]")
set(counter 1)
while(output MATCHES "${close_guard}")
  math(EXPR counter "${counter} + 1")
  string(REPEAT "=" ${counter} equals)
  set(open_guard "[${equals}[")
  set(close_guard "]${equals}]")
endwhile()
set(osb "")
set(csb "")
if(output MATCHES "\\[")
  set(osb "__osb")
  while(output MATCHES "${osb}")
    string(APPEND osb "_")
  endwhile()
  string(REPLACE "[" "${osb}" output "${output}")
endif()
if(output MATCHES "\\]")
  set(csb "__csb")
  while(output MATCHES "${csb}")
    string(APPEND csb "_")
  endwhile()
  string(REPLACE "]" "${csb}" output "${output}")
endif()
# Puts back the brackets that the listing's text stood in for in the variable named.
macro(restore_brackets var)
  if(osb)
    string(REPLACE "${osb}" "[" ${var} "${${var}}")
  endif()
  if(csb)
    string(REPLACE "${csb}" "]" ${var} "${${var}}")
  endif()
endmacro()
string(REPLACE [[;]] [[\;]] output "${output}")
string(REPLACE "\n" ";" output "${output}")

set(tests "")
set(suite_tests "")
# Tests registered each on its own even per suite: suite.test, comma-separated.
string(REPLACE "," ";" tests_alone "${TESTS_ALONE}")
set(file_prefix "")
set(listing OFF)
set(group_count 0)
foreach(line ${output})
  if(line STREQUAL "@begin")
    set(listing ON)
  elseif(NOT listing)
    # whatever the program printed before its list
  elseif(line MATCHES "^@file (.*)$")
    set(source "${CMAKE_MATCH_1}")
    restore_brackets(source)
    get_filename_component(stem "${source}" NAME_WE)
    if(NO_FILE_STEM)
      set(file_prefix "${TEST_PREFIX}")
    else()
      set(file_prefix "${TEST_PREFIX}${stem}.")
    endif()
  elseif(NOT line MATCHES "^  ")
    # A suite, with its type parameter when it has one.
    string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
    if(line MATCHES "#")
      string(REGEX REPLACE "/.*" "" pretty_suite "${line}")
      string(REGEX REPLACE ".*/[0-9]+[ .#]+TypeParam = (.*)" "\\1" type_parameter "${line}")
      set(test_name_template "@file_prefix@@pretty_suite@.@pretty_test@<@type_parameter@>")
    else()
      set(pretty_suite "${suite}")
      set(test_name_template "@file_prefix@@pretty_suite@.@pretty_test@")
    endif()
    string(REGEX REPLACE "^DISABLED_" "" pretty_suite "${pretty_suite}")
    # The tests of a suite that follow, up to the next suite or file, make a group; a suite
    # whose tests are in two files of one name (or of a program without file stems) makes
    # one group of them all, as CTest's names must be distinct.
    if(line MATCHES "#")
      set(group_name "${file_prefix}${pretty_suite}<${type_parameter}>")
    else()
      set(group_name "${file_prefix}${pretty_suite}")
    endif()
    if(DEFINED "group_named_${group_name}")
      set(group "${group_named_${group_name}}")
    else()
      math(EXPR group_count "${group_count} + 1")
      set(group ${group_count})
      set("group_named_${group_name}" ${group})
      set(group_${group}_name "${group_name}")
      set(group_${group}_suite "${suite}")
      set(group_${group}_tests "")
      set(group_${group}_disabled OFF)
      set(group_${group}_split OFF)
      if(suite MATCHES "^DISABLED_")
        set(group_${group}_disabled ON)
      endif()
      if(DEFINED "suite_groups_${suite}")
        math(EXPR "suite_groups_${suite}" "${suite_groups_${suite}} + 1")
      else()
        set("suite_groups_${suite}" 1)
      endif()
    endif()
  else()
    string(STRIP "${line}" test)
    if(test MATCHES "#")
      string(REGEX REPLACE "/[0-9]+[ #]+GetParam\\(\\) = " "/" pretty_test "${test}")
    else()
      string(REGEX REPLACE " +#.*" "" pretty_test "${test}")
    endif()
    string(REGEX REPLACE "^DISABLED_" "" pretty_test "${pretty_test}")
    string(REGEX REPLACE " +#.*" "" test "${test}")

    string(CONFIGURE "${test_name_template}" testname)
    restore_brackets(testname)
    set(guarded_testname "${open_guard}${testname}${close_guard}")

    add_command(cases add_test "${guarded_testname}" "${TEST_EXECUTABLE}"
      "--gtest_filter=${suite}.${test}" "--gtest_also_run_disabled_tests" "--vorlex_skip_code=${skip_code}")
    if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
      add_command(cases set_tests_properties "${guarded_testname}" PROPERTIES DISABLED TRUE)
    endif()
    add_command(cases set_tests_properties "${guarded_testname}" PROPERTIES
      WORKING_DIRECTORY "${TEST_WORKING_DIR}"
      SKIP_RETURN_CODE ${skip_code}
      ${TEST_PROPERTIES})
    set(plain_name "${suite}.${test}")
    restore_brackets(plain_name)
    if(test MATCHES "^DISABLED_")
    elseif(plain_name IN_LIST tests_alone)
      # A test that takes long enough to set the pace of ctest -j on its own.
      add_command(suites add_test "${guarded_testname}" "${TEST_EXECUTABLE}"
        "--gtest_filter=${plain_name}" "--vorlex_skip_code=${skip_code}")
      add_command(suites set_tests_properties "${guarded_testname}" PROPERTIES
        WORKING_DIRECTORY "${TEST_WORKING_DIR}"
        SKIP_RETURN_CODE ${skip_code}
        COST 1000
        ${TEST_PROPERTIES})
      if(NOT testname MATCHES [=[(\[|\])]=])
        string(REPLACE [[;]] [[\\;]] alone_name "${testname}")
        list(APPEND suite_tests "${alone_name}")
      endif()
      set(group_${group}_split ON)
    else()
      list(APPEND group_${group}_tests "${test}")
    endif()

    # names with unbalanced brackets would break the list
    if(NOT testname MATCHES [=[(\[|\])]=])
      string(REPLACE [[;]] [[\\;]] testname "${testname}")
      list(APPEND tests "${testname}")
    endif()
  endif()
endforeach()
if(NOT listing)
  message(FATAL_ERROR "${TEST_EXECUTABLE} did not list its tests")
endif()

add_command(cases set "" ${TEST_LIST} "${tests}")
file(${mode_cases} "${CTEST_CASES_FILE}" "${script_cases}")

# One test per group, running the whole suite by a wildcard when the group holds all of it
# (a suite seldom spans files), else by the names of its tests.
foreach(group RANGE 1 ${group_count})
  if(group_count EQUAL 0)
    break()
  endif()
  set(suite "${group_${group}_suite}")
  set(testname "${group_${group}_name}")
  # A group of disabled tests only: an empty filter would run every test of the program.
  if(NOT group_${group}_tests AND NOT group_${group}_disabled)
    continue()
  endif()
  restore_brackets(testname)
  if("${suite_groups_${suite}}" EQUAL 1 AND NOT group_${group}_split)
    set(filter "${suite}.*")
  else()
    list(TRANSFORM group_${group}_tests PREPEND "${suite}.")
    list(JOIN group_${group}_tests ":" filter)
  endif()
  restore_brackets(filter)
  set(guarded_testname "${open_guard}${testname}${close_guard}")
  add_command(suites add_test "${guarded_testname}" "${TEST_EXECUTABLE}"
    "--gtest_filter=${filter}" "--vorlex_skip_code=${skip_code}")
  if(group_${group}_disabled)
    add_command(suites set_tests_properties "${guarded_testname}" PROPERTIES DISABLED TRUE)
  endif()
  # Until CTest has timed a run, a suite's tests stand for its cost: the larger suites
  # start first and ctest -j ends with short ones.
  list(LENGTH group_${group}_tests cost)
  add_command(suites set_tests_properties "${guarded_testname}" PROPERTIES
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    SKIP_RETURN_CODE ${skip_code}
    COST ${cost}
    ${TEST_PROPERTIES})
  if(NOT testname MATCHES [=[(\[|\])]=])
    string(REPLACE [[;]] [[\\;]] testname "${testname}")
    list(APPEND suite_tests "${testname}")
  endif()
endforeach()
add_command(suites set "" ${TEST_LIST} "${suite_tests}")
file(${mode_suites} "${CTEST_FILE}" "${script_suites}")
