#pragma once

// WGSL source of the passes that bin the stones into the neighbour grid (physics/neighbour_grid.wgsl,
// embedded at build time).
extern const char* const kNeighbourGridWgsl;
