# Library sources compile in unity batches: most of a library source's compile
# is its headers, which a batch reads once. So names local to one source must
# not clash with another's (constants that several sources share go in a
# header of their folder), and a macro that a source defines is #undef'd at
# its end. A source whose object another target leaves out by name
# (lmsx_objects_without) is kept out of the batches.
set(LMSX_LIBRARY_BATCH 12)
# Sources compiled alone. Each result-output family here defines its own
# file-local Row, Writer, When and Source types and enumerators (INT, FLOAT,
# ALWAYS, ...) for its row table; renaming them all would blur tables that
# are read side by side with their tools' result layouts. The others give a
# type with linkage (a class the header declares) members of file-local
# types, which GCC reports (-Wsubobject-linkage) once the file is no longer
# the unit's main file.
set(LMSX_SOURCES_OUTSIDE_BATCHES
  firmware/tools/output/CommToolDataBead.cpp
  firmware/tools/output/CommToolDataBlob.cpp
  firmware/tools/output/CommToolDataProfile.cpp
  firmware/vision/ImageProcessing/BlobAnalysis/BlobMeasures.cpp
  platform/vxworks/ftpServer.cpp
  platform/vxworks/memPartLib.cpp)
function(lmsx_library_batches TARGET)
  set_target_properties(${TARGET} PROPERTIES
    UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${LMSX_LIBRARY_BATCH})
  set(alone ${LMSX_SOURCES_OUTSIDE_BATCHES})
  list(TRANSFORM alone PREPEND ${CMAKE_SOURCE_DIR}/)
  set_source_files_properties(${alone} TARGET_DIRECTORY ${TARGET} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# lmsx_module(<Name> DIR <folder> [TESTS_AS <prefix>] [LINKS <targets>...] [TEST_SHARDS <n>])
#
# One shared library per firmware module, built from every .cpp under <folder>
# except those in tests/ folders. Tests in <folder>/tests/ and in the tests/
# folders of its subfolders (one per subsystem) become <Name>_tests,
# registered with CTest by lmsx_test_program (TESTS_AS names the prefix when it
# is not <Name>).
function(lmsx_module NAME)
  cmake_parse_arguments(M "" "DIR;TESTS_AS;TEST_SHARDS" "LINKS" ${ARGN})
  if(NOT M_TESTS_AS)
    set(M_TESTS_AS ${NAME})
  endif()
  if(NOT M_TEST_SHARDS)
    set(M_TEST_SHARDS 1)
  endif()
  set(dir ${CMAKE_SOURCE_DIR}/${M_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  # Only tests/ folders below the module's own folder: the checkout's path may hold one too.
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" dir_pattern "${dir}")
  list(FILTER sources EXCLUDE REGEX "^${dir_pattern}/(.*/)?tests/")
  if(NOT sources)
    return()
  endif()

  add_library(${NAME} SHARED ${sources})
  lmsx_library_batches(${NAME})
  set(include_root ${CMAKE_SOURCE_DIR}/firmware)
  if(M_DIR MATCHES "^platform/")
    set(include_root ${CMAKE_SOURCE_DIR}/platform)
  endif()
  target_include_directories(${NAME} PUBLIC ${include_root})
  target_link_libraries(${NAME} PUBLIC ${M_LINKS})
  # Every firmware module stands on the platform layer.
  if(NOT M_DIR MATCHES "^platform/")
    target_link_libraries(${NAME} PUBLIC lmsx_vxworks)
    if(TARGET lmsx_board)
      target_link_libraries(${NAME} PUBLIC lmsx_board)
    endif()
  endif()

  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/tests/*.cpp ${dir}/*/tests/*.cpp)
  if(test_sources)
    add_executable(${NAME}_tests ${test_sources})
    target_link_libraries(${NAME}_tests PRIVATE ${NAME} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    lmsx_test_program(${NAME}_tests ${M_TESTS_AS} SHARDS ${M_TEST_SHARDS})
  endif()
endfunction()

# lmsx_objects_without(<out-var> <target> <source>...)
#
# <target>'s object files without those of the given sources (paths relative
# to the source tree), for a second build of a module that compiles those
# sources differently and links the rest as they are. Objects are named
# after their sources' paths below the folder that defines <target>: <path>.o.
# Only a source compiled alone has an object of its own, so the given sources
# leave <target>'s unity batches.
function(lmsx_objects_without OUT TARGET)
  set(objects $<TARGET_OBJECTS:${TARGET}>)
  get_target_property(defined_in ${TARGET} SOURCE_DIR)
  set(by_name ${ARGN})
  list(TRANSFORM by_name PREPEND ${CMAKE_SOURCE_DIR}/)
  set_source_files_properties(${by_name} TARGET_DIRECTORY ${TARGET} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  foreach(source ${ARGN})
    file(RELATIVE_PATH source ${defined_in} ${CMAKE_SOURCE_DIR}/${source})
    string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" pattern "/${source}.o")
    set(objects "$<FILTER:${objects},EXCLUDE,${pattern}$>")
  endforeach()
  set(${OUT} "${objects}" PARENT_SCOPE)
endfunction()

# The precompiled header every test program shares: GoogleTest, GoogleMock and
# the heavy standard headers. Sharing needs identical flags and definitions, so
# test programs get no definitions of their own beyond LMSX_SOURCE_DIR.
function(lmsx_test_pch)
  if(TARGET lmsx_test_pch)
    return()
  endif()
  # An executable, so that it is compiled as position-independent as the test programs are.
  add_executable(lmsx_test_pch ${CMAKE_SOURCE_DIR}/cmake/TestPch.cpp)
  target_link_libraries(lmsx_test_pch PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  lmsx_test_flags(lmsx_test_pch)
  target_precompile_headers(lmsx_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <vector>)
endfunction()

# Flags of test sources. Under the sanitizers the libraries are built at -O1 for
# speed; test code is mostly assertion macros, so it is built at -O0, which
# halves its compile time and costs the run next to nothing. The code under
# test keeps every check; the test code itself keeps AddressSanitizer's but not
# UndefinedBehaviorSanitizer's, whose checks of each pointer use and virtual
# call in GoogleTest's templates cost about half a test unit's compile time.
# A test program compiles as one unit: GoogleTest's and the standard library's
# templates are then instantiated and compiled once per program instead of once
# per batch of files: most of a test unit's machine code is those templates.
# So names local to one test file must not clash with another's: helpers that
# several files share go in a header of their folder, and a file whose helper
# means something else under a name another file uses puts its code in a
# namespace named after the file (an anonymous namespace is one per unit).
# A test also restores what it changes of shared state (singletons, static
# tables, files): no test may depend on which tests ran before it. A
# program that cannot yet compile as one unit is listed in
# LMSX_TESTS_IN_BATCHES and compiles in batches of eight files.
set(LMSX_TESTS_IN_BATCHES)
function(lmsx_test_flags TARGET)
  target_compile_definitions(${TARGET} PRIVATE LMSX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(LMSX_SANITIZE)
    target_compile_options(${TARGET} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
  set(batch 0)
  if("${TARGET}" IN_LIST LMSX_TESTS_IN_BATCHES)
    set(batch 8)
  endif()
  set_target_properties(${TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
endfunction()

# lmsx_test_program(<target> <prefix> [SHARDS <n>])
#
# Builds a test program cheaply (shared precompiled header, one unit) and
# registers it with CTest as one entry, or as <n> entries "<prefix>.shard<i>"
# that split its cases through GoogleTest's sharding variables. One module's
# tests run with `ctest -R '^<prefix>'`; one case with
# `<target> --gtest_filter=<Suite>.<Case>`.
# Every CTest entry's time-out is a hang guard: far beyond the waits inside
# it (each wait for what must come has a bound of its own, a peer or a
# program run beside a test its own hang guard), so that a run stretched by
# a busy machine ends by its own checks and only a hang meets it. Entries
# whose inner bounds add up to more than half of it get a multiple.
# Under ThreadSanitizer a test program runs several times slower than in the
# other builds; its time-out grows with it rather than its shards shrinking.
if(LMSX_TSAN)
  set(LMSX_TEST_TIMEOUT 10800)
else()
  set(LMSX_TEST_TIMEOUT 3600)
endif()
function(lmsx_test_program TARGET PREFIX)
  cmake_parse_arguments(T "" "SHARDS" "" ${ARGN})
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  lmsx_test_pch()
  lmsx_test_flags(${TARGET})
  target_precompile_headers(${TARGET} REUSE_FROM lmsx_test_pch)

  if(T_SHARDS EQUAL 1)
    add_test(NAME ${PREFIX} COMMAND ${TARGET})
    set_tests_properties(${PREFIX} PROPERTIES TIMEOUT ${LMSX_TEST_TIMEOUT})
    return()
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${PREFIX}.shard${index} COMMAND ${TARGET})
    set_tests_properties(${PREFIX}.shard${index} PROPERTIES
      TIMEOUT ${LMSX_TEST_TIMEOUT}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
