# The product modules, one shared library each, named as the module (R8Quay
# is libR8Quay.so): the shared product units, the module's product file, its
# release constants and, for products that ship without the barcode decoder
# kit, the kit's stub entry points. Each needs the loader of its release
# (Modloader, or Modloader7 for the oldest platform), which holds the product
# identities. No firmware module links a product module: the loader
# loads one first and the modules after it find its symbols at load time;
# only test programs link one.

find_package(OpenSSL REQUIRED COMPONENTS Crypto)

set(LMSX_PRODUCT_UNITS_DIR ${CMAKE_SOURCE_DIR}/firmware/boot/product)
set(LMSX_PRODUCT_FILES_DIR ${CMAKE_SOURCE_DIR}/firmware/boot/products)
set(LMSX_BARCODE_STUB_DIR ${CMAKE_SOURCE_DIR}/platform/barcodestub)

# Compiled once, linked into every product module.
add_library(lmsx_product_units OBJECT
  ${LMSX_PRODUCT_UNITS_DIR}/LMSXVersionObject.cpp
  ${LMSX_PRODUCT_UNITS_DIR}/VersionManager.cpp
  ${LMSX_PRODUCT_UNITS_DIR}/OneWayKeyGenerator.cpp
  ${LMSX_PRODUCT_UNITS_DIR}/ProductManager.cpp
  ${LMSX_PRODUCT_UNITS_DIR}/DumpVersionInfo.cpp)
