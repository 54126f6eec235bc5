# Turns the WGSL file into a C++ source holding it as a raw string.
file(READ ${IN} WGSL)
file(WRITE ${OUT} "// Generated from relaxation.wgsl.\n#include \"physics/relaxation_shader.h\"\n\nconst char* const kRelaxationWgsl = R\"quarnel_wgsl(${WGSL})quarnel_wgsl\";\n")
