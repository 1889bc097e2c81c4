# The oldest platform's modules (R7): the current modules' object files
# linked again under the older release's names, against each other. Where
# the older release differs, the difference is a source list: sources that
# only the older module carries (taken out of the current one), objects it
# leaves out, and sources compiled a second time with LMSX_OLDER_RELEASE=1.
# Everything else is compiled once, for both releases.

# lmsx_older_module(<Name> [ONLY <source>...] [INSTEAD <source>...] [DROP <regex>...]
#                   [REBUILD <source>...] [TESTS <test source>...] [TEST_LINKS <target>...])
#
# Builds <Name>7 from <Name>'s objects. Sources are relative to the source
# tree. ONLY: sources of <Name>'s folder that belong to <Name>7 alone (they
# leave <Name>). INSTEAD: sources of <Name> whose objects <Name>7 leaves out
# (an ONLY source takes their place); DROP: the same by regex on the
# objects' paths. REBUILD: sources of <Name> compiled again with the
# definition.
# <Name>7 links what <Name> links, each module replaced by its older build
# where one is defined already (so modules are declared in load order).
# TESTS: test sources of <Name>'s tests that test the older module alone;
# they leave <Name>_tests and become <Name>7_tests (CTest prefix <Name>7),
# linked with TEST_LINKS too.
function(lmsx_older_module NAME)
  cmake_parse_arguments(O "" "" "ONLY;INSTEAD;DROP;REBUILD;TESTS;TEST_LINKS" ${ARGN})
  set(older ${NAME}7)
  list(TRANSFORM O_ONLY PREPEND ${CMAKE_SOURCE_DIR}/)
  list(TRANSFORM O_REBUILD PREPEND ${CMAKE_SOURCE_DIR}/)
  list(TRANSFORM O_INSTEAD PREPEND ${CMAKE_SOURCE_DIR}/)
  list(TRANSFORM O_TESTS PREPEND ${CMAKE_SOURCE_DIR}/)

  get_target_property(sources ${NAME} SOURCES)
  list(REMOVE_ITEM sources ${O_ONLY})
  set_property(TARGET ${NAME} PROPERTY SOURCES ${sources})

  # Objects are named after their sources: <source path>.o.
  set(objects $<TARGET_OBJECTS:${NAME}>)
  foreach(source ${O_REBUILD} ${O_INSTEAD})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" pattern "/${relative}.o")
    list(APPEND O_DROP "${pattern}$")
  endforeach()
  foreach(pattern ${O_DROP})
    set(objects "$<FILTER:${objects},EXCLUDE,${pattern}>")
  endforeach()
  add_library(${older} SHARED ${objects} ${O_ONLY} ${O_REBUILD})
  set_source_files_properties(${O_REBUILD} TARGET_DIRECTORY ${older} PROPERTIES COMPILE_DEFINITIONS
                              LMSX_OLDER_RELEASE=1)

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

  if(O_TESTS AND TARGET ${NAME}_tests)
    get_target_property(test_sources ${NAME}_tests SOURCES)
    list(REMOVE_ITEM test_sources ${O_TESTS})
    set_property(TARGET ${NAME}_tests PROPERTY SOURCES ${test_sources})
    add_executable(${older}_tests ${O_TESTS})
    target_link_libraries(${older}_tests PRIVATE ${older} ${O_TEST_LINKS} GTest::gtest GTest::gmock
                          GTest::gtest_main Threads::Threads)
    lmsx_test_program(${older}_tests ${older})
  endif()
endfunction()

# The loader, then the eighteen firmware modules in the loader's order of
# dependence.
lmsx_older_module(Modloader)
lmsx_older_module(Pixelbed)
lmsx_older_module(Relaymix)
lmsx_older_module(Notewell)
lmsx_older_module(Setbook)
lmsx_older_module(Rootwork)
lmsx_older_module(Portstead)
lmsx_older_module(Ironlayer)
lmsx_older_module(Framewell)
lmsx_older_module(Scribemesh)
# The older decoder kit: its linear decoder class, and no PDF417 decoder.
lmsx_older_module(Gaugeworks
  ONLY firmware/tools/inspection/L_Types_LX8Older.cpp firmware/tools/inspection/OlderLinearKit.cpp
       firmware/tools/inspection/PDF417_Types_LX8Older.cpp
  INSTEAD firmware/tools/inspection/L_Types_LX8.cpp firmware/tools/inspection/PDF417_Types_LX8.cpp)
lmsx_older_module(Runkeeper)
lmsx_older_module(Fieldlink)
lmsx_older_module(Portico)
lmsx_older_module(Hostlink)
lmsx_older_module(Watchpost)
lmsx_older_module(Startline)
lmsx_older_module(Bindworks)
lmsx_older_module(Benchline)
