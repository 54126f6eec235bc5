/*
 * Measures crowding in a stone list and turns it into a gap inflation factor. countCloseStonePairs
 * buckets live stones into a grid with a counting sort. It then scans each stone's 3 × 3
 * neighbouring cells for a later stone closer than 0.8 × spacing and stops at a cap.
 * gapInflationTarget maps that count per entry into 1 .. 2.5, and stepGapInflation eases a current
 * value toward that target.
 */
#include "app/gap_inflation.h"

#include <algorithm>
#include <cstddef>

#include "core/stone.h"

namespace {

// Grid coordinate of a picture coordinate, truncated toward zero; far-off or NaN values land safely
// outside the grid instead of overflowing the integer conversion.
int gridCoord(float v, float cell) {
  float q = v / cell;
  // The negated test also catches NaN, which fails every comparison.
  if (!(q > -2.0f)) q = -2.0f;
  if (q > 1.0e8f) q = 1.0e8f;
  return static_cast<int>(q);
}

}  // namespace

int countCloseStonePairs(const std::vector<float>& stones, int rows, int cols, float spacingPx) {
  const std::size_t entries = stoneCount(stones);
  if (entries < 2 || rows < 1 || cols < 1) return 0;
  // Cells twice the spacing wide, and at least 2 px, are wider than the close distance, so any
  // close neighbour lies in the 3 × 3 cells around a stone. The two extra grid cells take
  // coordinates at or just past the edge: 100 rows with spacing 10 give 100 / 20 + 2 = 7 grid
  // rows.
  const float cell = std::max(2.0f, 2.0f * spacingPx);
  const int gridRows = static_cast<int>(static_cast<float>(rows) / cell) + 2;
  const int gridCols = static_cast<int>(static_cast<float>(cols) / cell) + 2;
  const std::size_t cells = static_cast<std::size_t>(gridRows) * static_cast<std::size_t>(gridCols);

  // Bucket the live stones by cell, keeping list order inside each cell (a counting sort).
  std::vector<int> cellOf(entries, -1);
  // Counts go into start[c + 1], and the prefix sum below makes start[c] .. start[c + 1] the slice
  // of members for cell c.
  std::vector<int> start(cells + 1, 0);
  for (std::size_t i = 0; i < entries; ++i) {
    const Stone s = stoneAt(stones, i);
    if (!isPresentAsOwnStone(s.x)) continue;
    const int gx = gridCoord(s.x, cell);
    const int gy = gridCoord(s.y, cell);
    if (gx < 0 || gx >= gridCols || gy < 0 || gy >= gridRows) continue;
    cellOf[i] = gy * gridCols + gx;
    ++start[static_cast<std::size_t>(cellOf[i]) + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  std::vector<int> members(static_cast<std::size_t>(start[cells]));
  // Running write position of each cell inside members.
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < entries; ++i) {
    if (cellOf[i] >= 0)
      members[static_cast<std::size_t>(fill[static_cast<std::size_t>(cellOf[i])]++)] = static_cast<int>(i);
  }

  const int cap = static_cast<int>(entries / 2);
  const float closeSq = (0.8f * spacingPx) * (0.8f * spacingPx);
  int count = 0;
  for (std::size_t i = 0; i < entries && count < cap; ++i) {
    const Stone s = stoneAt(stones, i);
    const float x = s.x;
    const float y = s.y;
    if (!isPresentAsOwnStone(x)) continue;
    const int gx = gridCoord(x, cell);
    const int gy = gridCoord(y, cell);
    bool capped = false;
    for (int ny = gy - 1; ny <= gy + 1 && !capped; ++ny) {
      if (ny < 0 || ny >= gridRows) continue;
      for (int nx = gx - 1; nx <= gx + 1; ++nx) {
        if (nx < 0 || nx >= gridCols) continue;
        const std::size_t c =
            static_cast<std::size_t>(ny) * static_cast<std::size_t>(gridCols) + static_cast<std::size_t>(nx);
        for (int m = start[c]; m < start[c + 1]; ++m) {
          const int j = members[static_cast<std::size_t>(m)];
          // Only later stones are checked, so each pair is seen from its earlier stone.
          if (j <= static_cast<int>(i)) continue;
          const Stone other = stoneAt(stones, static_cast<std::size_t>(j));
          const float dx = other.x - x;
          const float dy = other.y - y;
          if (dx * dx + dy * dy < closeSq) {
            ++count;
            // The break leaves only this cell, so the same stone can still be counted again from a
            // neighbouring cell.
            break;
          }
        }
        if (count >= cap) {
          capped = true;
          break;
        }
      }
    }
  }
  return count;
}

float gapInflationTarget(int closePairs, int entries) {
  if (entries <= 0) return 1.0f;
  // 30 close pairs among 100 entries give 1.45; 200 among 100 give 4, which is clamped to 2.5.
  const float target = 1.0f + 1.5f * static_cast<float>(closePairs) / static_cast<float>(entries);
  return std::clamp(target, 1.0f, 2.5f);
}

float stepGapInflation(float current, float target) {
  // From 1 toward a target of 2, the first step gives 1.08.
  return std::clamp(current + (target - current) * 0.08f, 1.0f, 2.5f);
}
