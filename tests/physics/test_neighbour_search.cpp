// The neighbour grid: its cell size and shape, the binned CPU loop against the full-scan loop, and the
// device's binned search against the plain-scan reference shader, bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "physics/neighbour_grid.h"
#include "physics_test_support.h"
#include "reference/relaxation_cpu.h"

using namespace physics_test;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(NeighbourGrid, CellCoversTheReachAndTheNeighboursMoveWithinTheCellCap) {
  struct Case {
    const char* name;
    float radius, gapInflation, maxStepScale;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"typical", 6.0f, 1.0f, 0.8f, 2000, 2000},
      {"gap inflation and a long step", 3.0f, 2.5f, 3.0f, 900, 400},
      {"negative factors count by size", 3.0f, -1.5f, -0.8f, 900, 400},
      {"tiny stones on a big picture grow the cell", 0.1f, 1.0f, 0.8f, 20000, 15000},
      {"no radius", 0.0f, 1.0f, 0.8f, 300, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Params p = defaultParams();
    p.gap_inflation = c.gapInflation;
    p.max_step_scale = c.maxStepScale;
    const NeighbourGrid g = neighbourGrid(c.radius, p, c.width, c.height, 7);
    const float reach = 4.0f * c.radius * std::fabs(c.gapInflation);
    const float move = c.radius * std::fabs(c.gapInflation * c.maxStepScale) + 1.0f;
    EXPECT_GE(g.cellSize, reach + move);
    // One cell unit as the shader computes it never exceeds the cell size.
    EXPECT_GE(1.0f / g.inverseCell, reach + move);
    EXPECT_LE(std::uint64_t{g.cols} * g.rows, kMaxGridCells);
    EXPECT_GE(g.cols * g.cellSize, float(c.width));
    EXPECT_GE(g.rows * g.cellSize, float(c.height));
    EXPECT_GT(g.cols, 1u);
    EXPECT_EQ(g.stoneCount, 7u);
  }
}

