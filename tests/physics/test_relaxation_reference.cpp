// The program's relaxation shader against the plain-scan reference shader, bit for bit. In every design
// the moving stones have only frozen, inactive or absent stones within reach, so the order in which the
// invocations see each other cannot change the outcome.

#include <gtest/gtest.h>

#include <random>

#include "physics_test_support.h"

using namespace physics_test;

namespace {

class RelaxationAgainstReference : public AgainstReference {};

enum class Pin { Freeze, Inactive };

struct DesignCase {
  const char* name;
  std::uint32_t useShading;
  float curve;
  Pin pin;
  float nudge;
  float gapInflation;
};

constexpr int kWidth = 420;
constexpr int kHeight = 330;
constexpr float kPitch = 64.0f;  // wider than the longest reach, 4 x 5 px x 2.5
constexpr float kRemovalBand = 290.0f;

// Clusters of one moving stone among pinned ones (touching, in the soft zone and out of reach), stones
// that the step removes (off the picture, on Delete, below the kill density) in a band far from every
// moving stone, absent stones at -100 and exactly -50, and a moving stone at x = -0.4. The list is
// shuffled so that every tile holds a mix.
Design clusterDesign(Pin pin, std::mt19937& rng) {
  Design design(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      design.density.at<float>(y, x) = 0.5f + 0.35f * std::sin(x / 23.0f) * std::cos(y / 31.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  struct Entry {
    cv::Vec4f stone;
    Mask maskValue;
  };
  std::vector<Entry> entries;
  auto cluster = [&](float cx, float cy) {
    const float r = 3.0f + 2.0f * unit(rng);
    entries.push_back({{cx, cy, r, 0.9f * r}, pin == Pin::Inactive ? kActive : kNone});
    for (int k = 0; k < 13; ++k) {
      const float angle = 6.2831853f * unit(rng);
      const float dist = (0.3f + 2.2f * unit(rng)) * 2.0f * r;
      // Mirrored into the picture: a neighbour off it would be removed during the step.
      const float nx = std::fabs(cx + dist * std::cos(angle)), ny = cy + dist * std::sin(angle);
      if (static_cast<int>(nx) == static_cast<int>(cx) && static_cast<int>(ny) == static_cast<int>(cy))
        continue;
      const float nr = 2.0f + 4.0f * unit(rng);
      entries.push_back({{nx, ny, nr, 0.9f * nr}, pin == Pin::Freeze ? kFreeze : kNone});
    }
  };
  for (float cy = 40.0f; cy < kRemovalBand - 50.0f; cy += kPitch)
    for (float cx = 56.0f; cx < kWidth - 40.0f; cx += kPitch)
      cluster(cx + 4.0f * unit(rng), cy + 4.0f * unit(rng));
  cluster(-0.4f, 136.0f);
  // Removed by the step (in active mode only those on the active area): on Delete or below the kill
  // density, in a band beyond every moving stone's reach.
  for (int k = 0; k < 40; ++k) {
    const float x = 10.0f + (kWidth - 20.0f) * unit(rng), y = kRemovalBand + 22.0f + 6.0f * unit(rng);
    const Mask m = k % 2 == 0 ? kDelete : kNone;
    entries.push_back({{x, y, 3.0f, 2.5f}, pin == Pin::Inactive && m == kNone ? kActive : m});
  }
  entries.push_back({{kWidth + 30.0f, 100.0f, 4.0f, 3.0f}, kNone});
  entries.push_back({{200.0f, kHeight + 40.0f, 4.0f, 3.0f}, kNone});
  for (int k = 0; k < 6; ++k) {
    entries.push_back({{-100.0f, -100.0f, 4.0f, 3.0f}, kNone});
    entries.push_back({{-50.0f, 110.0f + k, 4.0f, 3.0f}, kNone});
  }
  std::shuffle(entries.begin(), entries.end(), rng);
  for (const Entry& e : entries) {
    design.add(e.stone[0], e.stone[1], e.stone[2], e.stone[3]);
    const int px = static_cast<int>(e.stone[0]), py = static_cast<int>(e.stone[1]);
    if (px >= 0 && px < kWidth && py >= 0 && py < kHeight && e.maskValue != kNone)
      design.setMask(px, py, e.maskValue);
  }
  for (int y = static_cast<int>(kRemovalBand) + 20; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) design.density.at<float>(y, x) = 0.001f;
  return design;
}

int movedStones(const std::vector<float>& before, const std::vector<float>& after) {
  int moved = 0;
  for (std::size_t k = 0; k + 3 < before.size(); k += 4)
    if (after[k] > -50.0f && (after[k] != before[k] || after[k + 1] != before[k + 1])) ++moved;
  return moved;
}

int removedStones(const std::vector<float>& before, const std::vector<float>& after) {
  int removed = 0;
  for (std::size_t k = 0; k + 3 < before.size(); k += 4)
    removed += before[k] >= -50.0f && after[k] == -100.0f;
  return removed;
}

TEST_F(RelaxationAgainstReference, StepEqualsThePlainScanBitForBit) {
  const DesignCase cases[] = {
      {"shading", 1, 1.3f, Pin::Freeze, 1.0f, 1.0f},
      {"line aggression with braking", 0, 0.7f, Pin::Freeze, 1.0f, 1.0f},
      {"active mode", 0, 0.0f, Pin::Inactive, 1.0f, 1.0f},
      {"nudge 0", 1, 1.0f, Pin::Freeze, 0.0f, 1.0f},
      {"gap inflation 2.5", 0, 0.3f, Pin::Freeze, 1.0f, 2.5f},
  };
  std::mt19937 rng(11);
  for (const DesignCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Design design = clusterDesign(c.pin, rng);
    ASSERT_NE(design.stones.size() / 4 % kWorkgroupSize, 0u);
    ASSERT_GT(design.stones.size() / 4, kWorkgroupSize);
    Params p = defaultParams();
    p.use_shading = c.useShading;
    p.curve_or_aggression = c.curve;
    p.threshold = 0.6f;
    p.active_mode = c.pin == Pin::Inactive ? 1 : 0;
    p.nudge = c.nudge;
    p.gap_inflation = c.gapInflation;
    const auto want = run(reference(), design, p);
    const auto got = run(gpu(), design, p);
    EXPECT_EQ(firstDifference(got, want), -1);
    // The design exercises pushes and removals, not just stones standing still.
    EXPECT_GT(removedStones(design.stones, want), 20);
    if (c.nudge > 0.0f) {
      EXPECT_GT(movedStones(design.stones, want), 20);
    }
  }
}

struct SmallCase {
  const char* name;
  Design design;
  int removed;
};

std::vector<SmallCase> smallCases() {
  std::vector<SmallCase> cases;
  // One moving stone; the others are absent, or off the picture and beyond its reach.
  Design onePixel(1, 1, 0.6f);
  onePixel.add(-100.0f, -100.0f, 0.1f, 0.1f);
  onePixel.add(0.7f, 0.2f, 0.05f, 0.05f);
  onePixel.add(-50.0f, 0.2f, 0.1f, 0.1f);
  onePixel.add(3.0f, 0.5f, 0.1f, 0.1f);
  onePixel.add(0.3f, -4.0f, 0.1f, 0.1f);
  cases.push_back({"one-pixel picture", onePixel, 3});
  // A large stone at x = -0.4, pushed by a frozen one and clamped to x = 0; the absent stones at -100
  // and exactly -50 would push it too if they counted.
  Design edge(40, 30, 0.7f);
  edge.add(-0.4f, 10.0f, 30.0f, 30.0f);
  edge.add(-50.0f, 12.0f, 30.0f, 30.0f);
  edge.add(-100.0f, 11.0f, 30.0f, 30.0f);
  edge.add(-0.2f, 6.0f, 3.0f, 3.0f);
  edge.setMask(0, 6, kFreeze);
  cases.push_back({"stone at x = -0.4 beside absent stones", edge, 1});
  return cases;
}

TEST_F(RelaxationAgainstReference, SmallDesignsEqualThePlainScanBitForBit) {
  for (const SmallCase& c : smallCases()) {
    for (float gapInflation : {1.0f, 2.5f}) {
      SCOPED_TRACE(testing::Message() << c.name << ", gap inflation " << gapInflation);
      Params p = defaultParams();
      p.use_shading = 1;
      p.curve_or_aggression = 1.0f;
      p.gap_inflation = gapInflation;
      const auto want = run(reference(), c.design, p);
      const auto got = run(gpu(), c.design, p);
      EXPECT_EQ(firstDifference(got, want), -1);
      EXPECT_EQ(removedStones(c.design.stones, want), c.removed);
    }
  }
}

}  // namespace
