# Refuses a function cloned per instruction set anywhere but in LMSX_PIXEL_LOOP's
# definition. A raw clone attribute escapes the switch that turns cloning off
# under ThreadSanitizer, whose programs then die before main.
# Included at configure time; also run as a test (cmake -DSOURCE_DIR=<checkout>
# -P CheckPixelLoops.cmake), which sees edits made after configuring.
block()
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(SOURCE_DIR ${CMAKE_SOURCE_DIR})
  endif()
  set(patterns platform firmware updater tests bench fuzz)
  list(TRANSFORM patterns PREPEND ${SOURCE_DIR}/)
  list(TRANSFORM patterns APPEND /*)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${patterns})
  list(FILTER sources INCLUDE REGEX "\\.(c|cc|cpp|h|hpp|inc)$")
  list(REMOVE_ITEM sources platform/sensorhw/PixelLoops.h)
  set(offenders)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} hits REGEX "target_clones")
    if(hits)
      list(APPEND offenders ${source})
    endif()
  endforeach()
  if(offenders)
    list(JOIN offenders "\n  " listing)
    message(FATAL_ERROR "Functions cloned per instruction set must use LMSX_PIXEL_LOOP "
                        "(sensorhw/PixelLoops.h), which turns cloning off under ThreadSanitizer:\n  ${listing}")
  endif()
endblock()
