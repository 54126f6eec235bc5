#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "generator_test_support.h"

namespace {

using gentest::asStones;
using gentest::emptyMask;
using gentest::flatDensity;
using gentest::makeParams;
using gentest::maskByte;
using gentest::Stone;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const FillMethod kAllMethods[] = {FillMethod::HexagonalGrid, FillMethod::RectangularGrid,
                                  FillMethod::PoissonFill, FillMethod::VoronoiStippling};

std::string methodName(FillMethod m) {
  switch (m) {
    case FillMethod::HexagonalGrid:
      return "Hexagonal";
    case FillMethod::RectangularGrid:
      return "Rectangular";
    case FillMethod::PoissonFill:
      return "Poisson";
    case FillMethod::VoronoiStippling:
      return "Stippling";
  }
  return "Other";
}

void expectStone(const Stone& s, float x, float y, float collision, float visual) {
  EXPECT_FLOAT_EQ(s.x, x);
  EXPECT_FLOAT_EQ(s.y, y);
  EXPECT_FLOAT_EQ(s.collision, collision);
  EXPECT_FLOAT_EQ(s.visual, visual);
}

TEST(Generate, EmptyDensityGivesEmptyListEvenWithFrozenStones) {
  const std::vector<float> existing{1.0f, 1.0f, 3.0f, 2.0f};
  for (FillMethod m : kAllMethods) {
    EXPECT_TRUE(PatternGenerator::generate(cv::Mat(), cv::Mat(), makeParams(m, 3.0f), existing).empty());
  }
}

TEST(Generate, MismatchedMaskGivesEmptyListInsteadOfReadingOutOfBounds) {
  const cv::Mat density = flatDensity(10, 10, 1.0f);
  EXPECT_TRUE(
      PatternGenerator::generate(density, emptyMask(5, 5), makeParams(FillMethod::PoissonFill, 1.0f), {})
          .empty());
  EXPECT_TRUE(PatternGenerator::generate(density, cv::Mat(), makeParams(FillMethod::HexagonalGrid, 1.0f), {})
                  .empty());
}

class AllMethodsTest : public ::testing::TestWithParam<FillMethod> {};

// With spacing 0 nothing collides, so the frozen fill covers every pixel; the taken-over stones (radius 0)
// come first, in input order.
TEST_P(AllMethodsTest, AllFreezeMaskGivesTakenOverStonesThenEveryPixel) {
  const int w = 12;
  const int h = 9;
  const cv::Mat mask(h, w, CV_8U, cv::Scalar(maskByte(MaskValue::Freeze)));
  const std::vector<float> existing{3.2f,  4.0f, 0.0f, 7.0f, -100.0f, -100.0f, 0.0f, 2.0f,
                                    20.0f, 1.0f, 0.0f, 2.0f, 0.6f,    8.4f,    0.0f, 2.5f};
  const auto stones = asStones(
      PatternGenerator::generate(flatDensity(w, h, 1.0f), mask, makeParams(GetParam(), 0.0f), existing));
  ASSERT_EQ(stones.size(), static_cast<std::size_t>(2 + w * h));
  expectStone(stones[0], 3.2f, 4.0f, 0.0f, 7.0f);
  expectStone(stones[1], 0.6f, 8.4f, 0.0f, 2.5f);
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      expectStone(stones[static_cast<std::size_t>(2 + i * w + j)], static_cast<float>(j),
                  static_cast<float>(i), 0.0f, 2.0f);
    }
  }
}

// With a real spacing the main fill must still leave the frozen picture alone.
TEST_P(AllMethodsTest, AllFreezeMaskPlacesNoMainFillStone) {
  const int w = 30;
  const int h = 20;
  const cv::Mat mask(h, w, CV_8U, cv::Scalar(maskByte(MaskValue::Freeze)));
  const std::vector<float> existing{10.3f, 10.2f, 2.0f, 2.0f};
  const auto stones = asStones(
      PatternGenerator::generate(flatDensity(w, h, 1.0f), mask, makeParams(GetParam(), 2.0f), existing));
  ASSERT_GT(stones.size(), 1u);
  expectStone(stones[0], 10.3f, 10.2f, 2.0f, 2.0f);
  for (std::size_t k = 1; k < stones.size(); ++k) {
    EXPECT_EQ(stones[k].x, std::floor(stones[k].x));
    EXPECT_EQ(stones[k].y, std::floor(stones[k].y));
    if (k > 1) {
      const bool rowMajor =
          stones[k].y > stones[k - 1].y || (stones[k].y == stones[k - 1].y && stones[k].x > stones[k - 1].x);
      EXPECT_TRUE(rowMajor) << "stone " << k;
    }
  }
}

