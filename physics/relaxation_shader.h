#pragma once

// A relaxation shader's WGSL text and whether it takes the stones' neighbours from the grid (group 1);
// one that does gets the binning passes before it in every step.
struct RelaxationShader {
  const char* source = nullptr;
  bool readsGrid = false;
};

// WGSL source of the relaxation compute shader (physics/relaxation.wgsl, embedded at build time).
extern const char* const kRelaxationWgsl;

inline RelaxationShader relaxationShader() { return {kRelaxationWgsl, true}; }