# The identities' declarations only: each product module links its own release's loader.
set(lmsx_product_identity_includes $<TARGET_PROPERTY:Modloader,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(lmsx_product_units PUBLIC OpenSSL::Crypto lmsx_vxworks lmsx_board)
target_include_directories(lmsx_product_units PUBLIC ${lmsx_product_identity_includes})

# The release constants of the current product modules (R7Vorn's product file
# defines its older release's own).
add_library(lmsx_current_release OBJECT ${LMSX_PRODUCT_FILES_DIR}/CurrentRelease.cpp)
target_link_libraries(lmsx_current_release PUBLIC Modloader)

# The decoder kit's stubs: the DataMatrix ones of both sets, then the current
# kit's PDF417 and linear ones or the older kit's linear ones.
add_library(lmsx_stubs_datamatrix OBJECT ${LMSX_BARCODE_STUB_DIR}/DataMatrixStub.cpp)
add_library(lmsx_stubs_current OBJECT ${LMSX_BARCODE_STUB_DIR}/BarcodeKitStub.cpp)
add_library(lmsx_stubs_older OBJECT ${LMSX_BARCODE_STUB_DIR}/TL_OptionsStub.cpp)
set(lmsx_product_objects lmsx_product_units lmsx_current_release lmsx_stubs_datamatrix lmsx_stubs_current
  lmsx_stubs_older)
set_target_properties(${lmsx_product_objects} PROPERTIES POSITION_INDEPENDENT_CODE ON)
lmsx_library_batches(lmsx_product_units)
foreach(objects lmsx_stubs_datamatrix lmsx_stubs_current lmsx_stubs_older)
  target_include_directories(${objects} PRIVATE ${CMAKE_SOURCE_DIR}/platform)
endforeach()

# A small program per product module that checks its identity and release.
add_library(lmsx_product_identity_check OBJECT ${LMSX_PRODUCT_FILES_DIR}/tests/ProductIdentityCheck.cpp)
target_include_directories(lmsx_product_identity_check PUBLIC ${lmsx_product_identity_includes})

# lmsx_product_module(<Module> TEXT <product text> RELEASE current|older STUBS current|older|none)
#
# Builds the product module <Module> from firmware/boot/products/<Module>.cpp
# and registers its checks: Product.identity.<Module> (product, firmware
# version, protocol and release label) and Product.exports.<Module> (the stub
# entry points it exports, by `nm -D`).
function(lmsx_product_module NAME)
  cmake_parse_arguments(P "" "TEXT;RELEASE;STUBS" "" ${ARGN})
  add_library(${NAME} SHARED ${LMSX_PRODUCT_FILES_DIR}/${NAME}.cpp)
  target_link_libraries(${NAME} PRIVATE lmsx_product_units)
  if(P_RELEASE STREQUAL "current")
    target_link_libraries(${NAME} PUBLIC Modloader PRIVATE lmsx_current_release)
    set(release 2.7.1 24 2011R1A)
  elseif(P_RELEASE STREQUAL "older")
    target_link_libraries(${NAME} PUBLIC Modloader7)
    set(release 2.1.2 12 2007R1B)
  else()
    message(FATAL_ERROR "lmsx_product_module(${NAME}): RELEASE must be current or older")
  endif()
  if(P_STUBS STREQUAL "current")
    target_link_libraries(${NAME} PRIVATE lmsx_stubs_datamatrix lmsx_stubs_current)
  elseif(P_STUBS STREQUAL "older")
    target_link_libraries(${NAME} PRIVATE lmsx_stubs_datamatrix lmsx_stubs_older)
  elseif(NOT P_STUBS STREQUAL "none")
    message(FATAL_ERROR "lmsx_product_module(${NAME}): STUBS must be current, older or none")
  endif()
  set_property(GLOBAL APPEND PROPERTY LMSX_PRODUCT_MODULES ${NAME})

  add_executable(ProductIdentity_${NAME})
  target_link_libraries(ProductIdentity_${NAME} PRIVATE lmsx_product_identity_check ${NAME})
  add_test(NAME Product.identity.${NAME} COMMAND ProductIdentity_${NAME} ${NAME} "${P_TEXT}" ${release})
  add_test(NAME Product.exports.${NAME}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${NAME}> -DSTUBS=${P_STUBS}
            -P ${LMSX_PRODUCT_FILES_DIR}/tests/CheckProductExports.cmake)
  set_tests_properties(Product.identity.${NAME} Product.exports.${NAME} PROPERTIES TIMEOUT ${LMSX_TEST_TIMEOUT})
endfunction()

lmsx_product_module(R8Tarn13     TEXT "R8 TARN 1.3"   RELEASE current STUBS current)
lmsx_product_module(R8Fenn13     TEXT "R8 FENN 1.3"   RELEASE current STUBS current)
lmsx_product_module(R8Tarn       TEXT "R8 TARN"       RELEASE current STUBS current)
lmsx_product_module(R8Moor       TEXT "R8 MOOR"       RELEASE current STUBS current)
lmsx_product_module(R8Fenn       TEXT "R8 FENN"       RELEASE current STUBS current)
lmsx_product_module(R8Moor13     TEXT "R8 MOOR 1.3"   RELEASE current STUBS current)
lmsx_product_module(KestrelColor TEXT "Kestrel Color" RELEASE current STUBS none)
lmsx_product_module(R8Quay       TEXT "R8 QUAY"       RELEASE current STUBS none)
lmsx_product_module(R7Vorn       TEXT "Vorn"          RELEASE older   STUBS older)

# The product units' tests, over one product module.
file(GLOB product_test_sources CONFIGURE_DEPENDS ${LMSX_PRODUCT_UNITS_DIR}/tests/*.cpp)
add_executable(Product_tests ${product_test_sources})
target_link_libraries(Product_tests PRIVATE R8Tarn13 lmsx_board GTest::gtest GTest::gmock GTest::gtest_main
  Threads::Threads)
lmsx_test_program(Product_tests Product)

# The older release's own stubs, over its module.
add_executable(ProductR7Vorn_tests ${LMSX_PRODUCT_FILES_DIR}/tests/R7VornStubTest.cpp)
target_link_libraries(ProductR7Vorn_tests PRIVATE R7Vorn GTest::gtest GTest::gmock GTest::gtest_main
  Threads::Threads)
target_include_directories(ProductR7Vorn_tests PRIVATE ${CMAKE_SOURCE_DIR}/platform)
lmsx_test_program(ProductR7Vorn_tests Product.R7Vorn)