TEST_P(AllMethodsTest, NoEligiblePixelAndNoFreezeGivesEmptyList) {
  const std::vector<float> existing{5.0f, 5.0f, 3.0f, 2.0f};
  EXPECT_TRUE(PatternGenerator::generate(flatDensity(20, 20, 0.5f), emptyMask(20, 20),
                                         makeParams(GetParam(), 2.0f), existing)
                  .empty());
}

INSTANTIATE_TEST_SUITE_P(Methods, AllMethodsTest, ::testing::ValuesIn(kAllMethods),
                         [](const ::testing::TestParamInfo<FillMethod>& info) {
                           return methodName(info.param);
                         });

struct GridLayoutCase {
  std::string name;
  bool hexagonal;
  float rowStep;
  float oddRowStart;
};

class GridLayoutTest : public ::testing::TestWithParam<GridLayoutCase> {};

// Step d = 5: neighbours exactly d apart never collide at factor 0.85, so every point inside gets a stone.
TEST_P(GridLayoutTest, RowsOffsetsAndStep) {
  const GridLayoutCase& c = GetParam();
  const int w = 23;
  const int h = 17;
  const float d = 5.0f;
  const auto method = c.hexagonal ? FillMethod::HexagonalGrid : FillMethod::RectangularGrid;
  const auto stones = asStones(
      PatternGenerator::generate(flatDensity(w, h, 1.0f), emptyMask(w, h), makeParams(method, 2.5f), {}));

  std::vector<Stone> expected;
  int row = 0;
  for (float y = 0.0f; y < h + d; y += c.rowStep, ++row) {
    for (float x = (row % 2) * c.oddRowStart; x < w + d; x += d) {
      if (x < w && y < h) expected.push_back({x, y, 2.5f, 2.0f});
    }
  }
  ASSERT_EQ(stones.size(), expected.size());
  for (std::size_t k = 0; k < stones.size(); ++k) {
    SCOPED_TRACE(k);
    expectStone(stones[k], expected[k].x, expected[k].y, expected[k].collision, expected[k].visual);
  }
  // The second row starts at its offset, one row step down.
  const auto firstOfRow1 =
      std::find_if(stones.begin(), stones.end(), [](const Stone& s) { return s.y > 0.0f; });
  ASSERT_NE(firstOfRow1, stones.end());
  EXPECT_FLOAT_EQ(firstOfRow1->x, c.oddRowStart);
  EXPECT_FLOAT_EQ(firstOfRow1->y, c.rowStep);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GridLayoutTest,
                         ::testing::Values(GridLayoutCase{"Hexagonal", true, 4.330127f, 2.5f},
                                           GridLayoutCase{"Rectangular", false, 5.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<GridLayoutCase>& info) {
                           return info.param.name;
                         });

struct BilinearCase {
  std::string name;
  float threshold;
  bool stoneAtHalfway;
};

class GridBilinearTest : public ::testing::TestWithParam<BilinearCase> {};

// Columns 0-1 are empty, 2-5 full; the grid point x = 1.5 interpolates to exactly 0.5.
TEST_P(GridBilinearTest, ThresholdIsStrictOnInterpolatedDensity) {
  cv::Mat density = flatDensity(6, 3, 1.0f);
  density.colRange(0, 2).setTo(0.0f);
  const auto stones = asStones(PatternGenerator::generate(
      density, emptyMask(6, 3), makeParams(FillMethod::RectangularGrid, 0.75f, GetParam().threshold), {}));
  const bool halfway = std::any_of(stones.begin(), stones.end(), [](const Stone& s) { return s.x == 1.5f; });
  EXPECT_EQ(halfway, GetParam().stoneAtHalfway);
  EXPECT_FALSE(std::any_of(stones.begin(), stones.end(), [](const Stone& s) { return s.x < 1.0f; }));
}

INSTANTIATE_TEST_SUITE_P(Thresholds, GridBilinearTest,
                         ::testing::Values(BilinearCase{"Below", 0.49f, true},
                                           BilinearCase{"Equal", 0.5f, false}),
                         [](const ::testing::TestParamInfo<BilinearCase>& info) { return info.param.name; });

struct GridMaskCase {
  std::string name;
  MaskValue value;
  bool mainFillStone;
};

class GridMaskTest : public ::testing::TestWithParam<GridMaskCase> {};

// Grid point (4, 0) of a d = 4 grid; a Freeze pixel gets its stone only from the frozen fill at the end.
TEST_P(GridMaskTest, GridPointOnMaskValue) {
  cv::Mat mask = emptyMask(12, 1);
  mask.at<std::uint8_t>(0, 4) = maskByte(GetParam().value);
  const auto stones = asStones(PatternGenerator::generate(flatDensity(12, 1, 1.0f), mask,
                                                          makeParams(FillMethod::RectangularGrid, 2.0f), {}));
  std::vector<float> xs;
  for (const Stone& s : stones) xs.push_back(s.x);
  if (GetParam().mainFillStone) {
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 4.0f, 8.0f}));
  } else if (GetParam().value == MaskValue::Freeze) {
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 8.0f, 4.0f}));
  } else {
    EXPECT_EQ(xs, (std::vector<float>{0.0f, 8.0f}));
  }
}

