# Turns a WGSL file into a C++ source holding it as a raw string constant NAME declared in HEADER.
# PREFIXES, a comma-separated list of WGSL files, go in front of it: pieces that several shaders share.
set(WGSL "")
if(PREFIXES)
  string(REPLACE "," ";" PREFIX_LIST "${PREFIXES}")
  foreach(PREFIX ${PREFIX_LIST})
    file(READ ${PREFIX} PIECE)
    string(APPEND WGSL "${PIECE}\n")
  endforeach()
endif()
file(READ ${IN} SHADER)
string(APPEND WGSL "${SHADER}")
get_filename_component(SOURCE_NAME ${IN} NAME)
file(WRITE ${OUT} "// Generated from ${SOURCE_NAME}.\n#include \"${HEADER}\"\n\nconst char* const ${NAME} = R\"quarnel_wgsl(${WGSL})quarnel_wgsl\";\n")
