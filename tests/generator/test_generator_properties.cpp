#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "generator/spatial_grid.h"
#include "generator_test_support.h"

// On a real-looking picture with Freeze and Delete areas and existing stones, every phase keeps the spacing
// its rule asks for against all stones placed before it, whatever the phase that placed them.
namespace {

using gentest::asStones;
using gentest::maskByte;
using gentest::Stone;

struct PropertyCase {
  std::string name;
  FillMethod method;
  bool shading;
  float lineAggression;
  float jitter;
  float mainFactor;
};

void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

class GeneratorPropertyTest : public ::testing::TestWithParam<PropertyCase> {};

bool isEven(float v) { return v == std::floor(v) && static_cast<int>(v) % 2 == 0; }

TEST_P(GeneratorPropertyTest, NoPhasePlacesAStoneCloserThanItsRuleAllows) {
  const PropertyCase& c = GetParam();
  const int w = 240;
  const int h = 180;
  const cv::Mat density = gentest::designDensity(w, h);
  cv::Mat mask = gentest::emptyMask(w, h);
  const cv::Rect freeze(20, 20, 40, 30);
  const cv::Rect erase(150, 60, 50, 40);
  mask(freeze).setTo(maskByte(MaskValue::Freeze));
  mask(erase).setTo(maskByte(MaskValue::Delete));
  // Two stones in the Freeze area (one large), one outside it that must be dropped.
  const std::vector<float> existing{30.3f, 30.6f, 3.5f,   2.5f,   45.0f, 35.0f,
                                    6.0f,  5.0f,  100.0f, 100.0f, 3.5f,  2.5f};
  const std::vector<Stone> expectedTaken{{30.3f, 30.6f, 3.5f, 2.5f}, {45.0f, 35.0f, 6.0f, 5.0f}};

  PatternParams p = gentest::makeParams(c.method, 3.5f, 0.45f);
  p.stoneRadiusPx = 2.5f;
  p.shading = c.shading;
  p.shadingCurve = 1.3f;
  p.lineAggression = c.lineAggression;
  p.jitterPx = c.jitter;
  const auto stones = asStones(PatternGenerator::generate(density, mask, p, existing));

  // Split the output into its phases: main fill, ridge gap fill, taken over, frozen area fill.
  std::size_t taken = 0;
  while (taken < stones.size() &&
         !(stones[taken].x == expectedTaken[0].x && stones[taken].y == expectedTaken[0].y)) {
    ++taken;
  }
  ASSERT_LE(taken + 2, stones.size());
  EXPECT_EQ(stones[taken + 1].x, expectedTaken[1].x);
  EXPECT_EQ(stones[taken + 1].visual, expectedTaken[1].visual);
  const bool irregular = c.method == FillMethod::PoissonFill || c.method == FillMethod::VoronoiStippling;
  std::size_t ridge = taken;
  if (irregular) {
    while (ridge > 0 && isEven(stones[ridge - 1].x) && isEven(stones[ridge - 1].y)) --ridge;
  }
  const std::size_t frozenFill = taken + 2;
  EXPECT_GT(ridge, 100u) << "main fill";
  if (irregular) {
    EXPECT_GT(taken - ridge, 0u) << "ridge gap fill";
  }
  EXPECT_GT(stones.size() - frozenFill, 0u) << "frozen area fill";

  const RadiusAt radiusAt(p, density);
  auto maskAt = [&](float x, float y) {
    return mask.at<std::uint8_t>(static_cast<int>(std::lround(y)), static_cast<int>(std::lround(x)));
  };
  for (std::size_t b = 0; b < stones.size(); ++b) {
    if (b >= taken && b < frozenFill) continue;  // taken over untested
    const Stone& s = stones[b];
    SCOPED_TRACE(::testing::Message() << "stone " << b << " at " << s.x << ", " << s.y);
    ASSERT_TRUE(s.x >= 0.0f && s.x < w && s.y >= 0.0f && s.y < h);
    float factor = c.mainFactor;
    if (b < ridge) {
      EXPECT_EQ(s.collision, 3.5f);
      EXPECT_EQ(s.visual, 2.5f);
      if (irregular || c.jitter == 0.0f) {
        // Tested pixels: eligible for the irregular fills, the grid point's pixel for the grid.
        const std::uint8_t m = maskAt(irregular ? s.x : std::floor(s.x), irregular ? s.y : std::floor(s.y));
        EXPECT_NE(m, maskByte(MaskValue::Freeze));
        EXPECT_NE(m, maskByte(MaskValue::Delete));
      }
    } else if (b < taken) {
      factor = 0.65f;
      EXPECT_GT(density.at<float>(static_cast<int>(s.y), static_cast<int>(s.x)), 0.02f);
      EXPECT_NE(maskAt(s.x, s.y), maskByte(MaskValue::Freeze));
      EXPECT_NE(maskAt(s.x, s.y), maskByte(MaskValue::Delete));
    } else {
      factor = 0.9f;
      EXPECT_EQ(s.x, std::floor(s.x));
      EXPECT_EQ(s.y, std::floor(s.y));
      EXPECT_EQ(maskAt(s.x, s.y), maskByte(MaskValue::Freeze));
    }
    // With jitter the grid takes r at the unknown grid point; the cases keep r constant there.
    const float r = radiusAt(s.x, s.y, p.spacingRadiusPx);
    for (std::size_t a = 0; a < b; ++a) {
      const Stone& o = stones[a];
      const float dx = s.x - o.x;
      const float dy = s.y - o.y;
      const float distSq = dx * dx + dy * dy;
      // Within 3 r the neighbour lies inside the query's cell window for sure.
      if (distSq > 9.0f * r * r) continue;
      const float rs = radiusAt(o.x, o.y, o.collision);
      ASSERT_LE((rs + r) * (rs + r) * factor, distSq)
          << "too close to stone " << a << " at " << o.x << ", " << o.y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, GeneratorPropertyTest,
    ::testing::Values(
        PropertyCase{"Hexagonal", FillMethod::HexagonalGrid, true, 0.0f, 0.0f, 0.85f},
        PropertyCase{"HexagonalJitter", FillMethod::HexagonalGrid, true, 0.0f, 1.5f, 0.85f},
        PropertyCase{"HexagonalLineAggression", FillMethod::HexagonalGrid, false, 0.8f, 0.0f, 0.85f},
        PropertyCase{"Rectangular", FillMethod::RectangularGrid, true, 0.0f, 0.0f, 0.85f},
        PropertyCase{"RectangularJitter", FillMethod::RectangularGrid, true, 0.0f, 1.5f, 0.85f},
        PropertyCase{"Poisson", FillMethod::PoissonFill, true, 0.0f, 0.0f, 0.9f},
        PropertyCase{"PoissonLineAggression", FillMethod::PoissonFill, false, 0.8f, 0.0f, 0.9f},
        PropertyCase{"Stippling", FillMethod::VoronoiStippling, true, 0.0f, 0.0f, 0.88f},
        PropertyCase{"StipplingLineAggression", FillMethod::VoronoiStippling, false, 0.8f, 0.0f, 0.88f}),
    [](const ::testing::TestParamInfo<PropertyCase>& info) { return info.param.name; });

}  // namespace