INSTANTIATE_TEST_SUITE_P(Values, GridMaskTest,
                         ::testing::Values(GridMaskCase{"None", MaskValue::None, true},
                                           GridMaskCase{"Active", MaskValue::Active, true},
                                           GridMaskCase{"Freeze", MaskValue::Freeze, false},
                                           GridMaskCase{"Delete", MaskValue::Delete, false}),
                         [](const ::testing::TestParamInfo<GridMaskCase>& info) { return info.param.name; });

// Six grid points (x 0, 8, 16; y 0, 8); with jitter 0.3 no two tries can collide, so each point keeps its
// first try inside the picture. The expected positions replay the global generator.
TEST(GenerateGridJitter, TriesDrawXThenYFromTheGlobalGenerator) {
  const int w = 20;
  const int h = 12;
  PatternParams p = makeParams(FillMethod::RectangularGrid, 4.0f);
  p.jitterPx = 0.3f;
  cv::theRNG().state = 0x12345678ULL;
  cv::RNG replay(0x12345678ULL);
  const auto stones = asStones(PatternGenerator::generate(flatDensity(w, h, 1.0f), emptyMask(w, h), p, {}));

  std::vector<Stone> expected;
  for (float y : {0.0f, 8.0f}) {
    for (float x : {0.0f, 8.0f, 16.0f}) {
      for (int attempt = 0; attempt < 15; ++attempt) {
        const float u1 = replay;
        const float u2 = replay;
        const float jx = x + (2.0f * p.jitterPx * u1 - p.jitterPx);
        const float jy = y + (2.0f * p.jitterPx * u2 - p.jitterPx);
        if (jx >= 0.0f && jy >= 0.0f && jx < w && jy < h) {
          expected.push_back({jx, jy, 4.0f, 2.0f});
          break;
        }
      }
    }
  }
  ASSERT_EQ(stones.size(), expected.size());
  for (std::size_t k = 0; k < stones.size(); ++k) {
    SCOPED_TRACE(k);
    expectStone(stones[k], expected[k].x, expected[k].y, expected[k].collision, expected[k].visual);
  }
  EXPECT_EQ(cv::theRNG().state, replay.state);
}

// A jitter of a million pixels throws every try off the picture: no stone, yet all 15 tries (30 draws) are
// made at each of the six grid points, so every point was still visited.
TEST(GenerateGridJitter, GridPointWhoseTriesAllFailStaysEmpty) {
  PatternParams p = makeParams(FillMethod::HexagonalGrid, 2.0f);
  p.jitterPx = 1e6f;
  cv::Mat density = flatDensity(10, 8, 1.0f);
  cv::theRNG().state = 987654321ULL;
  cv::RNG replay(987654321ULL);
  // Hexagonal rows at y 0, 3.46, 6.93; row 0 and 2 visit x 0, 4, 8, row 1 visits 2, 6 (10 is outside).
  for (int draw = 0; draw < 8 * 30; ++draw) static_cast<void>(static_cast<float>(replay));
  EXPECT_TRUE(PatternGenerator::generate(density, emptyMask(10, 8), p, {}).empty());
  EXPECT_EQ(cv::theRNG().state, replay.state);
}

TEST(GenerateGridJitter, JitteredStoneMayLandOffTheTestedPixels) {
  // Only grid point (0, 0) is eligible; its stone lands wherever the jitter puts it.
  cv::Mat density = flatDensity(40, 40, 0.0f);
  density.at<float>(0, 0) = 1.0f;
  cv::Mat mask = emptyMask(40, 40);
  mask.colRange(1, 40).setTo(maskByte(MaskValue::Delete));
  PatternParams p = makeParams(FillMethod::RectangularGrid, 30.0f);
  p.jitterPx = 20.0f;
  bool offPixel = false;
  for (int run = 0; run < 20 && !offPixel; ++run) {
    const auto stones = asStones(PatternGenerator::generate(density, mask, p, {}));
    ASSERT_LE(stones.size(), 1u);
    if (!stones.empty()) offPixel = stones[0].x >= 1.0f;
  }
  EXPECT_TRUE(offPixel);
}

