# Checks what the update service module exports:
#   cmake -DNM=<nm> -DLIBRARY=<libFlashserve.so> -DMAP=<Flashserve.map> -P CheckFlashserveExports.cmake
# The shell finds the service's functions only by their plain names, so the
# update interface's must be there; any other defined dynamic symbol would
# let the module's own copies of firmware code replace the running
# firmware's, so only the names the version script makes global may be.

set(required
  UIGetInterfaceVersion UIGenerateFileKey UIGetBOOTROMVersion UISetBOOTROMVersion
  UIInstallBOOTROMFromFile UICompareBOOTROMToFile UIExtractBOOTROMToFile UILogoutAndReboot
  RebootSensorDelayed run_up_conversion run_down_conversion get_conversion_status)

file(READ ${MAP} map)
string(REGEX MATCH "global:([^:]*)local:" global_part "${map}")
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*;" allowed "${CMAKE_MATCH_1}")
list(TRANSFORM allowed REPLACE ";$" "")

execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")

set(faults "")
set(defined "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " .*" "" name "${line}")
  list(APPEND defined ${name})
  list(FIND allowed "${name}" index)
  if(index EQUAL -1)
    string(APPEND faults "  exported but private: ${name}\n")
  endif()
endforeach()
foreach(name IN LISTS required)
  list(FIND defined "${name}" index)
  if(index EQUAL -1)
    string(APPEND faults "  missing: ${name}\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "${LIBRARY}:\n${faults}")
endif()
message(STATUS "${LIBRARY}: the shell functions, nothing else")