TEST(NeighbourGrid, ReachBeyondThePictureOrNotANumberMakesOneCell) {
  Params p = defaultParams();
  const struct {
    const char* name;
    float radius;
    std::uint32_t width, height;
  } cases[] = {{"reach wider than the picture", 400.0f, 900, 400},
               {"infinite radius", kInf, 900, 400},
               {"radius not a number", kNaN, 900, 400},
               {"one-pixel picture", 0.5f, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NeighbourGrid g = neighbourGrid(c.radius, p, c.width, c.height, 3);
    EXPECT_EQ(g.cols, 1u);
    EXPECT_EQ(g.rows, 1u);
    EXPECT_EQ(g.inverseCell, 0.0f);
  }
  p.gap_inflation = kNaN;
  EXPECT_EQ(neighbourGrid(3.0f, p, 900, 400, 3).cols, 1u);
}

TEST(NeighbourGrid, LargestRadiusSkipsAbsentStonesAndKeepsNotANumber) {
  EXPECT_EQ(largestRadius({1.0f, 1.0f, 2.0f, 0.0f, -50.0f, 1.0f, 9.0f, 0.0f, 3.0f, 3.0f, -4.0f, 0.0f}), 4.0f);
  EXPECT_EQ(largestRadius({-100.0f, -100.0f, -100.0f, -100.0f}), 0.0f);
  EXPECT_EQ(largestRadius({kNaN, 1.0f, 5.0f, 0.0f, 3.0f, 3.0f, 1.0f, 0.0f}), 5.0f);
  EXPECT_TRUE(std::isnan(largestRadius({3.0f, 3.0f, 1.0f, 0.0f, 4.0f, 4.0f, kNaN, 0.0f})));
}

// Crowded random stones of mixed sizes on a shaded picture, some off it and some absent; every
// neighbour moves before the stones after it in the list read it, as far as its step lets it.
Design crowdedDesign(std::mt19937& rng, int w, int h, int count, float rMin, float rMax) {
  Design design(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      design.density.at<float>(y, x) = 0.5f + 0.4f * std::sin(x / 17.0f) * std::cos(y / 13.0f);
  std::uniform_real_distribution<float> ux(-3.0f, w + 3.0f), uy(-3.0f, h + 3.0f), ur(rMin, rMax);
  for (int k = 0; k < count; ++k) {
    const float r = ur(rng);
    design.add(ux(rng), uy(rng), r, 0.9f * r);
  }
  design.add(-100.0f, -100.0f, 50.0f, 50.0f);
  design.add(-50.0f, 10.0f, 50.0f, 50.0f);
  return design;
}

TEST(BinnedCpuStep, EqualsTheFullScanBitForBitOverThirtySteps) {
  struct Case {
    const char* name;
    int width, height, count;
    float rMin, rMax;
    std::uint32_t useShading;
    float gapInflation, maxStepScale;
  };
  const Case cases[] = {
      {"even stones, shading", 160, 120, 300, 2.5f, 3.0f, 1, 1.0f, 0.8f},
      {"mixed sizes, line aggression", 160, 120, 250, 0.5f, 7.0f, 0, 1.0f, 0.8f},
      {"gap inflation 2.5", 120, 200, 200, 1.0f, 3.0f, 1, 2.5f, 0.8f},
      {"long steps", 200, 200, 400, 2.0f, 3.0f, 1, 1.0f, 4.0f},
      {"big stones, one cell", 40, 30, 60, 10.0f, 12.0f, 1, 1.0f, 0.8f},
  };
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Design design = crowdedDesign(rng, c.width, c.height, c.count, c.rMin, c.rMax);
    Params p = referenceParams();
    p.use_shading = c.useShading;
    p.gap_inflation = c.gapInflation;
    p.max_step_scale = c.maxStepScale;
    p.collision_repulsion = 3.0f;
    std::vector<float> full = design.stones, binned = design.stones;
    for (int step = 0; step < 30; ++step) {
      referenceStep(full, design.density, design.mask, p);
      binnedStep(binned, design.density, design.mask, p);
      ASSERT_EQ(firstDifference(binned, full), -1) << "step " << step;
    }
    EXPECT_NE(full, design.stones);
  }
}

TEST(BinnedCpuStep, StonesWithoutAFinitePositionOrRadiusMatchTheFullScan) {
  const struct {
    const char* name;
    std::vector<cv::Vec4f> extra;
  } cases[] = {
      {"positions", {{kNaN, 40.0f, 3.0f, 3.0f}, {50.0f, kInf, 3.0f, 3.0f}, {-kInf, 20.0f, 3.0f, 3.0f}}},
      {"radius not a number", {{30.0f, 30.0f, kNaN, 3.0f}}},
      {"infinite radius", {{60.0f, 30.0f, kInf, 3.0f}}},
  };
  std::mt19937 rng(8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Design design = crowdedDesign(rng, 100, 80, 120, 2.0f, 4.0f);
    for (const cv::Vec4f& s : c.extra) design.add(s[0], s[1], s[2], s[3]);
    const Params p = referenceParams();
    std::vector<float> full = design.stones, binned = design.stones;
    for (int step = 0; step < 3; ++step) {
      referenceStep(full, design.density, design.mask, p);
      binnedStep(binned, design.density, design.mask, p);
      ASSERT_EQ(firstDifference(binned, full), -1) << "step " << step;
    }
  }
}

class NeighbourSearchAgainstReference : public AgainstReference {};

// Wide spacing on faint shading, so that a neighbour exactly one reach away, even on the diagonal,
// still pushes.
Params probeParams() {
  Params p = defaultParams();
  p.use_shading = 1;
  p.curve_or_aggression = 1.0f;
  p.spacing_scale = 3.0f;
  return p;
}

// Picture and stones for the probes: faint shading (density 0.1) on a w x h picture.
Design probePicture(int w, int h) { return Design(w, h, 0.1f); }

// A moving stone with pinned neighbours exactly `reach` away in the eight directions (those that fall
// off the picture left out, as the step would remove them), each a little smaller than the last so
// that the pushes never cancel out.
void addCluster(Design& d, float x, float y, float radius, float reach, float neighbourRadius, bool active) {
  const int mover = d.add(x, y, radius, radius);
  if (active) d.setMask(int(x), int(y), kActive);
  (void)mover;
  int k = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const float nx = x + dx * reach, ny = y + dy * reach;
      ++k;
      if (nx < 0.0f || ny < 0.0f || nx >= d.density.cols || ny >= d.density.rows) continue;
      d.add(nx, ny, neighbourRadius - 0.04f * k, 1.0f);
      if (!active) d.setMask(int(nx), int(ny), kFreeze);
    }
  }
}

// Clusters on the cell edges of the grid the step will use (exactly on one, just either side of it),
// three cells apart, and along the four borders of the picture.
Design edgeDesign(bool active, float gapInflation) {
  constexpr float kRadius = 2.5f;
  Design d = probePicture(400, 300);
  Params p = probeParams();
  p.gap_inflation = gapInflation;
  const NeighbourGrid grid = neighbourGrid(kRadius, p, 400, 300, 1);
  const float reach = 4.0f * kRadius * gapInflation, cell = 1.0f / grid.inverseCell;
  const float offsets[3] = {0.0f, 0.02f, -0.02f};
  for (std::uint32_t ky = 1; ky + 1 < grid.rows; ky += 3)
    for (std::uint32_t kx = 1; kx + 1 < grid.cols; kx += 3)
      addCluster(d, kx * cell + offsets[kx / 3 % 3], ky * cell + offsets[ky / 3 % 3], kRadius, reach, 2.4f,
                 active);
  addCluster(d, 0.3f, 150.0f, kRadius, reach, 2.4f, active);
  addCluster(d, 399.6f, 100.0f, kRadius, reach, 2.4f, active);
  addCluster(d, 200.0f, 0.2f, kRadius, reach, 2.4f, active);
  addCluster(d, 120.0f, 299.9f, kRadius, reach, 2.4f, active);
  return d;
}

