# The update service module Flashserve, loaded on demand from the target
# shell with `ld`, never at boot. It carries its own copies of the firmware
# code it needs (the keyed digest, camera file, INI file, stored-inspection
# container, units and transforms) and links no firmware module: on the
# sensor it runs beside whichever firmware is installed, possibly an older
# one. Its version script exports the shell functions alone, so the copies
# never replace the running firmware's definitions. Only the kernel and board
# layers, zlib and the C libraries stay outside; the sensor has them loaded.

find_package(OpenSSL REQUIRED COMPONENTS Crypto)

set(flashserve_copies
  boot/product/OneWayKeyGenerator.cpp
  boot/modloader/INIFile.cpp
  storage/CameraFileIO.cpp
  storage/LMSXFileIO.cpp
  storage/LMSXFileIOFormat.cpp
  storage/LMSXFileIOSections.cpp
  storage/LMSXImagerInfo.cpp
  storage/DottedAddress.cpp
  storage/InspContainer.cpp
  messaging/RwcConverter.cpp
  messaging/UnitConverter.cpp
  messaging/UnitManager.cpp
  messaging/SharedConsole.cpp
  vision/Math/BasicMath.cpp
  vision/Math/Trigonometry.cpp
  vision/Math/Matrix.cpp
  vision/Math/FloatCartesianPoint.cpp
  vision/Math/CartesianGeometry.cpp
  vision/Math/Transform/AffineTransform.cpp
  vision/Math/Transform/Transform.cpp
  vision/Math/Transform/TransformUtilities.cpp
)
list(TRANSFORM flashserve_copies PREPEND ${CMAKE_SOURCE_DIR}/firmware/)

# Compiled once: the module is linked from these objects, and its test
# program links them directly, so that tests reach what the module keeps
# private.
get_target_property(flashserve_sources Flashserve SOURCES)
add_library(Flashserve_objects OBJECT ${flashserve_sources} ${flashserve_copies})
target_link_libraries(Flashserve_objects PUBLIC ZLIB::ZLIB OpenSSL::Crypto lmsx_vxworks lmsx_board)
lmsx_library_batches(Flashserve_objects)
target_include_directories(Flashserve_objects PUBLIC ${CMAKE_SOURCE_DIR}/firmware)
set_property(TARGET Flashserve PROPERTY SOURCES $<TARGET_OBJECTS:Flashserve_objects>)
target_link_libraries(Flashserve PRIVATE OpenSSL::Crypto)
# The converter's tests (in their own folder) join the same program.
file(GLOB converter_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/firmware/updatesvc/tests/converter/*.cpp)
if(TARGET Flashserve_tests)
  target_sources(Flashserve_tests PRIVATE ${converter_tests})
  set_property(TARGET Flashserve_tests PROPERTY LINK_LIBRARIES
    Flashserve_objects GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
endif()

set(flashserve_map ${CMAKE_SOURCE_DIR}/firmware/updatesvc/Flashserve.map)

# The link rules of an update service build and its module file <file>, as
# the updater puts it on the sensor's RAM disk.
function(lmsx_update_service TARGET FILE)
  target_link_options(${TARGET} PRIVATE LINKER:--version-script=${flashserve_map})
  set_property(TARGET ${TARGET} APPEND PROPERTY LINK_DEPENDS ${flashserve_map})
  # Every symbol must resolve in what it links, or `ld` on the sensor fails.
  # clang leaves the sanitizers' runtime to the program, so it checks nothing there.
  if(NOT (LMSX_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${TARGET} PRIVATE LINKER:-z,defs)
  endif()
  add_custom_command(OUTPUT ${FILE}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=$<TARGET_FILE:${TARGET}> -DDESTINATION=${FILE} -DPLAIN=ON
            -P ${CMAKE_SOURCE_DIR}/cmake/StageFlashFile.cmake
    DEPENDS ${TARGET} ${CMAKE_SOURCE_DIR}/cmake/StageFlashFile.cmake VERBATIM)
endfunction()

set(LMSX_FLASHSERVE_FILE ${CMAKE_BINARY_DIR}/updatesvc/Flashserve.out)
lmsx_update_service(Flashserve ${LMSX_FLASHSERVE_FILE})

# Flashserve7, the service for the oldest boards (R7): Flashserve's objects
# with the served boot-ROM area compiled for the oldest boards' flash.
set(served_area firmware/updatesvc/ServedBootRomArea.cpp)
lmsx_objects_without(flashserve7_objects Flashserve_objects ${served_area})
# Compiled once, for the module and for its test program.
add_library(Flashserve7_area OBJECT ${CMAKE_SOURCE_DIR}/${served_area})
target_compile_definitions(Flashserve7_area PRIVATE LMSX_OLDEST_BOOT_ROM_AREA)
target_include_directories(Flashserve7_area PRIVATE ${CMAKE_SOURCE_DIR}/firmware ${CMAKE_SOURCE_DIR}/platform)
set_target_properties(Flashserve7_area PROPERTIES POSITION_INDEPENDENT_CODE ON)
list(APPEND flashserve7_objects $<TARGET_OBJECTS:Flashserve7_area>)
add_library(Flashserve7 SHARED ${flashserve7_objects})
target_link_libraries(Flashserve7 PRIVATE ZLIB::ZLIB OpenSSL::Crypto lmsx_vxworks lmsx_board)
# Its test program links the same objects, so that it runs what the module
# serves, not Flashserve's area.
if(TARGET Flashserve_tests)
  file(GLOB flashserve7_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/firmware/updatesvc/tests/flashserve7/*.cpp)
  add_executable(Flashserve7_tests ${flashserve7_tests} ${flashserve7_objects})
  target_include_directories(Flashserve7_tests PRIVATE ${CMAKE_SOURCE_DIR}/firmware ${CMAKE_SOURCE_DIR}/platform)
  target_link_libraries(Flashserve7_tests PRIVATE ZLIB::ZLIB OpenSSL::Crypto lmsx_vxworks lmsx_board
    GTest::gtest GTest::gtest_main Threads::Threads)
  lmsx_test_program(Flashserve7_tests Flashserve7)
endif()
set(LMSX_FLASHSERVE7_FILE ${CMAKE_BINARY_DIR}/updatesvc/Flashserve7.out)
lmsx_update_service(Flashserve7 ${LMSX_FLASHSERVE7_FILE})
add_custom_target(flashserve_file ALL DEPENDS ${LMSX_FLASHSERVE_FILE} ${LMSX_FLASHSERVE7_FILE})

# Their dynamic symbol tables export exactly the shell functions.
foreach(service Flashserve Flashserve7)
  add_test(NAME ${service}.exports
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${service}> -DMAP=${flashserve_map}
            -P ${CMAKE_SOURCE_DIR}/firmware/updatesvc/tests/CheckFlashserveExports.cmake)
  set_tests_properties(${service}.exports PROPERTIES TIMEOUT ${LMSX_TEST_TIMEOUT})
endforeach()
