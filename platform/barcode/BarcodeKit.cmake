# The barcode decoder kit as the module loader loads it: three modules, in
# this order: icDM_lib (the shared helpers and DataMatrix), icL_lib (linear
# and postal symbols) and icDecPDF417 (PDF417). lmsx_barcode is the whole
# kit, for the programs that link it.
set(kit ${CMAKE_CURRENT_LIST_DIR})
set(kit_dm_sources ${kit}/KitSupport.cpp ${kit}/CrossedEdges.cpp ${kit}/DotPitch.cpp ${kit}/DataMatrixDecoder.cpp)
set(kit_linear_sources ${kit}/BarProfile.cpp ${kit}/OwnReads.cpp ${kit}/PostalBars.cpp ${kit}/ImbDecoder.cpp
    ${kit}/OwnDecoders.cpp ${kit}/LineScanner.cpp ${kit}/LinearDecoder.cpp)
set(kit_pdf417_sources ${kit}/Pdf417Decoder.cpp)

# A source of the kit that no module builds would go unnoticed until a boot.
file(GLOB kit_sources CONFIGURE_DEPENDS ${kit}/*.cpp)
list(REMOVE_ITEM kit_sources ${kit_dm_sources} ${kit_linear_sources} ${kit_pdf417_sources})
if(kit_sources)
  message(FATAL_ERROR "barcode kit sources in no kit module: ${kit_sources}")
endif()

function(lmsx_kit_module NAME)
  add_library(${NAME} SHARED ${ARGN})
  lmsx_library_batches(${NAME})
  target_include_directories(${NAME} PUBLIC ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(${NAME} PUBLIC ZXing::ZXing)
  # The kit's headers include ZXing's results, whose text type this macro
  # chooses: every unit that includes them must see the same choice.
  target_compile_definitions(${NAME} PUBLIC ZX_USE_UTF8)
endfunction()

lmsx_kit_module(icDM_lib ${kit_dm_sources})
lmsx_kit_module(icL_lib ${kit_linear_sources})
target_link_libraries(icL_lib PUBLIC icDM_lib)
lmsx_kit_module(icDecPDF417 ${kit_pdf417_sources})
target_link_libraries(icDecPDF417 PUBLIC icDM_lib)

add_library(lmsx_barcode INTERFACE)
target_link_libraries(lmsx_barcode INTERFACE icDM_lib icL_lib icDecPDF417)

file(GLOB kit_test_sources CONFIGURE_DEPENDS ${kit}/tests/*.cpp)
add_executable(lmsx_barcode_tests ${kit_test_sources})
target_link_libraries(lmsx_barcode_tests PRIVATE lmsx_barcode GTest::gtest GTest::gmock GTest::gtest_main
                      Threads::Threads)
lmsx_test_program(lmsx_barcode_tests BarcodeKit)
