#pragma once

#include "physics/relaxation_shader.h"

// The relaxation step as a plain scan of every stone (reference/relaxation_plain_scan.wgsl), kept
// to check the program's shader against and to time it by.
extern const char* const kReferenceRelaxationWgsl;

// It reads no neighbour grid.
inline RelaxationShader plainScanShader() { return {kReferenceRelaxationWgsl, false}; }
