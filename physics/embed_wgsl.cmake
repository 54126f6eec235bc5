# Turns a WGSL file into a C++ source holding it as a raw string constant NAME declared in HEADER.
file(READ ${IN} WGSL)
get_filename_component(SOURCE_NAME ${IN} NAME)
file(WRITE ${OUT} "// Generated from ${SOURCE_NAME}.\n#include \"${HEADER}\"\n\nconst char* const ${NAME} = R\"quarnel_wgsl(${WGSL})quarnel_wgsl\";\n")
