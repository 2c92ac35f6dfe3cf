# Registers the tests of a program that holds the tests of many source files, run after
# the program is linked (cmake -P). The program lists its tests with --vorlex_list_tests
# as --gtest_list_tests does, each run of a file's tests after a line "@file <path>"; a
# test is named <prefix><stem of its file>.<suite>.<test>, in the pretty form that
# gtest_discover_tests gives type- and value-parameterised tests, and runs as
# gtest_discover_tests runs it, so that a program per file and one per folder register
# the same tests.
#
# Input: TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_PREFIX, TEST_PROPERTIES, TEST_LIST,
# CTEST_FILE, TEST_DISCOVERY_TIMEOUT.
cmake_minimum_required(VERSION 3.25)

set(script "")
set(script_mode WRITE)

macro(flush_script)
  file(${script_mode} "${CTEST_FILE}" "${script}")
  set(script_mode APPEND PARENT_SCOPE)
  set(script "")
endmacro()

# One command of the include file, its arguments quoted as gtest_discover_tests quotes them.
function(add_command command test_name)
  set(args "")
  foreach(arg ${ARGN})
    if(arg MATCHES "[^-./:a-zA-Z0-9_]")
      string(APPEND args " [==[${arg}]==]")
    else()
      string(APPEND args " ${arg}")
    endif()
  endforeach()
  string(APPEND script "${command}(${test_name} ${args})\n")
  string(LENGTH "${script}" script_len)
  if(script_len GREATER 50000)
    flush_script()
  endif()
  set(script "${script}" PARENT_SCOPE)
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
string(REPLACE [[;]] [[\;]] output "${output}")
string(REPLACE "\n" ";" output "${output}")

set(tests "")
set(file_prefix "")
set(listing OFF)
foreach(line ${output})
  if(line STREQUAL "@begin")
    set(listing ON)
  elseif(NOT listing)
    # whatever the program printed before its list
  elseif(line MATCHES "^@file (.*)$")
    set(source "${CMAKE_MATCH_1}")
    if(osb)
      string(REPLACE "${osb}" "[" source "${source}")
    endif()
    if(csb)
      string(REPLACE "${csb}" "]" source "${source}")
    endif()
    get_filename_component(stem "${source}" NAME_WE)
    set(file_prefix "${TEST_PREFIX}${stem}.")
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
    if(osb)
      string(REPLACE "${osb}" "[" testname "${testname}")
    endif()
    if(csb)
      string(REPLACE "${csb}" "]" testname "${testname}")
    endif()
    set(guarded_testname "${open_guard}${testname}${close_guard}")

    add_command(add_test "${guarded_testname}" "${TEST_EXECUTABLE}"
      "--gtest_filter=${suite}.${test}" "--gtest_also_run_disabled_tests")
    if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
      add_command(set_tests_properties "${guarded_testname}" PROPERTIES DISABLED TRUE)
    endif()
    add_command(set_tests_properties "${guarded_testname}" PROPERTIES
      WORKING_DIRECTORY "${TEST_WORKING_DIR}"
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
      ${TEST_PROPERTIES})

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

add_command(set "" ${TEST_LIST} "${tests}")
file(${script_mode} "${CTEST_FILE}" "${script}")
