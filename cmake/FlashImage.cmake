# The flash image: every module the sensor's loader loads, as it lies on the
# sensor's flash volume, staged under <build>/flash/ by the target
# flash_image (part of the default build). A module file is "<Name>.gz", the
# gzip of the built shared object with its RUNPATH removed: on the sensor a
# module's needed libraries resolve to the modules loaded before it, never
# to the build tree. scripts/install-flash copies a product's files from
# here into a data root.

set(LMSX_FLASH_DIR ${CMAKE_BINARY_DIR}/flash)
find_program(LMSX_GZIP gzip REQUIRED)

# The firmware modules of the loader's list that are not built yet.
foreach(name Portico Runkeeper Fieldlink Hostlink Bindworks Benchline)
  if(NOT TARGET ${name})
    add_library(${name} SHARED ${CMAKE_SOURCE_DIR}/cmake/PlaceholderModule.cpp)
  endif()
endforeach()

set(lmsx_flash_files "")

# lmsx_flash_file(<name> MODULE [TARGET <target>] | IMAGE): stages <name>.gz,
# of the module target <name> (or <target>) or of a configuration image that
# names itself.
function(lmsx_flash_file NAME)
  cmake_parse_arguments(F "MODULE;IMAGE" "TARGET" "" ${ARGN})
  set(out ${LMSX_FLASH_DIR}/${NAME}.gz)
  set(script ${CMAKE_SOURCE_DIR}/cmake/StageFlashFile.cmake)
  if(NOT F_TARGET)
    set(F_TARGET ${NAME})
  endif()
  if(F_MODULE)
    set(what -DSOURCE=$<TARGET_FILE:${F_TARGET}>)
    set(needs ${F_TARGET})
  else()
    set(what -DIMAGE=${NAME})
    set(needs "")
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} ${what} -DDESTINATION=${out} -DGZIP=${LMSX_GZIP} -P ${script}
    DEPENDS ${script} ${needs} VERBATIM)
  set(lmsx_flash_files ${lmsx_flash_files} ${out} PARENT_SCOPE)
endfunction()

# The loader, the product modules, the barcode kit, the Tcl shell and the
# eighteen firmware modules, in the loader's order.
set(lmsx_flash_modules
  Modloader
  R8Tarn13 R8Fenn13 R8Tarn R8Moor R8Fenn R8Moor13 KestrelColor R8Quay R7Vorn
  icDM_lib icL_lib icDecPDF417
  tclsh
  Portico Pixelbed Relaymix Notewell Setbook Rootwork Portstead Ironlayer Scribemesh
  Framewell Gaugeworks Runkeeper Fieldlink Hostlink Watchpost Startline Bindworks Benchline)
foreach(module ${lmsx_flash_modules})
  if(TARGET ${module})
    lmsx_flash_file(${module} MODULE)
  endif()
endforeach()

# The oldest platform's loader and modules, under the short names of its
# flash image (the loader's table holds them too); install-flash puts the
# loader on flash as Modloader.gz.
set(lmsx_older_flash_modules
  Modloader7:Modloader7
  Portico7:Portico7 Pixbed7:Pixelbed7 Relmix7:Relaymix7 Notwel7:Notewell7 Setbok7:Setbook7
  Rootwk7:Rootwork7 Portsd7:Portstead7 Ironly7:Ironlayer7 Scrbms7:Scribemesh7 Framwl7:Framewell7
  Gauges7:Gaugeworks7 Runkpr7:Runkeeper7 Fldlnk7:Fieldlink7 Hstlnk7:Hostlink7 Watchp7:Watchpost7
  Startl7:Startline7 Bindwk7:Bindworks7 Benchl7:Benchline7)
foreach(pair ${lmsx_older_flash_modules})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 flash_name)
  list(GET pair 1 target)
  if(TARGET ${target})
    lmsx_flash_file(${flash_name} MODULE TARGET ${target})
  endif()
endforeach()

# The FPGA and camera-head images of every product. The simulated FPGA
# takes any image: each names itself.
foreach(image
    qorlinex hbflex hbrbf
    KestrelFpga KestrelColorFpga Kestrel13Fpga HeadBoot HbSonyRbf HbSonyBit HbMicron HbIbis
    GeoPatFindNational GeoPatFindFillFactory GeoPatFindSony
    DaleSony1C12 DaleSony3C25 GeoPatFindFillFactory1C12 GeoPatFindFillFactory3C25
    GeoPatFindMicron1C12 GeoPatFindMicron3C25)
  lmsx_flash_file(${image} IMAGE)
endforeach()

add_custom_target(flash_image ALL DEPENDS ${lmsx_flash_files})
