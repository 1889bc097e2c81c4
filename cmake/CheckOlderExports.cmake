# Checks that an R7 module and its current module differ in what they export:
#   cmake -DNM=<nm> -DCURRENT=<current .so> -DOLDER=<R7 .so>
#         "-DOLDER_ONLY=<symbol>;..." "-DCURRENT_ONLY=<symbol>;..." -P CheckOlderExports.cmake
# Symbols are demangled names as `nm -D -C` prints them.

function(defined_symbols LIBRARY OUT)
  execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
  endif()
  set(${OUT} "${symbols}" PARENT_SCOPE)
endfunction()

# Each name must be defined by the library `has` and not by `lacks`.
function(check_only NAMES HAS HAS_NAME LACKS LACKS_NAME)
  foreach(name IN LISTS NAMES)
    string(FIND "${HAS}" " ${name}\n" found)
    if(found EQUAL -1)
      string(APPEND faults "  missing from ${HAS_NAME}: ${name}\n")
    endif()
    string(FIND "${LACKS}" " ${name}\n" found)
    if(NOT found EQUAL -1)
      string(APPEND faults "  not expected in ${LACKS_NAME}: ${name}\n")
    endif()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

defined_symbols(${CURRENT} current)
defined_symbols(${OLDER} older)
set(faults "")
check_only("${OLDER_ONLY}" "${older}" ${OLDER} "${current}" ${CURRENT})
check_only("${CURRENT_ONLY}" "${current}" ${CURRENT} "${older}" ${OLDER})
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
