# Script mode: writes the web server's page table (websRomPageIndex) to
# OUTPUT, one byte array per file of PAGES (a ;-list), each served under
# "/" and its file name.
set(arrays "")
set(entries "")
set(index 0)
foreach(page ${PAGES})
  file(READ ${page} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(name ${page} NAME)
  string(APPEND arrays "const unsigned char page${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"/${name}\", page${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from firmware/web/pages by cmake/EmbedWebPages.cmake.\n#include \"webserver/webs.h\"\n\nnamespace {\n${arrays}}  // namespace\n\nwebsRomPageIndexType websRomPageIndex[] = {\n${entries}    {nullptr, nullptr, 0},\n};\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
