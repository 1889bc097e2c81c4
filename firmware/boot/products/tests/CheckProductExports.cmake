# Checks which decoder-kit stub entry points a product module exports:
#   cmake -DNM=<nm> -DLIBRARY=<module .so> -DSTUBS=current|older|none -P CheckProductExports.cmake
# Every entry point of its stub set must be defined, no other kit entry point
# may be, and DumpVersionInfo must be there under its plain (unmangled) name,
# because the loader finds it by that name.

set(datamatrix
  "Connect_DM_Decoder(int, int)"
  "Disconnect_DM_Decoder()"
  "TDM_Options::TDM_Options(TDM_OptMode)"
  "TDM_Options::~TDM_Options()"
  "TDM_Options::DecodeBitsF(int, int, unsigned char**)"
  "TDM_Options::GetDM_ImageInfo()"
  "TDM_Options::GetDM_Info(int)")
set(current_rest
  "Connect_L_Decoder(int, int)"
  "Disconnect_L_Decoder(void*&)"
  "Connect_L_Decoder_LX8(int, int)"
  "Disconnect_L_Decoder_LX8()"
  "DecodeBitsF(void*, int, int, unsigned char**)"
  "GetL_ImageInfo(void*)"
  "GetL_Info(void*, int)"
  "Create_L_Options(void*, TL_OptMode)"
  "Delete_L_Options(void*&)"
  "Connect_PDF417_Decoder(int, int)"
  "Disconnect_PDF417_Decoder()"
  "TPDF417_Options::TPDF417_Options()"
  "TPDF417_Options::TPDF417_Options(TPDF417_OptMode)"
  "TPDF417_Options::~TPDF417_Options()"
  "TPDF417_Options::DecodeBitsF(int, int, unsigned char**)"
  "TPDF417_Options::GetPDF417_ImageInfo()"
  "TPDF417_Options::GetPDF417_Info(int)")
set(older_rest
  "Connect_L_Decoder(int, int)"
  "Disconnect_L_Decoder()"
  "TL_Options::TL_Options(TL_OptMode)"
  "TL_Options::~TL_Options()"
  "TL_Options::fill_lq(int, void*, void*, void*)"
  "TL_Options::fill_sl(int, void*)"
  "TL_Options::initSL(int)"
  "TL_Options::initLQ(int)"
  "TL_Options::DecodeBits(int, int, unsigned char**)"
  "TL_Options::GetL_ImageInfo()"
  "TL_Options::GetL_Info(int)")

if(STUBS STREQUAL "current")
  set(expected ${datamatrix} ${current_rest})
elseif(STUBS STREQUAL "older")
  set(expected ${datamatrix} ${older_rest})
elseif(STUBS STREQUAL "none")
  set(expected)
else()
  message(FATAL_ERROR "STUBS must be current, older or none, not '${STUBS}'")
endif()

execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

set(faults "")
foreach(name IN LISTS expected ITEMS DumpVersionInfo)
  string(FIND "${symbols}" " ${name}\n" at)
  if(at EQUAL -1)
    string(APPEND faults "  missing: ${name}\n")
  endif()
endforeach()

# Every kit entry point the module defines, whatever its set.
string(REGEX MATCHALL
  " [A-Za-z] (Connect_|Disconnect_|Create_L_|Delete_L_|DecodeBits|GetL_|GetDM_|GetPDF417_|TDM_|TPDF417_|TL_)[^\n]*"
  found "${symbols}")
foreach(line IN LISTS found)
  string(REGEX REPLACE "^ [A-Za-z] " "" name "${line}")
  list(FIND expected "${name}" index)
  if(index EQUAL -1)
    string(APPEND faults "  not in its stub set: ${name}\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "${LIBRARY} (stubs: ${STUBS}):\n${faults}")
endif()
message(STATUS "${LIBRARY}: the stub entry points of set '${STUBS}' and DumpVersionInfo, nothing else of the kit")
