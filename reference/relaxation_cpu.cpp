/*
 * Runs the relaxation step on the CPU with two ways of finding neighbours: a scan of every stone
 * and a grid binned at the start of the step. Both hand a visitor to stepStones, which walks the
 * stones in index order, applies the mask and border rules, and asks moveOf for each live stone's
 * move. Stones are updated in place, so later stones see earlier stones' new positions. The force
 * sums therefore depend on the order in which neighbours are visited.
 */
#include "reference/relaxation_cpu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "physics/neighbour_grid.h"
#include "reference/initial_shader_tuning.h"

Params referenceParams() {
  Params p;
  p.diameter = 20.0f;
  p.nudge = 1.0f;
  p.attract = 1.0f;
  p.curve_or_aggression = 1.0f;
  p.use_shading = 1;
  p.threshold = 0.5f;
  // gap_inflation is set after the shared tuning, so it is 1.0 whatever that tuning writes.
  setInitialShaderTuning(p);
  p.gap_inflation = 1.0f;
  return p;
}

namespace {

// Flat index with x and y clamped to the edges, so x = -2 reads column 0. The index is also used
// on the mask, which must have the density's size and be continuous.
std::size_t clampedAt(const cv::Mat& density, int x, int y) {
  return std::size_t(std::clamp(y, 0, density.rows - 1)) * density.cols +
         std::size_t(std::clamp(x, 0, density.cols - 1));
}

// The move of the live stone i at pixel (ix, iy), before the border rules; forEachNeighbour(i, visit)
// calls visit(j) for every j that may be within reach of stone i, in increasing order.
template <typename ForEachNeighbour>
cv::Point2f moveOf(const std::vector<float>& s, std::size_t i, const cv::Mat& density, const Params& p,
                   ForEachNeighbour forEachNeighbour) {
  const float* d = density.ptr<float>();
  const float px = s[i * 4], py = s[i * 4 + 1], pz = s[i * 4 + 2];
  const int ix = int(px), iy = int(py);
  const float localD = d[clampedAt(density, ix, iy)];
  const float myCol = pz * p.gap_inflation;
  float mult = 1.0f;
  // In shaded mode, dark areas widen the spacing: localD 0.2 with curve 1 and spacing_scale 1
  // gives mult 1.8. Otherwise the spacing shrinks below fade_range, by up to 40% times
  // curve_or_aggression at localD 0.
  if (p.use_shading == 1) {
    mult = 1.0f + std::pow(std::max(0.0f, 1.0f - localD), p.curve_or_aggression) * p.spacing_scale;
  } else if (localD < p.fade_range) {
    mult = 1.0f - (p.fade_range - localD) / p.fade_range * p.curve_or_aggression * 0.40f;
  }
  const float myEff = myCol * mult, maxReach = myCol * 4.0f;
  float dvx = 0.0f, dvy = 0.0f;
  forEachNeighbour(i, [&](std::size_t j) {
    if (j == i) return;
    const float* op = &s[j * 4];
    // Removed stones sit at -100.
    if (op[0] <= -50.0f) return;
    const float dx = px - op[0], dy = py - op[1];
    if (std::fabs(dx) > maxReach || std::fabs(dy) > maxReach) return;
    const float req = myEff + op[2] * mult;
    // Written as the shader writes it, so that a position that is not a number fails it too.
    if (!(std::fabs(dx) <= 1.5f * req && std::fabs(dy) <= 1.5f * req)) return;
    const float dist = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
    // 1 for equal sizes and rising toward 2 as the other stone outweighs this one, so the smaller
    // stone yields more.
    const float massYield = 2.0f * op[2] / (pz + op[2]);
    float gain = 0.0f;
    // Overlap pushes away from j in proportion to its depth. Between req and 1.2*req a small push
    // fades linearly to zero: dist 1.1*req gives half of 0.05*req, times massYield.
    if (dist < req) {
      gain = (req - dist) / req * req * p.collision_repulsion * massYield;
    } else if (dist < 1.2f * req) {
      gain = (1.0f - (dist - req) / (0.2f * req)) * 0.05f * req * massYield;
    }
    dvx += dx / dist * gain;
    dvy += dy / dist * gain;
  });
  // Central difference over four pixels, with clamped reads at the edges.
  const float gx = d[clampedAt(density, ix + 2, iy)] - d[clampedAt(density, ix - 2, iy)];
  const float gy = d[clampedAt(density, ix, iy + 2)] - d[clampedAt(density, ix, iy - 2)];
  // The pull up the density gradient applies only in mid-tones.
  if (p.use_shading == 1 && localD > 0.05f && localD < 0.95f) {
    dvx += gx * (p.attract * p.gradient_boost);
    dvy += gy * (p.attract * p.gradient_boost);
  } else if (p.use_shading == 0 && localD > 0.02f && localD < 0.98f) {
    const float boost = p.gradient_boost + p.curve_or_aggression * p.attraction_boost;
    dvx += gx * (p.attract * boost);
    dvy += gy * (p.attract * boost);
  }
  dvx *= p.damping * p.nudge;
  dvy *= p.damping * p.nudge;
  const float gradMag = std::sqrt(gx * gx + gy * gy);
  // In unshaded mode, below threshold + 0.15, the downhill part of the move is removed, scaled by
  // curve_or_aggression. At curve 1 only the sideways and uphill parts remain.
  if (p.use_shading == 0 && p.curve_or_aggression > 0.0f && gradMag > 0.001f) {
    const float ux = gx / gradMag, uy = gy / gradMag, outward = dvx * ux + dvy * uy;
    if (outward < 0.0f && localD < p.threshold + 0.15f) {
      dvx -= ux * outward * p.curve_or_aggression;
      dvy -= uy * outward * p.curve_or_aggression;
    }
  }
  const float maxStep = myCol * p.max_step_scale, len = std::sqrt(dvx * dvx + dvy * dvy);
  if (len > maxStep) {
    dvx *= maxStep / len;
    dvy *= maxStep / len;
  }
  return {dvx, dvy};
}

// One step over every stone, each moved in place before the next one looks at it.
template <typename ForEachNeighbour>
void stepStones(std::vector<float>& s, const cv::Mat& density, const cv::Mat& mask, const Params& p,
                ForEachNeighbour forEachNeighbour) {
  const int w = density.cols, h = density.rows;
  const std::size_t n = s.size() / 4;
  const float* d = density.ptr<float>();
  const std::uint8_t* m = mask.ptr<std::uint8_t>();
  for (std::size_t i = 0; i < n; ++i) {
    float* st = &s[i * 4];
    const float px = st[0], py = st[1];
    if (px < -50.0f) continue;
    const int ix = int(px), iy = int(py);
    // A stone outside the picture is removed by moving it to (-100, -100).
    if (ix < 0 || ix >= w || iy < 0 || iy >= h) {
      st[0] = st[1] = -100.0f;
      continue;
    }
    const std::uint8_t mv = m[clampedAt(density, ix, iy)];
    // Mask 1 freezes a stone; in active mode only stones on mask 2 move.
    if (mv == 1 || (p.active_mode == 1 && mv != 2)) continue;
    if (mv == 3 || d[clampedAt(density, ix, iy)] < p.density_kill) {
      st[0] = st[1] = -100.0f;
      continue;
    }
    const cv::Point2f move = moveOf(s, i, density, p, forEachNeighbour);
    const float nx = px + move.x, ny = py + move.y;
    // A move that leaves the picture is dropped. nx = -0.4 truncates to 0, passes this test and is
    // clamped to 0.
    if (int(nx) >= 0 && int(nx) < w && int(ny) >= 0 && int(ny) < h) {
      st[0] = std::clamp(nx, 0.0f, float(w - 1));
      st[1] = std::clamp(ny, 0.0f, float(h - 1));
    }
  }
}

// Visits every index including i itself, which moveOf skips.
auto everyStone(std::size_t n) {
  return [n](std::size_t, auto visit) {
    for (std::size_t j = 0; j < n; ++j) visit(j);
  };
}

constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;

}  // namespace

