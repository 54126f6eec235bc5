/*
 * Sizes the neighbour grid for one step. largestRadius finds the widest collision radius among the
 * stones that are present. neighbourGrid turns that radius, the step parameters and the picture
 * size into a cell size and cell counts, capped at kMaxGridCells.
 */
#include "physics/neighbour_grid.h"

#include <algorithm>
#include <cmath>

#include "core/stone.h"

float largestRadius(const std::vector<float>& stones) {
  float largest = 0.0f;
  for (std::size_t k = 0; k < stoneCount(stones); ++k) {
    const Stone s = stoneAt(stones, k);
    // Absent stones never come back during a step; a position that is not a number may.
    if (!isPresent(s.x) && !std::isnan(s.x)) continue;
    const float r = std::fabs(s.collision_radius);
    // NaN fails every comparison, so std::max(largest, NaN) would quietly keep largest; returning
    // at once lets any NaN radius reach the caller.
    if (std::isnan(r)) return r;
    largest = std::max(largest, r);
  }
  return largest;
}

NeighbourGrid neighbourGrid(float largestRadius, const Params& params, std::uint32_t width,
                            std::uint32_t height, std::uint32_t stoneCount) {
  NeighbourGrid grid;
  grid.stoneCount = stoneCount;
  const double r = std::fabs(double{largestRadius});
  const double g = std::fabs(double{params.gap_inflation});
  const double reach = 4.0 * r * g;
  const double move = r * g * std::fabs(double{params.max_step_scale}) + 1.0;
  // The margin covers the rounding of positions, distances and cell coordinates in f32.
  double cell = (reach + move) * (1.0 + 1.0 / 512.0) + 1.0 / 16.0;
  const double w = std::max(width, 1u), h = std::max(height, 1u);
  // One cell covers the whole picture here. inverseCell stays 0 and cols and rows stay 1, so every
  // stone lands in that cell.
  if (!std::isfinite(cell) || (cell >= w && cell >= h)) {
    grid.cellSize = std::isfinite(cell) ? static_cast<float>(cell) : INFINITY;
    return grid;
  }
  cell = std::max(cell, std::sqrt(w * h / kMaxGridCells));
  auto count = [&](double side) { return std::max(std::ceil(side / cell), 1.0); };
  while (count(w) * count(h) > kMaxGridCells) cell *= 1.0625;
  grid.cellSize = static_cast<float>(cell);
  grid.inverseCell = static_cast<float>(1.0 / cell);
  grid.cols = static_cast<std::uint32_t>(count(w));
  grid.rows = static_cast<std::uint32_t>(count(h));
  return grid;
}
