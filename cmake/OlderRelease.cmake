# The oldest platform's modules (R7): the current modules' object files
# linked again under the older release's names, against each other. Where
# the older release differs, the difference is a source list: sources that
# only the older module carries (taken out of the current one) and objects
# it leaves out. Everything else is compiled once, for both releases.

# lmsx_older_module(<Name> [ONLY <source>...] [INSTEAD <source>...])
#
# Builds <Name>7 from <Name>'s objects. Sources are relative to the source
# tree. ONLY: sources of <Name>'s folder that belong to <Name>7 alone (they
# leave <Name>). INSTEAD: sources of <Name> whose objects <Name>7 leaves out
# (an ONLY source takes their place).
# <Name>7 links what <Name> links, each module replaced by its older build
# where one is defined already (so modules are declared in load order).
function(lmsx_older_module NAME)
  cmake_parse_arguments(O "" "" "ONLY;INSTEAD" ${ARGN})
  set(older ${NAME}7)
  list(TRANSFORM O_ONLY PREPEND ${CMAKE_SOURCE_DIR}/)

  get_target_property(sources ${NAME} SOURCES)
  list(REMOVE_ITEM sources ${O_ONLY})
  set_property(TARGET ${NAME} PROPERTY SOURCES ${sources})

  lmsx_objects_without(objects ${NAME} ${O_INSTEAD})
  add_library(${older} SHARED ${objects} ${O_ONLY})

  get_target_property(includes ${NAME} INCLUDE_DIRECTORIES)
  get_target_property(interface_includes ${NAME} INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(${older} PROPERTIES INCLUDE_DIRECTORIES "${includes}"
                                            INTERFACE_INCLUDE_DIRECTORIES "${interface_includes}")
  get_target_property(links ${NAME} LINK_LIBRARIES)
  set(older_links "")
  foreach(link ${links})
    if(TARGET ${link}7)
      list(APPEND older_links ${link}7)
    else()
      list(APPEND older_links ${link})
    endif()
  endforeach()
  target_link_libraries(${older} PUBLIC ${older_links})
endfunction()

# The loader, then the eighteen firmware modules in the loader's order of
# dependence.
# The loader reads no hardware id, loads the kit without its PDF417 decoder
# and gives each Dale family one FPGA image.
lmsx_older_module(Modloader
  ONLY firmware/boot/modloader/LoaderReleaseOlder.cpp
  INSTEAD firmware/boot/modloader/LoaderRelease.cpp)
# The two older region classes, which no code creates.
lmsx_older_module(Pixelbed
  ONLY firmware/vision/ImageProcessing/ROI/CompositeLineROI.cpp firmware/vision/ImageProcessing/ROI/SpokesROI.cpp)
lmsx_older_module(Relaymix)
lmsx_older_module(Notewell)
lmsx_older_module(Setbook)
# No remote command channel: slot 10 is the tool task's, so the channel's
# messages have no receiver (the senders ask Rootwork for it).
lmsx_older_module(Rootwork
  ONLY firmware/runtime/rootwork/RemoteCommandReceiverOlder.cpp
  INSTEAD firmware/runtime/rootwork/RemoteCommandReceiver.cpp)
lmsx_older_module(Portstead)
# The oldest FPGA reloads the video output by itself.
lmsx_older_module(Ironlayer
  ONLY firmware/hal/CpApexNtscAutoload.cpp firmware/hal/CamHalNtscAutoload.cpp)
# The video freeze over that reload, and the interrupt handler's idle
# registrations of the oldest FPGA's engines.
lmsx_older_module(Framewell
  ONLY firmware/acquisition/CamTaskNtscUpdate.cpp firmware/acquisition/GlobISRIdleRegistrations.cpp)
lmsx_older_module(Scribemesh)
# The older decoder kit: its linear decoder class, and no PDF417 decoder.
lmsx_older_module(Gaugeworks
  ONLY firmware/tools/inspection/L_Types_LX8Older.cpp firmware/tools/inspection/OlderLinearKit.cpp
       firmware/tools/inspection/PDF417_Types_LX8Older.cpp
  INSTEAD firmware/tools/inspection/L_Types_LX8.cpp firmware/tools/inspection/PDF417_Types_LX8.cpp)
# The tool task.
lmsx_older_module(Runkeeper
  ONLY firmware/inspection/ToolTask.cpp)
# The fieldbus without the remote command channel: none of its sources, and
# no task for the start-up.
file(GLOB remote_command_sources RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/firmware/fieldbus/rcmd/*.cpp)
lmsx_older_module(Fieldlink
  ONLY firmware/fieldbus/RemoteCommandChannelOlder.cpp
  INSTEAD ${remote_command_sources})
lmsx_older_module(Portico)
lmsx_older_module(Hostlink)
lmsx_older_module(Watchpost)
lmsx_older_module(Startline)
# The bindings make the tool task's singleton when they are built.
lmsx_older_module(Bindworks
  ONLY firmware/bindings/ReleaseTasksOlder.cpp
  INSTEAD firmware/bindings/ReleaseTasks.cpp)
lmsx_older_module(Benchline)

# The older modules' own differences, tested over the older modules: one
# program of the test sources in the modules' tests/older/ folders.
file(GLOB older_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/firmware/*/tests/older/*.cpp
     ${CMAKE_SOURCE_DIR}/firmware/*/*/tests/older/*.cpp)
add_executable(R7Modules_tests ${older_tests})
# The older product module carries the older kit's stubs that the tools bind to.
target_link_libraries(R7Modules_tests PRIVATE Pixelbed7 Framewell7 Runkeeper7 Fieldlink7 Bindworks7 R7Vorn GTest::gtest GTest::gmock
  GTest::gtest_main Threads::Threads)
target_link_options(R7Modules_tests PRIVATE LINKER:--no-as-needed)
lmsx_test_program(R7Modules_tests R7Modules)

# What the R7 modules carry that the current ones do not, and the reverse.
function(lmsx_older_exports_test NAME)
  cmake_parse_arguments(E "" "" "OLDER_ONLY;CURRENT_ONLY" ${ARGN})
  add_test(NAME R7Modules.exports.${NAME}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DCURRENT=$<TARGET_FILE:${NAME}> -DOLDER=$<TARGET_FILE:${NAME}7>
            "-DOLDER_ONLY=${E_OLDER_ONLY}" "-DCURRENT_ONLY=${E_CURRENT_ONLY}"
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckOlderExports.cmake)
  set_tests_properties(R7Modules.exports.${NAME} PROPERTIES TIMEOUT ${LMSX_TEST_TIMEOUT})
endfunction()
lmsx_older_exports_test(Pixelbed
  OLDER_ONLY "lmsx::CompositeLineROI::~CompositeLineROI()" "lmsx::SpokesROI::recomputeSpokes()")
lmsx_older_exports_test(Ironlayer OLDER_ONLY "lmsx::CamHal::enableNtscAutoload()")
lmsx_older_exports_test(Framewell
  OLDER_ONLY "lmsx::CamTask::disableNtscUpdate(int)" "lmsx::GlobISR::registerVDOQIdleMsg(lmsx::TASK_ID, unsigned short)")
lmsx_older_exports_test(Runkeeper OLDER_ONLY "lmsx::ToolTask::Instance()")
lmsx_older_exports_test(Fieldlink CURRENT_ONLY "lmsx::RemoteCmdTask::Instance()")
