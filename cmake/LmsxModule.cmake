# lmsx_module(<Name> DIR <folder> [TESTS_AS <prefix>] [LINKS <targets>...])
#
# One shared library per firmware module, built from every .cpp under <folder>
# except its tests/ folder. Tests under <folder>/tests/ become <Name>_tests,
# registered with CTest as "<Name>.<Suite>.<Case>" so that one module's tests
# run with `ctest -R '^<Name>\.'` (TESTS_AS names the prefix otherwise).
function(lmsx_module NAME)
  cmake_parse_arguments(M "" "DIR;TESTS_AS" "LINKS" ${ARGN})
  if(NOT M_TESTS_AS)
    set(M_TESTS_AS ${NAME})
  endif()
  set(dir ${CMAKE_SOURCE_DIR}/${M_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "${dir}/tests/")
  if(NOT sources)
    return()
  endif()

  add_library(${NAME} SHARED ${sources})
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

  lmsx_module_tests(${NAME} ${M_TESTS_AS} ${dir}/tests)
endfunction()

# Test executable of one module; a module without tests gets none.
function(lmsx_module_tests NAME PREFIX TEST_DIR)
  file(GLOB test_sources CONFIGURE_DEPENDS ${TEST_DIR}/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${NAME}_tests ${test_sources})
  target_link_libraries(${NAME}_tests PRIVATE ${NAME} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${NAME}_tests PRIVATE
    LMSX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    LMSX_TEST_DIR="${TEST_DIR}")
  gtest_discover_tests(${NAME}_tests
    TEST_PREFIX "${PREFIX}."
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 300)
endfunction()