TEST(GenerateNaturalFill, CandidateInColumn0WithLowFirstDrawIsSkippedAfterBothDraws) {
  // Find generator states whose first draw is below (skip) or at least 0.5 (keep).
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  for (std::uint64_t seed = 1; low == 0 || high == 0; ++seed) {
    cv::RNG probe(seed);
    const float u1 = probe;
    const float u2 = probe;
    if (u1 < 0.5f && low == 0) low = seed;
    if (u1 >= 0.5f && u2 >= 0.5f && high == 0) high = seed;
  }
  const cv::Mat density = flatDensity(1, 1, 1.0f);
  for (FillMethod m : {FillMethod::PoissonFill, FillMethod::VoronoiStippling}) {
    SCOPED_TRACE(methodName(m));
    cv::theRNG().state = low;
    cv::RNG replay(low);
    EXPECT_TRUE(PatternGenerator::generate(density, emptyMask(1, 1), makeParams(m, 3.0f), {}).empty());
    static_cast<void>(static_cast<float>(replay));
    static_cast<void>(static_cast<float>(replay));
    EXPECT_EQ(cv::theRNG().state, replay.state);

    cv::theRNG().state = high;
    cv::RNG keep(high);
    const float u1 = keep;
    const float u2 = keep;
    const auto stones =
        asStones(PatternGenerator::generate(density, emptyMask(1, 1), makeParams(m, 3.0f), {}));
    ASSERT_EQ(stones.size(), 1u);
    expectStone(stones[0], u1 - 0.5f, u2 - 0.5f, 3.0f, 2.0f);
  }
}

TEST(GenerateNaturalFill, CandidatesAreShuffledAnewInEachCall) {
  // Spacing 0: every candidate gets a stone, in the order the fill visits them.
  const cv::Mat density = flatDensity(20, 10, 1.0f);
  const PatternParams p = makeParams(FillMethod::PoissonFill, 0.0f);
  const auto visitOrder = [&](const std::vector<float>& list) {
    std::vector<int> order;
    for (const Stone& s : asStones(list))
      order.push_back(static_cast<int>(std::floor(s.y + 0.5f)) * 20 +
                      static_cast<int>(std::floor(s.x + 0.5f)));
    return order;
  };
  const std::uint64_t state = cv::theRNG().state;
  const auto first = PatternGenerator::generate(density, emptyMask(20, 10), p, {});
  cv::theRNG().state = state;  // the same jitter draws: only the shuffle can tell the calls apart
  const auto second = PatternGenerator::generate(density, emptyMask(20, 10), p, {});
  ASSERT_GT(first.size(), 100u * 4);
  const std::vector<int> order = visitOrder(first);
  EXPECT_FALSE(std::is_sorted(order.begin(), order.end())) << "filled in row order";
  EXPECT_NE(first, second) << "the shuffle does not change from call to call";
}

TEST(GenerateStippling, HighestScoreIsPlacedFirst) {
  // An impulse of 0.95 on 0.3: its four edge neighbours carry the largest gradient (scaled to 1) and score
  // 0.8 + 0.3 = 1.1, above the impulse (0.95) and the diagonal neighbours (0.87). A spacing of 40 leaves
  // room for one stone only.
  cv::Mat density = flatDensity(9, 9, 0.3f);
  density.at<float>(4, 4) = 0.95f;
  const auto stones = asStones(PatternGenerator::generate(
      density, emptyMask(9, 9), makeParams(FillMethod::VoronoiStippling, 40.0f, 0.1f), {}));
  ASSERT_GE(stones.size(), 1u);
  const int col = static_cast<int>(std::lround(stones[0].x));
  const int row = static_cast<int>(std::lround(stones[0].y));
  EXPECT_EQ(std::abs(col - 4) + std::abs(row - 4), 1) << stones[0].x << ", " << stones[0].y;
}

TEST(GenerateStippling, GradientIsScaledByItsMaximum) {
  // An impulse of 0.7 on 0.3 at (5, 4) gives the largest raw gradient, 0.8; a long ramp up to a plateau of
  // 1.0 has almost none. Scaled to 1, the impulse's neighbours score 1.1 and come first; unscaled they would
  // score 0.94 and lose to the plateau (1.0).
  cv::Mat density(9, 300, CV_32F);
  for (int j = 0; j < 300; ++j) {
    const float v = j < 10 ? 0.3f : std::min(1.0f, 0.3f + 0.7f * static_cast<float>(j - 10) / 200.0f);
    density.col(j).setTo(v);
  }
  density.at<float>(4, 5) = 0.7f;
  const auto stones = asStones(PatternGenerator::generate(
      density, emptyMask(300, 9), makeParams(FillMethod::VoronoiStippling, 40.0f, 0.1f), {}));
  ASSERT_GE(stones.size(), 1u);
  const int col = static_cast<int>(std::lround(stones[0].x));
  const int row = static_cast<int>(std::lround(stones[0].y));
  EXPECT_EQ(std::abs(col - 5) + std::abs(row - 4), 1) << stones[0].x << ", " << stones[0].y;
}

TEST(GenerateStippling, FlatDensityMapStillFills) {
  // No gradient at all: the magnitude must stay unscaled (no division by a zero maximum).
  const auto stones = asStones(PatternGenerator::generate(
      flatDensity(30, 20, 0.7f), emptyMask(30, 20), makeParams(FillMethod::VoronoiStippling, 2.0f), {}));
  EXPECT_GT(stones.size(), 10u);
  for (const Stone& s : stones) {
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
  }
}

