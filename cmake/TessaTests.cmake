# tessa_add_test(<name> SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable is one ctest test. Under cross-compilation ctest runs it through
# CMAKE_CROSSCOMPILING_EMULATOR (wine) by its absolute path.
function(tessa_add_test name)
  if(NOT TESSA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tessa_flags GTest::gtest GTest::gmock GTest::gtest_main)
  if(WIN32)
    # The waits, screenshots, privilege checks and temporary folders that all tests share.
    target_link_libraries(${name} PRIVATE tessa_testsupport)
    # Tests write files of their own beside the executable; keep them out of bin/.
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT WIN32)
    # A sanitizer's report fails the test even where the exit code would not tell it: in a child
    # process, or under options that let the program go on.
    set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "${TESSA_SANITIZER_REPORTS}")
  endif()
endfunction()

# The first words of every report of the native build's sanitizers.
set(TESSA_SANITIZER_REPORTS
    "runtime error: ;ERROR: AddressSanitizer;ERROR: LeakSanitizer;WARNING: ThreadSanitizer;ERROR: ThreadSanitizer")

# tessa_add_program(<name> [WIN32] SOURCES <files...> [LIBS <targets...>])
function(tessa_add_program name)
  cmake_parse_arguments(P "WIN32" "" "SOURCES;LIBS" ${ARGN})
  if(P_WIN32)
    add_executable(${name} WIN32 ${P_SOURCES})
  else()
    add_executable(${name} ${P_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS} tessa_flags)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TESSA_BIN_DIR})
endfunction()