void referenceStep(std::vector<float>& stones, const cv::Mat& density, const cv::Mat& mask, const Params& p) {
  stepStones(stones, density, mask, p, everyStone(stones.size() / 4));
}

cv::Point2f referenceMove(const std::vector<float>& stones, std::size_t index, const cv::Mat& density,
                          const Params& p) {
  return moveOf(stones, index, density, p, everyStone(stones.size() / 4));
}

void binnedStep(std::vector<float>& stones, const cv::Mat& density, const cv::Mat& mask, const Params& p) {
  const std::size_t n = stones.size() / 4;
  const NeighbourGrid grid =
      neighbourGrid(largestRadius(stones), p, static_cast<std::uint32_t>(density.cols),
                    static_cast<std::uint32_t>(density.rows), static_cast<std::uint32_t>(n));
  // Counting sort by cell; filling in index order leaves every cell's list sorted.
  std::vector<std::uint32_t> cellOf(n, kNoCell);
  // Counts go into start[c + 1], and the prefix sum turns them into cell offsets: counts 2, 0, 3
  // give starts 0, 2, 2, 5.
  std::vector<std::uint32_t> start(std::size_t{grid.cols} * grid.rows + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = stones[i * 4], y = stones[i * 4 + 1];
    // Positions that are not finite never pass the pair tests, so they need no cell.
    if (!(x > -50.0f) || !std::isfinite(x) || !std::isfinite(y)) continue;
    cellOf[i] =
        gridCellOf(y, grid.inverseCell, grid.rows) * grid.cols + gridCellOf(x, grid.inverseCell, grid.cols);
    ++start[cellOf[i] + 1];
  }
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  std::vector<std::uint32_t> members(start.back());
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < n; ++i)
    if (cellOf[i] != kNoCell) members[fill[cellOf[i]]++] = static_cast<std::uint32_t>(i);

  stepStones(stones, density, mask, p, [&](std::size_t i, auto visit) {
    // A stone without a cell sees no neighbours.
    if (cellOf[i] == kNoCell) return;
    const std::uint32_t cx = cellOf[i] % grid.cols, cy = cellOf[i] / grid.cols;
    // The 3 x 3 runs, merged by index.
    std::uint32_t at[9], stop[9];
    int runs = 0;
    // max(c, 1) - 1 avoids unsigned wrap at 0. A corner cell gathers 4 runs and an inner cell 9.
    for (std::uint32_t y = std::max(cy, 1u) - 1; y <= std::min(cy + 1, grid.rows - 1); ++y) {
      for (std::uint32_t x = std::max(cx, 1u) - 1; x <= std::min(cx + 1, grid.cols - 1); ++x) {
        at[runs] = start[y * grid.cols + x];
        stop[runs] = start[y * grid.cols + x + 1];
        ++runs;
      }
    }
    // Each round emits the smallest head index among the runs, so the sums add in the full scan's
    // order.
    for (;;) {
      int best = -1;
      for (int r = 0; r < runs; ++r)
        if (at[r] < stop[r] && (best < 0 || members[at[r]] < members[at[best]])) best = r;
      if (best < 0) break;
      visit(members[at[best]++]);
    }
  });
}