TEST(GenerateStippling, GradientFreeMapIsOrderedByDensity) {
  // Columns alternating 0.7 and 0.9 have a Sobel gradient of exactly 0 everywhere (the border reflects),
  // so the scores are the densities: with spacing 0 every 0.9 column is placed before any 0.7 column.
  cv::Mat density = flatDensity(30, 20, 0.7f);
  for (int j = 1; j < 30; j += 2) density.col(j).setTo(0.9f);
  const auto stones = asStones(PatternGenerator::generate(
      density, emptyMask(30, 20), makeParams(FillMethod::VoronoiStippling, 0.0f), {}));
  std::vector<float> placed;
  for (const Stone& s : stones)
    placed.push_back(density.at<float>(0, static_cast<int>(std::floor(s.x + 0.5f))));
  ASSERT_GT(placed.size(), 500u);
  EXPECT_GT(std::count(placed.begin(), placed.end(), 0.7f), 200);
  EXPECT_TRUE(std::is_sorted(placed.begin(), placed.end(), std::greater<float>()));
}

TEST(GenerateStippling, GradientMaximumAtMostOneThousandthIsNotScaled) {
  // A bump of 0.00045 on 0.5 (gradient 0.0009 beside it) and, further right, a slope of gradient 0.0004 up
  // to a plateau 0.01 higher. Unscaled, density decides and the plateau end comes first; scaled by the
  // maximum, the bump's neighbours would score 0.8 more and come first.
  cv::Mat density(9, 300, CV_32F);
  for (int j = 0; j < 300; ++j)
    density.col(j).setTo(0.5f + 0.00005f * static_cast<float>(std::clamp(j - 10, 0, 200)));
  density.at<float>(4, 5) += 0.00045f;
  cv::Mat gx, gy, magnitude;
  cv::Sobel(density, gx, CV_32F, 1, 0, 3);
  cv::Sobel(density, gy, CV_32F, 0, 1, 3);
  cv::magnitude(gx, gy, magnitude);
  double max = 0;
  cv::minMaxLoc(magnitude, nullptr, &max);
  ASSERT_GT(max, 0.0005);
  ASSERT_LE(max, 0.001);
  const auto stones = asStones(PatternGenerator::generate(
      density, emptyMask(300, 9), makeParams(FillMethod::VoronoiStippling, 40.0f, 0.1f), {}));
  ASSERT_GE(stones.size(), 1u);
  EXPECT_GT(stones[0].x, 190.0f) << stones[0].x << ", " << stones[0].y;
}

TEST(GenerateFrozen, StoneJustLeftOfPictureIsTakenOverAtItsStoredPosition) {
  // Column 0 is Freeze and nothing else is wanted. The taken-over stone at x = -0.4 rounds to column 0 and
  // blocks the frozen fill with its own radius 10: (10 + 4)^2 * 0.9 = 176.4, so rows up to 16 stay free of
  // fill stones; then fill stones follow 8 rows apart ((4 + 4)^2 * 0.9 = 57.6 > 49).
  cv::Mat mask = emptyMask(5, 30);
  mask.col(0).setTo(maskByte(MaskValue::Freeze));
  const std::vector<float> existing{-0.4f, 3.0f, 10.0f, 7.0f};
  const auto stones = asStones(PatternGenerator::generate(
      flatDensity(5, 30, 0.0f), mask, makeParams(FillMethod::PoissonFill, 4.0f), existing));
  ASSERT_EQ(stones.size(), 3u);
  expectStone(stones[0], -0.4f, 3.0f, 10.0f, 7.0f);
  expectStone(stones[1], 0.0f, 17.0f, 4.0f, 2.0f);
  expectStone(stones[2], 0.0f, 25.0f, 4.0f, 2.0f);
}

