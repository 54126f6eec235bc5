/*
 * Tests the spacing-radius function and the cell grid that decides whether a new stone would
 * overlap stones already placed. RadiusAt scales a base radius by the density under a point,
 * through shading for stippling or through line aggression otherwise. SpatialGrid sizes its cells
 * from the spacing, registers stones by their float offset into a shared list and tests a query
 * circle against stones in nearby cells. The query tests pick density and method so that each
 * neighbour's radius is predictable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "generator/spatial_grid.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Fixes stone, spacing and threshold values so that only method, shading, curve and aggression
// vary between cases; fillMethod is stored as the enum's integer.
PatternParams makeParams(FillMethod method, bool shading, float shadingCurve = 1.0f,
                         float lineAggression = 0.0f) {
  PatternParams p;
  p.stoneRadiusPx = 2.0f;
  p.spacingRadiusPx = 3.0f;
  p.densityThreshold = 0.5f;
  p.fillMethod = static_cast<std::int32_t>(method);
  p.shading = shading;
  p.shadingCurve = shadingCurve;
  p.lineAggression = lineAggression;
  return p;
}

// Row 0 holds the densities the cases look up by column; row 1 is uniform so that row clamping shows.
cv::Mat lookupDensity() {
  cv::Mat d(2, 5, CV_32F);
  // Column j of row 0 gives these densities, so x = 2 reads 0.5 and x = 1.99 truncates to column 1
  // and reads 0.4.
  const float row0[] = {0.0f, 0.4f, 0.5f, 0.8f, 1.0f};
  for (int j = 0; j < 5; ++j) {
    d.at<float>(0, j) = row0[j];
    // 0.9 differs from every row-0 value, so a y below the picture visibly reads row 1: 1 + 1.5 ×
    // 0.1 = 1.15.
    d.at<float>(1, j) = 0.9f;
  }
  return d;
}

struct RadiusCase {
  std::string name;
  PatternParams params;
  float x;
  float y;
  float expectedFactor;  // result / base
};

class RadiusAtTest : public ::testing::TestWithParam<RadiusCase> {};

TEST_P(RadiusAtTest, MatchesTheSpacingRule) {
  const RadiusCase& c = GetParam();
  const cv::Mat density = lookupDensity();
  const RadiusAt radiusAt(c.params, density);
  // The base is 10, so a factor of 1.75 expects 17.5; EXPECT_FLOAT_EQ allows a few ULPs of
  // rounding.
  EXPECT_FLOAT_EQ(radiusAt(c.x, c.y, 10.0f), 10.0f * c.expectedFactor);
}

const FillMethod kStipple = FillMethod::VoronoiStippling;

// Stippling with shading expects 1 + 1.5 (1 − d)^curve: d = 0.5 gives 1.75, or 1.375 with curve 2,
// and a NaN position reads d = 0 for 2.5. Without shading the factors fit 1 − 0.35 · aggression ·
// (0.8 − d) / 0.8, floored at 0.65 and 1 from d = 0.8 up: d = 0.5 with aggression 1 gives 0.86875.
// Other methods with shading return the base unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, RadiusAtTest,
    ::testing::Values(
        RadiusCase{"StippleHalfDensity", makeParams(kStipple, true), 2.0f, 0.0f, 1.75f},
        RadiusCase{"StippleFullDensity", makeParams(kStipple, true), 4.0f, 0.0f, 1.0f},
        RadiusCase{"StippleEmptyDensity", makeParams(kStipple, true), 0.0f, 0.0f, 2.5f},
        RadiusCase{"StippleTruncatesColumn", makeParams(kStipple, true), 1.99f, 0.0f, 1.9f},
        RadiusCase{"StippleLeftOfPictureReadsColumn0", makeParams(kStipple, true), -0.7f, 0.0f, 2.5f},
        RadiusCase{"StipplePastRightReadsLastColumn", makeParams(kStipple, true), 8.0f, 0.0f, 1.0f},
        RadiusCase{"StippleBelowPictureReadsLastRow", makeParams(kStipple, true), 0.0f, 5.0f, 1.15f},
        RadiusCase{"StippleAbovePictureReadsRow0", makeParams(kStipple, true), 2.0f, -3.0f, 1.75f},
        RadiusCase{"StippleNaNPositionReadsPixel0", makeParams(kStipple, true), kNaN, kNaN, 2.5f},
        RadiusCase{"StippleCurve2", makeParams(kStipple, true, 2.0f), 2.0f, 0.0f, 1.375f},
        RadiusCase{"HexagonalShadingIsBase", makeParams(FillMethod::HexagonalGrid, true), 0.0f, 0.0f, 1.0f},
        RadiusCase{"RectangularShadingIsBase", makeParams(FillMethod::RectangularGrid, true), 0.0f, 0.0f,
                   1.0f},
        RadiusCase{"PoissonShadingIsBase", makeParams(FillMethod::PoissonFill, true, 1.0f, 1.0f), 0.0f, 0.0f,
                   1.0f},
        RadiusCase{"AggressionAt04", makeParams(FillMethod::PoissonFill, false, 1.0f, 1.0f), 1.0f, 0.0f,
                   0.825f},
        RadiusCase{"AggressionAt0", makeParams(FillMethod::PoissonFill, false, 1.0f, 1.0f), 0.0f, 0.0f,
                   0.65f},
        RadiusCase{"AggressionAt05", makeParams(FillMethod::PoissonFill, false, 1.0f, 1.0f), 2.0f, 0.0f,
                   0.86875f},
        RadiusCase{"AggressionAt08IsBase", makeParams(FillMethod::PoissonFill, false, 1.0f, 1.0f), 3.0f, 0.0f,
                   1.0f},
        RadiusCase{"AggressionAt1IsBase", makeParams(FillMethod::PoissonFill, false, 1.0f, 1.0f), 4.0f, 0.0f,
                   1.0f},
        RadiusCase{"HalfAggressionAt0", makeParams(FillMethod::PoissonFill, false, 1.0f, 0.5f), 0.0f, 0.0f,
                   0.825f},
        RadiusCase{"StrongAggressionClampsAt065", makeParams(FillMethod::HexagonalGrid, false, 1.0f, 2.0f),
                   0.0f, 0.0f, 0.65f},
        RadiusCase{"NoAggressionIsBase", makeParams(FillMethod::PoissonFill, false, 1.0f, 0.0f), 0.0f, 0.0f,
                   1.0f},
        RadiusCase{"StippleWithoutShadingUsesAggression", makeParams(kStipple, false, 1.0f, 1.0f), 0.0f, 0.0f,
                   0.65f}),
    [](const ::testing::TestParamInfo<RadiusCase>& info) { return info.param.name; });

struct GridCase {
  std::string name;
  int w;
  int h;
  float spacing;
  int cellSize;
  int cols;
  int rows;
};

class GridConstructionTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridConstructionTest, CellSizeAndCounts) {
  const GridCase& c = GetParam();
  const cv::Mat density(c.h, c.w, CV_32F, cv::Scalar(1));
  const std::vector<float> stones;
  const SpatialGrid grid(c.w, c.h, c.spacing, stones,
                         RadiusAt(makeParams(FillMethod::PoissonFill, true), density));
  EXPECT_EQ(grid.cellSize(), c.cellSize);
  EXPECT_EQ(grid.cols(), c.cols);
  EXPECT_EQ(grid.rows(), c.rows);
}

// The expected edge is twice the spacing, truncated and at least 1, and each count is side / edge
// + 1. For example, 2 × 7.7 = 15.4 truncates to 15, giving 1000 / 15 + 1 = 67 columns and 600 / 15
// + 1 = 41 rows. Zero, negative, NaN and infinite spacing all give edge 1, and 1e30 gives edge 101
// and a single cell.
INSTANTIATE_TEST_SUITE_P(Cases, GridConstructionTest,
                         ::testing::Values(GridCase{"Example", 1000, 600, 7.7f, 15, 67, 41},
                                           GridCase{"TinyRadiusGivesUnitCells", 10, 8, 0.4f, 1, 11, 9},
                                           GridCase{"RadiusOneGivesEdgeTwo", 10, 8, 1.0f, 2, 6, 5},
                                           GridCase{"FractionalEdgeTruncates", 1000, 600, 1.4f, 2, 501, 301},
                                           GridCase{"ZeroRadius", 10, 8, 0.0f, 1, 11, 9},
                                           GridCase{"NegativeRadius", 10, 8, -3.0f, 1, 11, 9},
                                           GridCase{"NaNCountsAsZero", 100, 50, kNaN, 1, 101, 51},
                                           GridCase{"InfinityCountsAsZero", 100, 50, kInf, 1, 101, 51},
                                           GridCase{"EdgeWiderThanPicture", 100, 50, 60.0f, 120, 1, 1},
                                           GridCase{"HugeRadiusGivesOneCell", 100, 50, 1e30f, 101, 1, 1}),
                         [](const ::testing::TestParamInfo<GridCase>& info) { return info.param.name; });

// A 100 x 100 picture with spacing 5 (cell edge 10); stones carry collision radius 5 unless a test says
// otherwise, and with shading on a non-stippling method the radius function returns its base.
class GridQueryTest : public ::testing::Test {
 protected:
  // Appends x, y, collision radius and a fixed 2 to the shared list. It registers the stone under
  // its float offset (0, 4, 8, ...), taken before the append, not under its stone index.
  void add(float x, float y, float collisionRadius = 5.0f) {
    const auto offset = static_cast<std::int32_t>(stones.size());
    stones.insert(stones.end(), {x, y, collisionRadius, 2.0f});
    grid.insert(x, y, offset);
  }

  // Declared before grid because members are initialized in declaration order, so density and
  // stones exist when grid's initializer takes them.
  cv::Mat density{100, 100, CV_32F, cv::Scalar(1)};
  std::vector<float> stones;
  // Spacing 5 gives 10-px cells, 11 by 11 of them. Hexagonal with shading makes each neighbour's
  // radius its stored one.
  SpatialGrid grid{100, 100, 5.0f, stones, RadiusAt(makeParams(FillMethod::HexagonalGrid, true), density)};
};

struct QueryCase {
  std::string name;
  float x;
  float y;
  float r;
  float factor;
  bool hit;
};

class GridCollidesTest : public GridQueryTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(GridCollidesTest, AgainstOneStone) {
  add(50.0f, 50.0f);
  const QueryCase& c = GetParam();
  EXPECT_EQ(grid.collides(c.x, c.y, c.r, c.factor), c.hit);
}

// Against a stone of radius 5 at (50, 50), a hit means distance² < (r + 5)² × factor. With 0.9 the
// bound is 90, so 9.4 (88.36) hits and 9.5 (90.25) does not. With 0.65 the bound is 65, so 8 hits
// and 8.1 misses. With r = −5 the bound is 0, and a distance of 0 is not below it.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridCollidesTest,
    ::testing::Values(QueryCase{"Apart94Collides", 59.4f, 50.0f, 5.0f, 0.9f, true},
                      QueryCase{"Apart95IsFree", 59.5f, 50.0f, 5.0f, 0.9f, false},
                      QueryCase{"VerticalApart94Collides", 50.0f, 40.6f, 5.0f, 0.9f, true},
                      QueryCase{"GapFactorLetsCloser", 58.1f, 50.0f, 5.0f, 0.65f, false},
                      QueryCase{"GapFactorStillHitsAt8", 58.0f, 50.0f, 5.0f, 0.65f, true},
                      QueryCase{"LargerQueryRadiusReachesFurther", 62.0f, 50.0f, 8.0f, 0.9f, true},
                      QueryCase{"OppositeRadiiNeverHit", 50.0f, 50.0f, -5.0f, 0.9f, false},
                      QueryCase{"NaNPositionNeverHits", kNaN, 50.0f, 5.0f, 0.9f, false},
                      QueryCase{"NaNRadiusNeverHits", 50.0f, 50.0f, kNaN, 0.9f, false},
                      QueryCase{"InfiniteRadiusHits", 0.0f, 0.0f, kInf, 0.9f, true},
                      QueryCase{"FarOutsideFindsNothing", -1e30f, 1e30f, 5.0f, 0.9f, false}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return info.param.name; });

// Queries left of or above the picture must still find a stone at (1, 1) that is 4 px away.
TEST_F(GridQueryTest, QueryLeftOfOrAbovePictureFindsStonesNearEdge) {
  add(1.0f, 1.0f);
  EXPECT_TRUE(grid.collides(-3.0f, 1.0f, 5.0f, 0.9f));
  EXPECT_TRUE(grid.collides(1.0f, -3.0f, 5.0f, 0.9f));
  // Cell column -2, reach 9: the window starts at column 0 and still covers the stone 26 px away.
  EXPECT_TRUE(grid.collides(-25.0f, 1.0f, 25.0f, 0.9f));
  // (20 + 5)² × 0.9 = 562.5 is below 26² = 676, so this misses, while radius 25 gives 810 and
  // hits.
  EXPECT_FALSE(grid.collides(-25.0f, 1.0f, 20.0f, 0.9f));
}

TEST_F(GridQueryTest, StoneWhoseCellLiesOutsideGridIsNeverRegistered) {
  add(110.5f, 50.0f);  // cell column 11, grid has 11 columns
  add(50.0f, 110.5f);  // cell row 11
  add(-10.5f, 20.0f);  // cell column -1
  // This query is 5.5 px from the stone and would hit if the stone were registered.
  EXPECT_FALSE(grid.collides(105.0f, 50.0f, 5.0f, 0.9f));
  EXPECT_FALSE(grid.collides(50.0f, 105.0f, 5.0f, 0.9f));
  // This query is 11 px from the stone at (−10.5, 20), inside the bound of 202.5 > 121, so only
  // the missing registration keeps it free.
  EXPECT_FALSE(grid.collides(0.5f, 20.0f, 10.0f, 0.9f));
  EXPECT_EQ(stones.size(), 12u);  // they stay in the list
  // Just left of the picture still truncates to column 0.
  add(-0.5f, 80.0f);
  // 3.5 px from the stone at (−0.5, 80), well inside the bound of 90.
  EXPECT_TRUE(grid.collides(3.0f, 80.0f, 5.0f, 0.9f));
}

TEST_F(GridQueryTest, NeighbourRadiusComesFromItsStoredCollisionRadius) {
  add(50.0f, 50.0f, 10.0f);
  // (10 + 3)^2 * 0.9 = 152.1 > 144; with the query's own radius for both it would be 32.4.
  EXPECT_TRUE(grid.collides(62.0f, 50.0f, 3.0f, 0.9f));
  EXPECT_FALSE(grid.collides(63.0f, 50.0f, 3.0f, 0.9f));
}

struct WindowCase {
  std::string name;
  float stoneX;
  float queryX;
  bool hit;
};

class GridWindowTest : public ::testing::TestWithParam<WindowCase> {};

// Spacing 3 gives 6-px cells; a query with r = 3 at x = 65 (cell 10) reaches 3 cells: columns 7 to 13.
// On zero density the stippling neighbour counts as 2.5 x 10 = 25, so by radius alone it would hit up to
// (25 + 3) * sqrt(0.88) = 26.3 px away; only stones inside the window count.
TEST_P(GridWindowTest, NeighbourRadiusIsWorkedOutAtTheNeighbourAndOnlyInsideTheWindow) {
  const WindowCase& c = GetParam();
  const cv::Mat density(100, 100, CV_32F, cv::Scalar(0));
  // A single stone at offset 0; at zero density its stored radius 10 counts as 25.
  std::vector<float> stones{c.stoneX, 50.0f, 10.0f, 2.0f};
  SpatialGrid grid(100, 100, 3.0f, stones, RadiusAt(makeParams(kStipple, true), density));
  grid.insert(c.stoneX, 50.0f, 0);
  // With factor 0.88 and r = 3 the reach is (25 + 3) × √0.88 ≈ 26.3 px, as the comment above works
  // out.
  EXPECT_EQ(grid.collides(c.queryX, 50.0f, 3.0f, 0.88f), c.hit);
}

// Columns 7 to 13 span x from 42 to 84. 42.5 is column 7 and 41.9 column 6, while 83.9 is column
// 13 and 84.1 column 14. Every stone is within 26.3 px of x = 65, so only the window decides.
INSTANTIATE_TEST_SUITE_P(Cases, GridWindowTest,
                         ::testing::Values(WindowCase{"NearbyByWideRadius", 50.0f, 65.0f, true},
                                           WindowCase{"FirstColumnOfWindow", 42.5f, 65.0f, true},
                                           WindowCase{"LeftOfWindow", 41.9f, 65.0f, false},
                                           WindowCase{"LastColumnOfWindow", 83.9f, 65.0f, true},
                                           WindowCase{"RightOfWindow", 84.1f, 65.0f, false}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

TEST_F(GridQueryTest, ReadsTheListAsItGrows) {
  add(5.0f, 5.0f);
  for (int k = 0; k < 2000; ++k) add(95.0f, 95.0f);  // forces the list to reallocate
  // The first stone, 4 px away, must still be found after the list has grown 2000 stones past it.
  EXPECT_TRUE(grid.collides(9.0f, 5.0f, 5.0f, 0.9f));
  // Every later stone sits at (95, 95), far from the centre, so nothing is near.
  EXPECT_FALSE(grid.collides(50.0f, 50.0f, 5.0f, 0.9f));
}

}  // namespace
