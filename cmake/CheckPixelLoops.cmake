# Refuses a function cloned per instruction set anywhere but in LMSX_PIXEL_LOOP's
# definition. A raw clone attribute escapes the switch that turns cloning off
# under ThreadSanitizer, whose programs then die before main.
# Included at configure time; also run as a test (cmake -DSOURCE_DIR=<checkout>
# -P CheckPixelLoops.cmake), which sees edits made after configuring.
function(lmsx_check_pixel_loops root)
  set(allowed ${root}/platform/sensorhw/PixelLoops.h)
  set(patterns)
  foreach(folder platform firmware updater tests bench fuzz)
    foreach(ext c cc cpp h hpp inc)
      list(APPEND patterns ${root}/${folder}/*.${ext})
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources ${patterns})
  set(offenders)
  foreach(source IN LISTS sources)
    if(NOT source STREQUAL allowed)
      file(STRINGS ${source} hits REGEX "target_clones")
      if(hits)
        file(RELATIVE_PATH name ${root} ${source})
        list(APPEND offenders ${name})
      endif()
    endif()
  endforeach()
  if(offenders)
    list(JOIN offenders "\n  " listing)
    message(FATAL_ERROR "Functions cloned per instruction set must use LMSX_PIXEL_LOOP "
                        "(sensorhw/PixelLoops.h), which turns cloning off under ThreadSanitizer:\n  ${listing}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  lmsx_check_pixel_loops(${SOURCE_DIR})
else()
  lmsx_check_pixel_loops(${CMAKE_SOURCE_DIR})
endif()
