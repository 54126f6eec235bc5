// The generator remembers a neighbour per pixel block, shuffles packed positions with its partners drawn
// ahead, skips the radius lookup where the smallest radius already collides, and sorts stippling
// candidates with a radix sort. The plain generator (one full grid test per candidate, std::shuffle,
// std::stable_sort) must give the very same floats and leave the global generator at the same position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "generator_test_support.h"
#include "reference/pattern_generator_plain.h"
#include "reference/photo_like_density.h"

namespace {

using gentest::maskByte;

enum class MaskKind { None, FreezeAndDelete, AllFreeze };

struct FastCase {
  std::string name;
  FillMethod method;
  int w;
  int h;
  float spacing;
  float threshold;
  bool shading;
  float shadingCurve;
  float lineAggression;
  MaskKind mask;
};

void PrintTo(const FastCase& c, std::ostream* os) { *os << c.name; }

cv::Mat maskFor(const FastCase& c) {
  cv::Mat mask = gentest::emptyMask(c.w, c.h);
  if (c.mask == MaskKind::AllFreeze) mask.setTo(maskByte(MaskValue::Freeze));
  if (c.mask == MaskKind::FreezeAndDelete) {
    mask(cv::Rect(c.w / 8, c.h / 6, c.w / 4, c.h / 4)).setTo(maskByte(MaskValue::Freeze));
    mask(cv::Rect(c.w / 2, c.h / 2, c.w / 3, c.h / 3)).setTo(maskByte(MaskValue::Delete));
    mask(cv::Rect(c.w / 2, c.h / 8, c.w / 6, c.h / 6)).setTo(maskByte(MaskValue::Active));
  }
  return mask;
}

// Stones over the whole picture: those on Freeze pixels are taken over, one with a wide radius.
std::vector<float> existingFor(const FastCase& c) {
  std::vector<float> existing;
  for (int k = 0; k < 40; ++k) {
    const float x = static_cast<float>((k * 37) % std::max(c.w, 1)) + 0.3f;
    const float y = static_cast<float>((k * 53) % std::max(c.h, 1)) - 0.2f;
    existing.insert(existing.end(), {x, y, k == 7 ? 9.0f * c.spacing : c.spacing, 2.0f});
  }
  existing.insert(existing.end(), {-100.0f, -100.0f, 2.0f, 2.0f});
  return existing;
}

PatternParams paramsFor(const FastCase& c) {
  PatternParams p = gentest::makeParams(c.method, c.spacing, c.threshold);
  p.shading = c.shading;
  p.shadingCurve = c.shadingCurve;
  p.lineAggression = c.lineAggression;
  return p;
}

// The fast generator against the plain one (stable stippling sort), for two shuffle seeds.
void expectSameStonesAndDrawsAsPlain(const cv::Mat& density, const cv::Mat& mask, const PatternParams& p,
                                     const std::vector<float>& existing) {
  for (const std::uint32_t seed : {1u, 987654321u}) {
    cv::theRNG().state = 0x5EED0000ULL + seed;
    const std::vector<float> expected =
        plainPatternGenerate(density, mask, p, existing, seed, PlainTieOrder::ScanOrder);
    const std::uint64_t expectedState = cv::theRNG().state;
    cv::theRNG().state = 0x5EED0000ULL + seed;
    const std::vector<float> actual =
        PatternGenerator::generateWithShuffleSeed(density, mask, p, existing, seed);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(actual.size(), expected.size()) << "seed " << seed;
    for (std::size_t k = 0; k < actual.size(); ++k) ASSERT_EQ(actual[k], expected[k]) << "float " << k;
    EXPECT_EQ(cv::theRNG().state, expectedState);
  }
}

class FastPathTest : public ::testing::TestWithParam<FastCase> {};

TEST_P(FastPathTest, SameStonesAndDrawsAsThePlainGenerator) {
  const FastCase& c = GetParam();
  expectSameStonesAndDrawsAsPlain(photoLikeDensity(c.w, c.h, 3), maskFor(c), paramsFor(c), existingFor(c));
}

const FillMethod kNatural = FillMethod::PoissonFill;
const FillMethod kStipple = FillMethod::VoronoiStippling;

// 420 x 330 gives over 65535 candidates, where the shuffle leaves std::shuffle's short-list branch; a
// picture wider than 65536 pixels takes the wide packed positions; 720 x 540 lists enough ridge pixels
// for the gap fill to sort out on several threads those that the main fill's stones turn away. Above a
// threshold of 0.97 the main fill turns away few, and with a spacing of 0.4 no ridge pixel turns away
// another, so each one a stretch of the list leaves out is a stone missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FastPathTest,
    ::testing::Values(
        FastCase{"Natural", kNatural, 420, 330, 2.3f, 0.35f, true, 1.0f, 0.0f, MaskKind::None},
        FastCase{"NaturalMasked", kNatural, 420, 330, 3.1f, 0.35f, true, 1.0f, 0.0f,
                 MaskKind::FreezeAndDelete},
        FastCase{"NaturalLineAggression", kNatural, 420, 330, 2.6f, 0.2f, false, 1.0f, 0.9f,
                 MaskKind::FreezeAndDelete},
        FastCase{"NaturalLineAggressionDark", kNatural, 420, 330, 2.6f, 0.0f, false, 1.0f, 1.0f,
                 MaskKind::None},
        FastCase{"NaturalShortList", kNatural, 150, 110, 1.7f, 0.35f, false, 1.0f, 0.0f, MaskKind::None},
        FastCase{"NaturalThresholdZero", kNatural, 300, 260, 1.2f, 0.0f, true, 1.0f, 0.0f, MaskKind::None},
        FastCase{"NaturalThresholdHigh", kNatural, 300, 260, 1.2f, 0.98f, true, 1.0f, 0.0f, MaskKind::None},
        FastCase{"NaturalAllFreeze", kNatural, 120, 90, 2.0f, 0.35f, true, 1.0f, 0.0f, MaskKind::AllFreeze},
        FastCase{"NaturalOneRow", kNatural, 900, 1, 1.5f, 0.2f, true, 1.0f, 0.0f, MaskKind::None},
        FastCase{"NaturalOneColumn", kNatural, 1, 700, 1.5f, 0.2f, false, 1.0f, 0.6f, MaskKind::None},
        FastCase{"NaturalWiderThan65536", kNatural, 70000, 8, 1.5f, 0.2f, true, 1.0f, 0.0f,
                 MaskKind::FreezeAndDelete},
        FastCase{"NaturalManyRidgePixels", kNatural, 720, 540, 1.6f, 0.35f, false, 1.0f, 0.8f,
                 MaskKind::FreezeAndDelete},
        FastCase{"NaturalRidgePixelsBeyondTheMainFill", kNatural, 720, 540, 0.4f, 0.97f, true, 1.0f, 0.0f,
                 MaskKind::None},
        FastCase{"Stippling", kStipple, 420, 330, 2.3f, 0.35f, true, 1.0f, 0.0f, MaskKind::None},
        FastCase{"StipplingCurve", kStipple, 420, 330, 2.8f, 0.3f, true, 1.7f, 0.0f,
                 MaskKind::FreezeAndDelete},
        FastCase{"StipplingShadingOff", kStipple, 420, 330, 2.2f, 0.3f, false, 0.6f, 0.0f,
                 MaskKind::FreezeAndDelete},
        FastCase{"StipplingLineAggression", kStipple, 300, 260, 1.9f, 0.25f, false, 1.0f, 1.0f,
                 MaskKind::None},
        FastCase{"StipplingLineAggressionDark", kStipple, 300, 260, 1.9f, 0.0f, false, 1.0f, 1.0f,
                 MaskKind::None},
        FastCase{"StipplingThresholdZero", kStipple, 300, 260, 1.4f, 0.0f, true, 1.0f, 0.0f, MaskKind::None},
        FastCase{"StipplingThresholdHigh", kStipple, 300, 260, 1.4f, 0.98f, true, 1.0f, 0.0f, MaskKind::None},
        FastCase{"StipplingAllFreeze", kStipple, 120, 90, 2.0f, 0.35f, true, 1.0f, 0.0f, MaskKind::AllFreeze},
        FastCase{"StipplingOneRow", kStipple, 900, 1, 1.5f, 0.2f, true, 1.0f, 0.0f, MaskKind::None},
        FastCase{"StipplingOneColumn", kStipple, 1, 700, 1.5f, 0.2f, true, 1.3f, 0.0f, MaskKind::None},
        FastCase{"StipplingManyRidgePixels", kStipple, 720, 540, 1.6f, 0.35f, true, 1.0f, 0.0f,
                 MaskKind::FreezeAndDelete},
        FastCase{"StipplingWiderThan65536", kStipple, 70000, 8, 1.5f, 0.2f, true, 1.0f, 0.0f,
                 MaskKind::FreezeAndDelete}),
    [](const ::testing::TestParamInfo<FastCase>& info) { return info.param.name; });