TEST(GenerateFrozen, TakesOverOnlyStonesWhoseNearestPixelIsFreeze) {
  // Column 5 is Freeze, column 3 Active, column 7 Delete. Spacing 0: the frozen fill then adds all four
  // Freeze pixels after the taken-over stones.
  const int w = 10;
  const int h = 4;
  cv::Mat mask = emptyMask(w, h);
  mask.col(5).setTo(maskByte(MaskValue::Freeze));
  mask.col(3).setTo(maskByte(MaskValue::Active));
  mask.col(7).setTo(maskByte(MaskValue::Delete));
  struct Case {
    float x;
    float y;
    bool taken;
  };
  const Case cases[] = {
      {5.0f, 1.0f, true},      {4.5f, 1.0f, true},    {4.49f, 1.0f, false}, {5.49f, 2.0f, true},
      {5.5f, 2.0f, false},     {3.0f, 1.0f, false},   {7.0f, 1.0f, false},  {1.0f, 1.0f, false},
      {-100.f, -100.f, false}, {-50.0f, 1.0f, false}, {12.0f, 1.0f, false}, {5.0f, -0.6f, false},
      {5.0f, 3.4f, true},      {5.0f, 3.5f, false},   {kNaN, 1.0f, false},  {5.0f, kInf, false},
  };
  std::vector<float> existing;
  std::vector<Stone> expected;
  float visual = 1.0f;
  for (const Case& c : cases) {
    existing.insert(existing.end(), {c.x, c.y, 0.0f, visual});
    if (c.taken) expected.push_back({c.x, c.y, 0.0f, visual});
    visual += 1.0f;
  }
  for (int i = 0; i < h; ++i) expected.push_back({5.0f, static_cast<float>(i), 0.0f, 2.0f});
  const auto stones = asStones(PatternGenerator::generate(
      flatDensity(w, h, 0.0f), mask, makeParams(FillMethod::PoissonFill, 0.0f), existing));
  ASSERT_EQ(stones.size(), expected.size());
  for (std::size_t k = 0; k < stones.size(); ++k) {
    SCOPED_TRACE(k);
    expectStone(stones[k], expected[k].x, expected[k].y, expected[k].collision, expected[k].visual);
  }
}

TEST(GenerateFrozen, TakenOverStoneIsKeptNextToAFillStone) {
  // The grid (step 4) puts a fill stone on (0, 0); the frozen stone 0.82 px away rounds to the Freeze pixel
  // (1, 0) and is taken over untested; the frozen area fill then finds that pixel taken.
  cv::Mat mask = emptyMask(20, 20);
  mask.at<std::uint8_t>(0, 1) = maskByte(MaskValue::Freeze);
  const std::vector<float> existing{0.8f, 0.2f, 5.0f, 9.0f};
  const auto stones = asStones(PatternGenerator::generate(
      flatDensity(20, 20, 1.0f), mask, makeParams(FillMethod::RectangularGrid, 2.0f), existing));
  ASSERT_EQ(stones.size(), 26u);
  expectStone(stones[0], 0.0f, 0.0f, 2.0f, 2.0f);
  expectStone(stones[25], 0.8f, 0.2f, 5.0f, 9.0f);
}

struct RidgeSizeCase {
  std::string name;
  int w;
  int h;
  std::vector<float> xs;
  std::vector<float> ys;
};

class RidgeSizeTest : public ::testing::TestWithParam<RidgeSizeCase> {};

