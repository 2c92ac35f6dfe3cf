# Common settings for every library of the SDK.

# Warnings are errors in our code in every configuration; VORLEX_WERROR=OFF only for trying a
# compiler the project has not been built with yet.
option(VORLEX_WERROR "Treat warnings in the SDK's own code as errors" ON)
set(VORLEX_WARNINGS -Wall -Wextra)
if(VORLEX_WERROR)
  list(APPEND VORLEX_WARNINGS -Werror)
endif()

# mold links the large test programs in a fraction of the default linker's time; the
# shared library and every program link the same with it.
find_program(VORLEX_MOLD mold)
if(VORLEX_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# The programs' debug sections (line tables, in the test and sanitizer builds) are written
# compressed: each test program links the large static libraries whole, and uncompressed
# they were a fifth of a build tree of forty such programs. Debuggers and the sanitizers'
# symbolizer read them as they are.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" VORLEX_LINK_COMPRESS_DEBUG)
if(VORLEX_LINK_COMPRESS_DEBUG)
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()

# Thin archives: the static libraries only name their objects, which halves what a cold
# build writes (the objects are never installed; only the shared library is).
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

if(VORLEX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VORLEX_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()

# Fuzzing runs under the sanitizers; their runtime in every program of a fuzz build also
# answers the coverage callbacks of the instrumented libraries.
if(VORLEX_SANITIZE STREQUAL "thread")
  # ThreadSanitizer (-DVORLEX_SANITIZE=thread) instead of AddressSanitizer: the two cannot
  # share a program.
  set(VORLEX_SANITIZER_FLAGS -fsanitize=thread)
  add_compile_options(${VORLEX_SANITIZER_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${VORLEX_SANITIZER_FLAGS})
elseif(VORLEX_SANITIZE OR VORLEX_FUZZ)
  set(VORLEX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${VORLEX_SANITIZER_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${VORLEX_SANITIZER_FLAGS})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang links its sanitizer runtimes into programs only, and the C++ parts only into
    # C++ programs; a C program using the C++ shared library needs them too, and they
    # refer to the C++ library's type information.
    # Programs only: the shared library links the C++ library itself, in the order its
    # start-up wants (libcrypto first).
    set(VORLEX_SANITIZER_LINK_FLAGS -fsanitize-link-c++-runtime -lstdc++)
    add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${VORLEX_SANITIZER_LINK_FLAGS}>")
  endif()
endif()

if(VORLEX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# What a program built elsewhere (the Java VM) preloads to load the SDK of a sanitizer
# build: the sanitizers' shared runtimes. clang links its runtimes into programs only; its
# shared AddressSanitizer runtime holds UndefinedBehaviorSanitizer's handlers too.
set(VORLEX_SANITIZER_PRELOAD "")
if(VORLEX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so OUTPUT_VARIABLE asan_so
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so OUTPUT_VARIABLE ubsan_so
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(VORLEX_SANITIZER_PRELOAD "${asan_so}:${ubsan_so}")
elseif(VORLEX_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir OUTPUT_VARIABLE clang_rt_dir
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(VORLEX_SANITIZER_PRELOAD "${clang_rt_dir}/libclang_rt.asan-x86_64.so")
endif()

# Whether the sanitizer and coverage runtimes are part of the program rather than of the
# shared libraries it loads (clang): a shared library then leaves their symbols open.
if((VORLEX_SANITIZE OR VORLEX_FUZZ) AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(VORLEX_RUNTIME_IN_PROGRAM ON)
else()
  set(VORLEX_RUNTIME_IN_PROGRAM OFF)
endif()

# Unity builds: each library compiles its sources in batches of VORLEX_UNITY_BATCH files, one
# compiler run per batch, so the headers every source includes are parsed once per batch.
# A cold build costs much less CPU; an edit recompiles its whole batch. Off by default:
# scripts/test.sh, which builds from cold, turns it on. File-local helpers of one library
# therefore need distinct names (tools/check_unity.py lists those two sources of a batch
# share); a source that cannot share a batch is listed in vorlex_unity_apart.
option(VORLEX_UNITY "Compile the libraries' sources in batches (unity build)" OFF)
set(VORLEX_UNITY_BATCH 8 CACHE STRING "Sources per batch of a unity build")

function(vorlex_unity name)
  if(VORLEX_UNITY)
    set_target_properties(${name} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${VORLEX_UNITY_BATCH})
    # GCC takes the batched sources for headers and warns that their classes use the
    # file's anonymous namespace, which compiled on their own they may.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
  endif()
endfunction()

# vorlex_unity_apart(<sources...>): sources of the current folder's library compiled on
# their own in a unity build, since they define file-local helpers or constants under names
# that other sources of the library use too (in one batch the two would collide or, worse,
# overload each other). Renaming the helper lets the source join the batches again.
function(vorlex_unity_apart)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# A precompiled header of the standard and fmt headers that nearly every library source
# parses (nine tenths of a typical source's preprocessed lines): a fifth less compile time
# of the libraries. Each library makes its own, since its logger name differs. Off by
# default, on in the sanitizer build of scripts/test.sh: a source that forgets one of
# these includes still compiles with it, which the GCC build of scripts/test.sh (no
# precompiled header) reports.
option(VORLEX_LIBRARY_PCH "Precompile the standard headers for each library" OFF)

# vorlex_library(<name> SOURCES ... [DEPENDS ...])
# A static library whose public headers live in <dir>/include.
function(vorlex_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A library whose first sources have not landed yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_compile_options(${name} PRIVATE ${VORLEX_WARNINGS})
  # Log statements name the logger after the library's folder.
  get_filename_component(logger ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  target_compile_definitions(${name} PRIVATE RUV_LOGGER_NAME="${logger}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  vorlex_unity(${name})
  if(VORLEX_LIBRARY_PCH)
    set(headers "")
    foreach(header algorithm cmath cstdint cstdio cstdlib cstring functional map memory mutex string utility vector
        fmt/core.h)
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:<${header}$<ANGLE-R>>")
    endforeach()
    target_precompile_headers(${name} PRIVATE ${headers})
  endif()
endfunction()

# Test bodies and fuzz replay harnesses are built without UndefinedBehaviorSanitizer's
# checks: they cost a quarter to a third of their compile time and most of their programs'
# static data, which every test process maps and the leak checker scans. The code they
# drive keeps both sanitizers, and AddressSanitizer still checks the tests' own accesses.
function(vorlex_replay_harness_options name)
  if(VORLEX_SANITIZE AND NOT VORLEX_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# The compile options every test program shares.
function(vorlex_test_options name)
  target_compile_options(${name} PRIVATE ${VORLEX_WARNINGS})
  # The code under test keeps the build's optimisation; the test bodies themselves build
  # unoptimised with line tables only, which makes them several times faster to compile
  # (a two-core machine must build everything in minutes) and keeps sanitizer traces.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -O0 -g1)
  endif()
  # GCC 12 at -O3 warns inside libstdc++'s string concatenation about overlaps that
  # cannot happen (GCC bug 105651); the tests build strings that way all over.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-restrict)
  endif()
  # A test program starts once per test: linked position-dependent, it has no relative
  # relocations to apply at each start (a sanitized program has two million, mostly its
  # globals' metadata, which cost 0.07 s of system time per start).
  target_link_options(${name} PRIVATE -no-pie)
  vorlex_replay_harness_options(${name})
  # Tests assign objects to themselves on purpose, to check that it is harmless.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE -Wno-self-assign-overloaded)
  endif()
endfunction()

# GoogleTest and the standard headers the tests use, parsed once for every test program:
# they cost about three seconds of each test source otherwise. GCC and clang accept the
# header beside the per-program definitions (VORLEX_TEST_DIR) that the tests add.
if(VORLEX_TESTS AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(VORLEX_TEST_PCH ON)
  # A program, so that it compiles with the tests' position-independence flags.
  add_executable(vorlex_test_pch ${CMAKE_CURRENT_LIST_DIR}/test_pch.cpp)
  vorlex_test_options(vorlex_test_pch)
  target_link_libraries(vorlex_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(vorlex_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <cstdint> <cstring> <functional> <map> <memory> <string> <vector>)
else()
  set(VORLEX_TEST_PCH OFF)
endif()

set(VORLEX_TEST_DISCOVERY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VorlexTestDiscovery.cmake)

# The build settings of a GoogleTest program; each test runs with fresh HOME and PDFTMPDIR.
function(vorlex_test_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  vorlex_test_options(${name})
  if(VORLEX_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM vorlex_test_pch)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} vorlex_testmain GTest::gtest GTest::gmock)
  # Fixtures are found from the source root given at run time and the folder of each test
  # source relative to it (a relative path keeps ccache hits across checkouts).
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(source_dir ${source} DIRECTORY)
    file(RELATIVE_PATH test_dir ${PROJECT_SOURCE_DIR} ${source_dir})
    set_property(SOURCE ${source} APPEND PROPERTY COMPILE_DEFINITIONS VORLEX_TEST_DIR="${test_dir}")
  endforeach()
endfunction()

# Registers the tests of the GoogleTest program <name> with CTest once it is linked
# (cmake/VorlexTestDiscovery.cmake): one CTest test per suite of each source file, named
# <prefix><stem of the file>.<suite> (<prefix><suite> with NO_FILE_STEM), that runs the
# suite in one process. With VORLEX_CTEST_PER_CASE=1 in its environment, ctest sees
# instead one test per test, named <prefix>[<stem>.]<suite>.<test>, each in a process of
# its own, as gtest_discover_tests registers them.
#
# The tests of VORLEX_TESTS_ALONE (<suite>.<test>) are registered each on its own in the
# default registration too, named as per test: for a test of minutes under the
# sanitizers, which then starts first with ctest -j and keeps its suite well within the
# timeout. None needs it today; the list is read when a program is linked.
set(VORLEX_TESTS_ALONE "")
function(vorlex_register_gtests name prefix no_stem)
  list(JOIN VORLEX_TESTS_ALONE "," tests_alone)
  set(ctest_tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake")
  set(ctest_cases_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake")
  set(ctest_include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS "${ctest_tests_file}" "${ctest_cases_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>"
      -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      -D "TEST_PREFIX=${prefix}"
      -D "NO_FILE_STEM=${no_stem}"
      -D "TEST_PROPERTIES=ENVIRONMENT;VORLEX_SOURCE_ROOT=${PROJECT_SOURCE_DIR}"
      -D "TEST_LIST=${name}_TESTS"
      -D "CTEST_FILE=${ctest_tests_file}"
      -D "CTEST_CASES_FILE=${ctest_cases_file}"
      -D "TEST_DISCOVERY_TIMEOUT=60"
      -D "TESTS_ALONE=${tests_alone}"
      -P "${VORLEX_TEST_DISCOVERY_SCRIPT}"
    VERBATIM)
  file(WRITE "${ctest_include_file}"
    "if(\"\$ENV{VORLEX_CTEST_PER_CASE}\" AND EXISTS \"${ctest_cases_file}\")\n"
    "  include(\"${ctest_cases_file}\")\n"
    "elseif(EXISTS \"${ctest_tests_file}\")\n"
    "  include(\"${ctest_tests_file}\")\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ctest_include_file}")
endfunction()

# vorlex_test(<name> SOURCES ... DEPENDS ...)
# A GoogleTest program registered with CTest, its suites named <name>.<suite>.
function(vorlex_test name)
  if(NOT VORLEX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  vorlex_test_target(${name} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS})
  vorlex_register_gtests(${name} "${name}." ON)
endfunction()

# vorlex_test_program(<name> TEST_PREFIX <prefix> SOURCES <test sources...> DEPENDS ...)
# One GoogleTest program of many test sources, linked once; registered with CTest as if
# each source <stem>.cpp were its own program <prefix><stem> made by vorlex_test: its
# suites are named <prefix><stem>.<suite> and run alike.
function(vorlex_test_program name)
  if(NOT VORLEX_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TEST_PREFIX" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  vorlex_test_target(${name} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS})
  vorlex_register_gtests(${name} "${ARG_TEST_PREFIX}" OFF)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/VorlexFuzz.cmake)