// The shuffle takes std::shuffle's pairwise branch up to 65535 candidates and its one-draw-per-element
// branch above; which one is known only once the eligible pixels are counted. Exactly n eligible pixels
// (the first n in scan order) on a picture of more pixels than that.
class ShuffleBranchTest : public ::testing::TestWithParam<int> {};

TEST_P(ShuffleBranchTest, NaturalFillAtTheBranchSizesIsTheStdShuffleOrder) {
  const int n = GetParam();
  const int w = 300;
  const int h = 240;
  cv::Mat density = gentest::flatDensity(w, h, 0.2f);
  for (int k = 0; k < n; ++k) density.at<float>(k / w, k % w) = 0.8f;
  expectSameStonesAndDrawsAsPlain(density, gentest::emptyMask(w, h), gentest::makeParams(kNatural, 1.5f), {});
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShuffleBranchTest, ::testing::Values(65534, 65535, 65536, 65537));

// Maps that a prepared picture never gives: NaN pixels (no candidate, but a jittered position may read one
// and a stone's radius may be NaN), and values above 1 (the stippling spacing stops narrowing at 1).
struct OddMapCase {
  std::string name;
  bool nanPixels;
  float scale;
  bool shading;
  float shadingCurve;
  float lineAggression;
};

void PrintTo(const OddMapCase& c, std::ostream* os) { *os << c.name; }

