// The neighbour grid: its cell size and shape, the binned CPU loop against the full-scan loop, and the
// device's binned search against the plain-scan reference shader, bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "physics/neighbour_grid.h"
#include "physics_test_support.h"
#include "reference/reference_relaxation_shader.h"
#include "reference/relaxation_cpu.h"

using namespace physics_test;

namespace {

// Index of the first float whose bits differ, or -1.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k])) return static_cast<long>(k);
  return -1;
}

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

}  // namespace