// One large moving stone among small pinned ones scattered through its reach, and small moving stones
// with small pinned neighbours at their own reach; the large stone sets the cell size.
Design mixedDesign() {
  Design d = probePicture(300, 200);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  d.add(150.0f, 100.0f, 8.0f, 8.0f);
  for (int k = 0; k < 40; ++k) {
    const float x = 150.0f + 32.0f * unit(rng), y = 100.0f + 32.0f * unit(rng);
    if (int(x) == 150 && int(y) == 100) continue;
    d.add(x, y, 1.0f + 0.5f * unit(rng), 1.0f);
    d.setMask(int(x), int(y), kFreeze);
  }
  addCluster(d, 40.0f, 40.0f, 1.0f, 4.0f, 0.9f, false);
  addCluster(d, 250.0f, 170.0f, 1.2f, 4.8f, 1.1f, false);
  return d;
}

// Stones the step removes (on Delete, below the kill density, off the picture, exactly at -50) and
// absent ones, all beyond the reach of the moving stones, beside clusters.
Design removalDesign() {
  Design d = probePicture(300, 200);
  addCluster(d, 60.0f, 60.0f, 2.5f, 10.0f, 2.4f, false);
  addCluster(d, 200.0f, 60.0f, 2.5f, 10.0f, 2.4f, false);
  for (int k = 0; k < 10; ++k) {
    d.add(20.0f + 25.0f * k, 170.0f, 2.0f, 2.0f);
    d.setMask(20 + 25 * k, 170, kDelete);
    d.add(20.0f + 25.0f * k, 190.0f, 2.0f, 2.0f);
  }
  for (int y = 185; y < 200; ++y)
    for (int x = 0; x < 300; ++x) d.density.at<float>(y, x) = 0.001f;
  d.add(330.0f, 60.0f, 2.0f, 2.0f);
  d.add(120.0f, -20.0f, 2.0f, 2.0f);
  d.add(-30.0f, 100.0f, 2.0f, 2.0f);
  d.add(-50.0f, 60.0f, 2.0f, 2.0f);
  d.add(-100.0f, -100.0f, 50.0f, 50.0f);
  return d;
}

// Clusters beside a far pinned stone whose radius makes the grid one cell.
Design oneCellDesign(float radius) {
  Design d = probePicture(300, 200);
  addCluster(d, 60.0f, 60.0f, 2.5f, 10.0f, 2.4f, false);
  addCluster(d, 200.0f, 120.0f, 2.5f, 10.0f, 2.4f, false);
  d.add(290.0f, 10.0f, radius, 1.0f);
  d.setMask(290, 10, kFreeze);
  return d;
}

// A picture so narrow that the grid is `columns` cells wide, with clusters in its last column: their
// neighbours on the left lie in the first column, of the same row of cells and of the rows above and
// below.
Design narrowDesign(std::uint32_t columns) {
  constexpr float kRadius = 2.5f, kReach = 10.0f;
  const int w = columns == 1 ? 12 : 26;
  Design d = probePicture(w, 200);
  const NeighbourGrid grid = neighbourGrid(kRadius, probeParams(), w, 200, 1);
  EXPECT_EQ(grid.cols, columns);
  EXPECT_GT(grid.rows, 3u);
  const float x = (grid.cols - 1) * grid.cellSize + 0.5f * (w - (grid.cols - 1) * grid.cellSize);
  for (float y = 12.0f; y < 190.0f; y += 31.0f) addCluster(d, x, y, kRadius, kReach, 2.4f, false);
  return d;
}

Design onePixelDesign() {
  Design d(1, 1, 0.6f);
  d.add(0.7f, 0.2f, 0.05f, 0.05f);
  d.add(-100.0f, -100.0f, 0.1f, 0.1f);
  d.add(3.0f, 0.5f, 0.1f, 0.1f);
  d.add(0.3f, -4.0f, 0.1f, 0.1f);
  return d;
}

struct ProbeCase {
  const char* name;
  Design design;
  bool active;
  float gapInflation;
  int minMoved;
};

