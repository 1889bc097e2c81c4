# The test peers are python3 programs, run hundreds of times in a suite. Where
# python3 on PATH is a version manager's shim (a shell script that starts a
# dozen programs per call), those calls cost more than the tests themselves:
# the tests find Debian's interpreter first on their PATH.
find_program(LMSX_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(LMSX_SYSTEM_PYTHON3)
  set(LMSX_SYSTEM_PYTHON_DIR ${CMAKE_BINARY_DIR}/system-python)
  file(MAKE_DIRECTORY ${LMSX_SYSTEM_PYTHON_DIR})
  file(CREATE_LINK ${LMSX_SYSTEM_PYTHON3} ${LMSX_SYSTEM_PYTHON_DIR}/python3 SYMBOLIC)
endif()

# Called at the end of each folder that defines tests: CMake sets a test's
# properties only from the folder that defined it.
function(lmsx_tests_use_system_python)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(LMSX_SYSTEM_PYTHON_DIR AND tests)
    set_property(TEST ${tests} APPEND PROPERTY
      ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${LMSX_SYSTEM_PYTHON_DIR}")
  endif()
endfunction()
