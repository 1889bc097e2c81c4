# One file of the flash image, gzip-compressed without name or time stamp:
#   cmake -DSOURCE=<built module> -DDESTINATION=<x.gz> -DGZIP=<gzip> -P StageFlashFile.cmake
#   cmake -DIMAGE=<image name> -DDESTINATION=<x.gz> -DGZIP=<gzip> -P StageFlashFile.cmake
#   cmake -DSOURCE=<built module> -DDESTINATION=<x.out> -DPLAIN=ON -P StageFlashFile.cmake
# A module loses its RUNPATH: on the sensor its needed libraries are the
# modules loaded before it. PLAIN stages it uncompressed, as a module that is
# loaded from the shell lies on the RAM disk.
get_filename_component(folder ${DESTINATION} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
set(plain ${DESTINATION}.plain)
if(DEFINED IMAGE)
  file(WRITE ${plain} "simulated configuration image ${IMAGE}\n")
else()
  file(COPY_FILE ${SOURCE} ${plain})
  file(RPATH_REMOVE FILE ${plain})
endif()
if(PLAIN)
  file(RENAME ${plain} ${DESTINATION})
  return()
endif()
execute_process(COMMAND ${GZIP} -9 -n -c ${plain} OUTPUT_FILE ${DESTINATION}.part RESULT_VARIABLE status)
file(REMOVE ${plain})
if(NOT status EQUAL 0)
  file(REMOVE ${DESTINATION}.part)
  message(FATAL_ERROR "gzip of ${DESTINATION} failed: ${status}")
endif()
file(RENAME ${DESTINATION}.part ${DESTINATION})
