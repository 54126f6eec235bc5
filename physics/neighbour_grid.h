#pragma once

#include <cstdint>
#include <vector>

#include "physics/params.h"

// Square cells over the picture, wide enough that every stone one step can let act on a stone lies in
// the 3 x 3 cells around it. The layout must match the grid uniform of the shaders byte for byte.
struct NeighbourGrid {
  float cellSize = 0.0f;
  // Multiplies a position into cell units; 0 puts every stone in one cell.
  float inverseCell = 0.0f;
  std::uint32_t cols = 1;
  std::uint32_t rows = 1;
  std::uint32_t stoneCount = 0;
  std::uint32_t _pad[3] = {0, 0, 0};
};

static_assert(sizeof(NeighbourGrid) == 32);

// More cells cost more to sum each step than they save.
constexpr std::uint32_t kMaxGridCells = 65536;

// Largest |radius| of the stones that are present (x above -50, or not a number); NaN when any of
// them has a radius that is not a number.
float largestRadius(const std::vector<float>& stones);

// The grid for one step: a cell covers the longest reach (4 x radius x gap inflation) plus the
// longest move a neighbour can make during the same step (its max step and 1 px of clamping).
NeighbourGrid neighbourGrid(float largestRadius, const Params& params, std::uint32_t width,
                            std::uint32_t height, std::uint32_t stoneCount);

// Cell coordinate along one axis: clamped into the grid, so that stones off the picture keep their
// order and still meet their neighbours in the next cell.
inline std::uint32_t gridCellOf(float v, float inverseCell, std::uint32_t cells) {
  float c = v * inverseCell;
  c = c < 0.0f ? 0.0f : c;
  const float last = static_cast<float>(cells - 1);
  return static_cast<std::uint32_t>(c > last ? last : c);
}
