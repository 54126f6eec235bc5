#pragma once

// WGSL source of the relaxation compute shader (physics/relaxation.wgsl, embedded at build time).
extern const char* const kRelaxationWgsl;