// Every even column (horizontal test) or row (vertical test) is a ridge of 0.3 on 0.1; the threshold keeps
// the main fill out, spacing 0 lets every visited ridge pixel have its stone.
TEST_P(RidgeSizeTest, VisitsEverySecondPixelFrom2To2BeforeTheEdge) {
  const RidgeSizeCase& c = GetParam();
  cv::Mat density(c.h, c.w, CV_32F);
  for (int i = 0; i < c.h; ++i) {
    for (int j = 0; j < c.w; ++j) density.at<float>(i, j) = (j % 2 == 0 || i % 2 == 0) ? 0.3f : 0.1f;
  }
  for (FillMethod m : {FillMethod::PoissonFill, FillMethod::VoronoiStippling}) {
    SCOPED_TRACE(methodName(m));
    const auto stones =
        asStones(PatternGenerator::generate(density, emptyMask(c.w, c.h), makeParams(m, 0.0f, 0.9f), {}));
    std::vector<float> xs;
    std::vector<float> ys;
    for (const Stone& s : stones) {
      xs.push_back(s.x);
      ys.push_back(s.y);
    }
    EXPECT_EQ(xs, c.xs);
    EXPECT_EQ(ys, c.ys);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RidgeSizeTest,
                         ::testing::Values(RidgeSizeCase{"FourHigh", 9, 4, {}, {}},
                                           RidgeSizeCase{"FourWide", 4, 9, {}, {}},
                                           RidgeSizeCase{"FiveHigh", 9, 5, {2, 4, 6}, {2, 2, 2}},
                                           RidgeSizeCase{"FiveWide", 5, 9, {2, 2, 2}, {2, 4, 6}}),
                         [](const ::testing::TestParamInfo<RidgeSizeCase>& info) { return info.param.name; });

struct RidgeShapeCase {
  std::string name;
  float background;
  float centre;
  std::vector<cv::Point> lower;  // (column, row) of neighbours set to 0.1
  MaskValue centreMask;
  bool stone;
};

class RidgeShapeTest : public ::testing::TestWithParam<RidgeShapeCase> {};

// A 5 x 5 picture visits only pixel (2, 2).
TEST_P(RidgeShapeTest, LocalRidgeTest) {
  const RidgeShapeCase& c = GetParam();
  cv::Mat density = flatDensity(5, 5, c.background);
  density.at<float>(2, 2) = c.centre;
  for (const cv::Point& p : c.lower) density.at<float>(p.y, p.x) = 0.1f;
  cv::Mat mask = emptyMask(5, 5);
  mask.at<std::uint8_t>(2, 2) = maskByte(c.centreMask);
  for (FillMethod m : {FillMethod::PoissonFill, FillMethod::VoronoiStippling}) {
    SCOPED_TRACE(methodName(m));
    const auto stones = asStones(PatternGenerator::generate(density, mask, makeParams(m, 1.0f, 0.95f), {}));
    if (c.stone) {
      ASSERT_EQ(stones.size(), 1u);
      expectStone(stones[0], 2.0f, 2.0f, 1.0f, 2.0f);
    } else {
      EXPECT_TRUE(stones.empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RidgeShapeTest,
    ::testing::Values(
        RidgeShapeCase{"Horizontal", 0.5f, 0.5f, {{1, 2}, {3, 2}}, MaskValue::None, true},
        RidgeShapeCase{"Vertical", 0.5f, 0.5f, {{2, 1}, {2, 3}}, MaskValue::None, true},
        RidgeShapeCase{"MainDiagonal", 0.5f, 0.5f, {{1, 1}, {3, 3}}, MaskValue::None, true},
        RidgeShapeCase{"OtherDiagonalIsNotTested", 0.5f, 0.5f, {{3, 1}, {1, 3}}, MaskValue::None, false},
        RidgeShapeCase{"OneSideOnly", 0.5f, 0.5f, {{1, 2}, {2, 1}, {1, 1}}, MaskValue::None, false},
        RidgeShapeCase{"Plateau", 0.5f, 0.5f, {{0, 0}}, MaskValue::None, false},
        RidgeShapeCase{"PeakAtLimit", 0.0f, 0.02f, {}, MaskValue::None, false},
        RidgeShapeCase{"PeakJustAboveLimit", 0.0f, 0.021f, {}, MaskValue::None, true},
        RidgeShapeCase{"ActivePixel", 0.5f, 0.5f, {{1, 2}, {3, 2}}, MaskValue::Active, true},
        RidgeShapeCase{"DeletePixel", 0.5f, 0.5f, {{1, 2}, {3, 2}}, MaskValue::Delete, false}),
    [](const ::testing::TestParamInfo<RidgeShapeCase>& info) { return info.param.name; });

// Spacing 0: nothing can collide. Columns 1-7 (rows 1-11) are eligible, column 12 is a ridge below the
// threshold, and a 3 x 2 Freeze block sits in the empty part.
class ZeroSpacingTest : public ::testing::TestWithParam<FillMethod> {};

TEST_P(ZeroSpacingTest, EveryEligibleRidgeAndFreezePixelGetsAStone) {
  const int w = 20;
  const int h = 12;
  cv::Mat density = flatDensity(w, h, 0.1f);
  density(cv::Rect(1, 1, 7, 11)).setTo(0.9f);
  density.row(0).setTo(0.0f);
  density.col(0).setTo(0.0f);
  density.col(12).rowRange(1, h).setTo(0.3f);
  cv::Mat mask = emptyMask(w, h);
  mask(cv::Rect(14, 9, 3, 2)).setTo(maskByte(MaskValue::Freeze));
  const auto stones = asStones(PatternGenerator::generate(density, mask, makeParams(GetParam(), 0.0f), {}));
  ASSERT_EQ(stones.size(), 77u + 4u + 6u);

  std::vector<bool> seen(static_cast<std::size_t>(w * h), false);
  for (std::size_t k = 0; k < 77; ++k) {
    const int col = static_cast<int>(std::floor(stones[k].x + 0.5f));
    const int row = static_cast<int>(std::floor(stones[k].y + 0.5f));
    ASSERT_TRUE(col >= 1 && col <= 7 && row >= 1 && row <= 11) << stones[k].x << ", " << stones[k].y;
    EXPECT_LE(std::abs(stones[k].x - col), 0.5f);
    EXPECT_LE(std::abs(stones[k].y - row), 0.5f);
    EXPECT_FALSE(seen[static_cast<std::size_t>(row * w + col)]);
    seen[static_cast<std::size_t>(row * w + col)] = true;
  }
  for (int k = 0; k < 4; ++k) expectStone(stones[77 + k], 12.0f, 2.0f + 2.0f * k, 0.0f, 2.0f);
  std::size_t k = 81;
  for (int i = 9; i <= 10; ++i) {
    for (int j = 14; j <= 16; ++j)
      expectStone(stones[k++], static_cast<float>(j), static_cast<float>(i), 0.0f, 2.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Irregular, ZeroSpacingTest,
                         ::testing::Values(FillMethod::PoissonFill, FillMethod::VoronoiStippling),
                         [](const ::testing::TestParamInfo<FillMethod>& info) {
                           return methodName(info.param);
                         });

struct DegenerateCase {
  std::string name;
  float spacing;
  float stoneRadius;
  float storedSpacing;
  float storedStone;
  bool gridPlaces;          // whether the grid fills may place main stones
  bool atMostOneMainStone;  // a spacing larger than the picture
};

class DegenerateSpacingTest : public ::testing::TestWithParam<std::tuple<FillMethod, DegenerateCase>> {};

// Whatever the Size and Gap entries held, generation finishes and stores finite values; the grid fills
// place nothing when their step is not a usable number of pixels.
TEST_P(DegenerateSpacingTest, FinishesWithSaneStones) {
  const FillMethod method = std::get<0>(GetParam());
  const DegenerateCase& c = std::get<1>(GetParam());
  const int w = 300;
  const int h = 200;
  const cv::Mat density = gentest::designDensity(w, h);
  cv::Mat mask = emptyMask(w, h);
  const cv::Rect frozen(250, 150, 20, 10);
  mask(frozen).setTo(maskByte(MaskValue::Freeze));
  const std::vector<float> existing{255.0f, 155.0f, 3.0f, 2.0f};
  PatternParams p = makeParams(method, c.spacing, 0.45f);
  p.stoneRadiusPx = c.stoneRadius;
  p.jitterPx = 1.0f;
  const auto stones = asStones(PatternGenerator::generate(density, mask, p, existing));
  ASSERT_LE(stones.size(), static_cast<std::size_t>(2 * w * h + 1));
  std::size_t mainStones = 0;
  for (const Stone& s : stones) {
    if (s.visual == 2.0f && s.collision == 3.0f && s.x == 255.0f) continue;  // the taken-over stone
    ASSERT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
    EXPECT_EQ(s.collision, c.storedSpacing);
    EXPECT_EQ(s.visual, c.storedStone);
    const bool onFreeze = frozen.contains(cv::Point(static_cast<int>(s.x), static_cast<int>(s.y))) &&
                          s.x == std::floor(s.x) && s.y == std::floor(s.y);
    if (!onFreeze) ++mainStones;
  }
  const bool grid = method == FillMethod::HexagonalGrid || method == FillMethod::RectangularGrid;
  if (grid && !c.gridPlaces) {
    EXPECT_EQ(mainStones, 0u);
  }
  if (c.atMostOneMainStone) {
    EXPECT_LE(mainStones, 1u);
  }
  if (!grid && !c.atMostOneMainStone) {
    EXPECT_GT(mainStones, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spacings, DegenerateSpacingTest,
    ::testing::Combine(
        ::testing::ValuesIn(kAllMethods),
        ::testing::Values(DegenerateCase{"NaN", kNaN, 2.0f, 0.0f, 2.0f, false, false},
                          DegenerateCase{"Infinity", kInf, 2.0f, 0.0f, 2.0f, false, false},
                          DegenerateCase{"MinusInfinity", -kInf, 2.0f, 0.0f, 2.0f, false, false},
                          DegenerateCase{"Huge", 1e30f, 2.0f, 1e30f, 2.0f, true, true},
                          DegenerateCase{"Largest", 3e38f, 2.0f, 3e38f, 2.0f, true, true},
                          DegenerateCase{"Negative", -1.0f, 2.0f, -1.0f, 2.0f, false, false},
                          DegenerateCase{"Zero", 0.0f, 2.0f, 0.0f, 2.0f, false, false},
                          DegenerateCase{"BelowHalfPixel", 0.4f, 2.0f, 0.4f, 2.0f, false, false},
                          DegenerateCase{"HalfPixel", 0.5f, 2.0f, 0.5f, 2.0f, true, false},
                          DegenerateCase{"StoneRadiusNaN", 3.0f, kNaN, 3.0f, 0.0f, true, false},
                          DegenerateCase{"StoneRadiusInfinity", 3.0f, kInf, 3.0f, 0.0f, true, false})),
    [](const ::testing::TestParamInfo<std::tuple<FillMethod, DegenerateCase>>& info) {
      return methodName(std::get<0>(info.param)) + std::get<1>(info.param).name;
    });

TEST(Generate, SuccessiveCallsDrawOnFromTheGlobalGenerator) {
  const cv::Mat density = gentest::designDensity(120, 80);
  for (FillMethod m : {FillMethod::PoissonFill, FillMethod::VoronoiStippling, FillMethod::HexagonalGrid}) {
    SCOPED_TRACE(methodName(m));
    PatternParams p = makeParams(m, 2.0f, 0.45f);
    p.jitterPx = 0.8f;
    const auto first = PatternGenerator::generate(density, emptyMask(120, 80), p, {});
    const auto second = PatternGenerator::generate(density, emptyMask(120, 80), p, {});
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);
  }
}

}  // namespace