class StipplingOddMapTest : public ::testing::TestWithParam<OddMapCase> {};

TEST_P(StipplingOddMapTest, SameStonesAndDrawsAsThePlainGenerator) {
  const OddMapCase& c = GetParam();
  const int w = 420;
  const int h = 330;
  cv::Mat density = photoLikeDensity(w, h, 11) * c.scale;
  if (c.nanPixels) {
    cv::RNG pick(5);
    for (int k = 0; k < w * h / 30; ++k) density.at<float>(pick.uniform(0, h), pick.uniform(0, w)) = NAN;
  }
  PatternParams p = gentest::makeParams(kStipple, 2.3f, 0.3f);
  p.shading = c.shading;
  p.shadingCurve = c.shadingCurve;
  p.lineAggression = c.lineAggression;
  FastCase masked{c.name,
                  kStipple,
                  w,
                  h,
                  2.3f,
                  0.3f,
                  c.shading,
                  c.shadingCurve,
                  c.lineAggression,
                  MaskKind::FreezeAndDelete};
  expectSameStonesAndDrawsAsPlain(density, maskFor(masked), p, existingFor(masked));
}

INSTANTIATE_TEST_SUITE_P(Maps, StipplingOddMapTest,
                         ::testing::Values(OddMapCase{"NaNPixels", true, 1.0f, true, 1.0f, 0.0f},
                                           OddMapCase{"NaNPixelsCurve", true, 1.0f, true, 1.7f, 0.0f},
                                           OddMapCase{"NaNPixelsLineAggression", true, 1.0f, false, 1.0f,
                                                      1.0f},
                                           OddMapCase{"AboveOne", false, 1.8f, true, 1.0f, 0.0f},
                                           OddMapCase{"AboveOneCurve", false, 1.8f, true, 0.6f, 0.0f}),
                         [](const ::testing::TestParamInfo<OddMapCase>& info) { return info.param.name; });

double meanNearestDistance(const std::vector<float>& list) {
  const std::vector<gentest::Stone> stones = gentest::asStones(list);
  double sum = 0.0;
  for (std::size_t a = 0; a < stones.size(); ++a) {
    float best = INFINITY;
    for (std::size_t b = 0; b < stones.size(); ++b) {
      if (a != b) best = std::min(best, std::hypot(stones[a].x - stones[b].x, stones[a].y - stones[b].y));
    }
    sum += best;
  }
  return sum / static_cast<double>(stones.size());
}

// Against std::sort, whose order of equal scores is its own, only the count and spacing can agree.
TEST(StipplingFastPath, CountAndSpacingMatchTheUnstableSort) {
  const cv::Mat density = photoLikeDensity(360, 280, 9);
  const cv::Mat mask = gentest::emptyMask(360, 280);
  const PatternParams p = gentest::makeParams(kStipple, 2.5f, 0.3f);
  cv::theRNG().state = 77;
  const std::vector<float> plain = plainPatternGenerate(density, mask, p, {}, 0, PlainTieOrder::Unsorted);
  cv::theRNG().state = 77;
  const std::vector<float> fast = PatternGenerator::generate(density, mask, p, {});
  ASSERT_GT(plain.size(), 4000u);
  EXPECT_NEAR(static_cast<double>(fast.size()) / static_cast<double>(plain.size()), 1.0, 0.03);
  EXPECT_NEAR(meanNearestDistance(fast) / meanNearestDistance(plain), 1.0, 0.03);
}

}  // namespace