std::vector<ProbeCase> probeCases() {
  return {
      {"cell edges and borders, frozen", edgeDesign(false, 1.0f), false, 1.0f, 65},
      {"cell edges and borders, active area", edgeDesign(true, 1.0f), true, 1.0f, 65},
      {"cell edges, gap inflation 2.5", edgeDesign(false, 2.5f), false, 2.5f, 10},
      {"mixed radii", mixedDesign(), false, 1.0f, 2},
      {"removals", removalDesign(), false, 1.0f, 2},
      {"radius not a number", oneCellDesign(kNaN), false, 1.0f, 2},
      {"huge radius", oneCellDesign(1e30f), false, 1.0f, 2},
      {"one-pixel picture", onePixelDesign(), false, 1.0f, 0},
      {"grid two cells wide", narrowDesign(2), false, 1.0f, 6},
      {"grid one cell wide", narrowDesign(1), false, 1.0f, 6},
  };
}

int movedStones(const std::vector<float>& before, const std::vector<float>& after) {
  int moved = 0;
  for (std::size_t k = 0; k + 3 < before.size(); k += 4)
    if (after[k] > -50.0f && (after[k] != before[k] || after[k + 1] != before[k + 1])) ++moved;
  return moved;
}

TEST_F(NeighbourSearchAgainstReference, StepEqualsThePlainScanBitForBit) {
  for (const ProbeCase& c : probeCases()) {
    SCOPED_TRACE(c.name);
    Params p = probeParams();
    p.active_mode = c.active ? 1 : 0;
    p.gap_inflation = c.gapInflation;
    const auto want = run(reference(), c.design, p, 2);
    const auto got = run(gpu(), c.design, p, 2);
    EXPECT_EQ(firstDifference(got, want), -1);
    EXPECT_GE(movedStones(c.design.stones, want), c.minMoved);
  }
}

// A fresh object's first design has small stones, so that the grid of the larger ones must come from
// their own upload.
TEST_F(NeighbourSearchAgainstReference, NewUploadWithLargerStonesGetsItsOwnGrid) {
  GpuPhysics fresh;
  ASSERT_TRUE(fresh.isReady());
  Design small = probePicture(400, 300);
  for (int k = 0; k < 20; ++k) addCluster(small, 15.0f + 19.0f * k, 150.0f, 0.5f, 2.0f, 0.45f, false);
  const Params p = probeParams();
  run(fresh, small, p);
  const Design large = edgeDesign(false, 1.0f);
  const auto got = run(fresh, large, p);
  EXPECT_EQ(firstDifference(got, run(reference(), large, p)), -1);
}

// The same picture and count with larger radii (a new stone size) is an edit that keeps the buffers;
// its grid must still follow the larger stones.
TEST_F(NeighbourSearchAgainstReference, EditThatGrowsTheStonesGetsTheirGrid) {
  GpuPhysics fresh;
  ASSERT_TRUE(fresh.isReady());
  const Params p = probeParams();
  const Design large = edgeDesign(false, 1.0f);
  Design shrunk = large;
  for (std::size_t k = 0; k + 3 < shrunk.stones.size(); k += 4) {
    shrunk.stones[k + 2] *= 0.2f;
    shrunk.stones[k + 3] *= 0.2f;
  }
  run(fresh, shrunk, p);
  const auto got = run(fresh, large, p);
  EXPECT_EQ(firstDifference(got, run(reference(), large, p)), -1);
}

// The largest grid the cell cap allows, with absent stones, which get no cell: their list comes after
// the last cell. Lone stones on a lattice drift up the shading; in the last cell a moving stone beside
// a frozen one.
TEST_F(NeighbourSearchAgainstReference, LargestGridWithAbsentStonesEqualsThePlainScan) {
  constexpr int kSide = 1024;
  Design d(kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      d.density.at<float>(y, x) = 0.5f + 0.4f * std::sin(x / 37.0f) * std::cos(y / 29.0f);
  for (int row = 0; row < 64; ++row)
    for (int col = 0; col < 64; ++col) d.add(3.0f + 16.0f * col + 0.1f * row, 5.0f + 16.0f * row, 0.5f, 0.5f);
  d.add(kSide - 2.5f, kSide - 2.5f, 0.5f, 0.5f);
  d.add(kSide - 1.5f, kSide - 1.5f, 0.5f, 0.5f);
  d.setMask(kSide - 2, kSide - 2, kFreeze);
  for (int k = 0; k < 5; ++k) {
    d.add(-100.0f, -100.0f, 0.5f, 0.5f);
    d.add(-50.0f, 40.0f + k, 0.5f, 0.5f);
  }
  const Params p = probeParams();
  const NeighbourGrid grid = neighbourGrid(largestRadius(d.stones), p, kSide, kSide, 0);
  ASSERT_EQ(std::uint64_t{grid.cols} * grid.rows, kMaxGridCells);
  const auto want = run(reference(), d, p, 2);
  const auto got = run(gpu(), d, p, 2);
  EXPECT_EQ(firstDifference(got, want), -1);
  EXPECT_GT(movedStones(d.stones, want), 3000);
}

}  // namespace