# tessa_module_folder(<library target> <test prefix> [DIRS <folders...>] [EXCLUDE <files...>]
#                     [NATIVE <files...>] [LIBS <targets...>] [PRIVATE_LIBS <targets...>])
# Every .cpp of the listed folders (default: the current one) is one module of the library; every
# <folder>/tests/*_test.cpp is one test executable, and the other .cpp files in those tests/ folders
# are test support linked into each of them. Paths in EXCLUDE and NATIVE are relative to the current
# source folder. The native build (sanitizers, fuzzers) takes only the sources and tests named in
# NATIVE: the parsers that call no Win32. The tests find the fixture headers of their own tests/
# folders and of those of every library in LIBS that was made here, and of what those link, so a
# layer's tests may use the fixtures of the layers below it but not of those above.
# PRIVATE_LIBS are what the library's own modules use and none of its headers shows: the layers
# above link them without seeing their headers. The tests of the folder and of the layers above see
# them, as their fixtures may use them.
function(tessa_module_folder target prefix)
  cmake_parse_arguments(M "" "" "DIRS;EXCLUDE;NATIVE;LIBS;PRIVATE_LIBS" ${ARGN})
  set(here ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT M_DIRS)
    set(M_DIRS .)
  endif()
  set(sources)
  set(tests)
  set(support)
  set(include_dirs)
  set(test_dirs)
  foreach(d ${M_DIRS})
    get_filename_component(dir ${here}/${d} ABSOLUTE)
    file(GLOB s CONFIGURE_DEPENDS ${dir}/*.cpp)
    file(GLOB t CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
    file(GLOB u CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
    if(t)
      list(REMOVE_ITEM u ${t})
    endif()
    list(APPEND sources ${s})
    list(APPEND tests ${t})
    list(APPEND support ${u})
    list(APPEND include_dirs ${dir})
    if(EXISTS ${dir}/tests)
      list(APPEND test_dirs ${dir}/tests)
    endif()
  endforeach()
  foreach(excluded ${M_EXCLUDE})
    get_filename_component(f ${here}/${excluded} ABSOLUTE)
    list(REMOVE_ITEM sources ${f})
  endforeach()
  set(native)
  foreach(n ${M_NATIVE})
    get_filename_component(f ${here}/${n} ABSOLUTE)
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "${target}: the native list names ${n}, which does not exist")
    endif()
    list(APPEND native ${f})
  endforeach()
  if(NOT WIN32)
    foreach(var sources tests support)
      set(kept)
      foreach(f ${${var}})
        if(f IN_LIST native)
          list(APPEND kept ${f})
        endif()
      endforeach()
      set(${var} ${kept})
    endforeach()
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${include_dirs})
    target_link_libraries(${target} PUBLIC ${M_LIBS} PRIVATE ${M_PRIVATE_LIBS} tessa_flags)
  else()
    if(M_PRIVATE_LIBS)
      message(FATAL_ERROR "${target}: a library without sources has no modules of its own to link PRIVATE_LIBS")
    endif()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${include_dirs})
    target_link_libraries(${target} INTERFACE ${M_LIBS})
  endif()
  set(test_libs ${M_PRIVATE_LIBS})
  foreach(lib ${M_LIBS})
    if(TARGET ${lib})
      get_target_property(lower ${lib} TESSA_TEST_DIRS)
      if(lower)
        list(APPEND test_dirs ${lower})
      endif()
      get_target_property(lower ${lib} TESSA_TEST_LIBS)
      if(lower)
        list(APPEND test_libs ${lower})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES test_dirs)
  list(REMOVE_DUPLICATES test_libs)
  set_property(TARGET ${target} PROPERTY TESSA_TEST_DIRS ${test_dirs})
  set_property(TARGET ${target} PROPERTY TESSA_TEST_LIBS ${test_libs})
  # Test support needs GoogleTest, which only builds with the tests.
  set(support_lib)
  if(support AND TESSA_TESTS)
    add_library(${target}_testsupport STATIC ${support})
    target_include_directories(${target}_testsupport PUBLIC ${test_dirs})
    target_link_libraries(${target}_testsupport PUBLIC ${target} ${test_libs} GTest::gtest GTest::gmock PRIVATE tessa_flags)
    if(WIN32)
      target_link_libraries(${target}_testsupport PUBLIC tessa_testsupport)
    endif()
    set(support_lib ${target}_testsupport)
  endif()
  foreach(test_source ${tests})
    get_filename_component(test_name ${test_source} NAME_WE)
    tessa_add_test(${prefix}_${test_name} SOURCES ${test_source} LIBS ${target} ${support_lib} ${test_libs})
    if(TARGET ${prefix}_${test_name})
      # Fixture headers of one folder's tests serve the tests of its other folders and of the layers above.
      target_include_directories(${prefix}_${test_name} PRIVATE ${test_dirs})
    endif()
  endforeach()
endfunction()

# tessa_split_test(<test> <filter of the test itself> [<part> <filter>]...)
# A test program that runs long is registered once per group of its cases, each with a GoogleTest
# filter: every group has the whole time limit to itself, and a failure names its group. The test
# keeps its name for the first group; <test>_<part> runs each further one, and <test>_others every
# case that no filter names, so that a case added later is never left out. Lock the parts as the
# test itself is locked.
function(tessa_split_test test filter)
  if(NOT TEST ${test})
    return()
  endif()
  get_test_property(${test} WORKING_DIRECTORY dir)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=${filter}")
  set(named ${filter})
  set(rest ${ARGN})
  list(LENGTH rest n)
  while(n GREATER 1)
    list(POP_FRONT rest part part_filter)
    add_test(NAME ${test}_${part} COMMAND ${test} WORKING_DIRECTORY ${dir})
    set_property(TEST ${test}_${part} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=${part_filter}")
    string(APPEND named ":${part_filter}")
    list(LENGTH rest n)
  endwhile()
  if(n EQUAL 1)
    message(FATAL_ERROR "tessa_split_test(${test}): a part without its filter")
  endif()
  add_test(NAME ${test}_others COMMAND ${test} WORKING_DIRECTORY ${dir})
  set_property(TEST ${test}_others APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${named}")
endfunction()

# tessa_lock_tests(<resource> <tests...>)
# Tests that share a resource of the Wine prefix (registry keys, files beside the programs) do not
# run at the same time. A name that is no test of this folder stops the configure step, so a
# renamed or removed test cannot silently leave its neighbours unprotected. Only the Windows
# build runs those tests; elsewhere most of the names do not exist.
function(tessa_lock_tests resource)
  _tessa_windows_tests_property("The lock ${resource}" RESOURCE_LOCK ${resource} ${ARGN})
endfunction()

# Appends value to property of each named test of the Windows build; who names the caller in the
# message that stops the configure step for a name that is no test of this folder.
function(_tessa_windows_tests_property who property value)
  if(NOT TESSA_TESTS OR NOT WIN32)
    return()
  endif()
  foreach(t ${ARGN})
    if(NOT TEST ${t})
      message(FATAL_ERROR "${who} names ${t}, which is no test in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    set_property(TEST ${t} APPEND PROPERTY ${property} ${value})
  endforeach()
endfunction()

# tessa_fixture_tests(<fixture> <setup test> <tests...>)
# The setup test runs before the named tests in every ctest run that runs any of them, also when
# a filter names only one: it brings the prefix to the state that they start from. A name that is
# no test of this folder stops the configure step.
function(tessa_fixture_tests fixture setup)
  _tessa_windows_tests_property("The fixture ${fixture}" FIXTURES_SETUP ${fixture} ${setup})
  _tessa_windows_tests_property("The fixture ${fixture}" FIXTURES_REQUIRED ${fixture} ${ARGN})
endfunction()

# tessa_serial_tests(<tests...>)
# Tests that type keys run alone: keys reach the focused window, and the focus goes with the
# activation, which any window of the other test programs of the run (one Wine desktop) can take
# between two keys. A name that is no test of this folder stops the configure step.
function(tessa_serial_tests)
  _tessa_windows_tests_property("tessa_serial_tests" RUN_SERIAL TRUE ${ARGN})
endfunction()
