// The relaxation shader's per-stone rules, run on the real WebGPU device. Every design has at most one
// moving stone, so the outcome does not depend on the order in which invocations see each other.

#include <gtest/gtest.h>

#include "physics_test_support.h"
#include "reference/relaxation_cpu.h"

using namespace physics_test;

namespace {

// The move the plain CPU step gives stone index before the border rules.
cv::Point2f expectedMove(const Design& design, std::size_t index, const Params& p) {
  // Hands the design's own packed stone list and density to the CPU reference, so the expected
  // move follows from the same Params that the GPU run gets.
  return referenceMove(design.stones, index, design.density, p);
}

// Stones are packed four floats each, so index 2 reads elements 8 to 11. `at` throws
// std::out_of_range when the list is too short, rather than reading past its end.
cv::Vec4f stoneAt(const std::vector<float>& list, int index) {
  const std::size_t k = static_cast<std::size_t>(index) * 4;
  return {list.at(k), list.at(k + 1), list.at(k + 2), list.at(k + 3)};
}

// All four components are checked, the two radii included, so a test also fails when the step
// changes a radius. A tolerance of 0 demands exact float equality; any other value compares within
// that absolute bound.
void expectStone(const std::vector<float>& list, int index, cv::Vec4f want, float tolerance = 0.0f) {
  const cv::Vec4f got = stoneAt(list, index);
  for (int c = 0; c < 4; ++c) {
    if (tolerance == 0.0f) {
      EXPECT_EQ(got[c], want[c]) << "stone " << index << " component " << c;
    } else {
      EXPECT_NEAR(got[c], want[c], tolerance) << "stone " << index << " component " << c;
    }
  }
}

class RelaxationShader : public SharedGpu {};

// ---------------------------------------------------------------------------------------------------------
// Removal, freezing and the active area, with and without nudge.

struct RemovalCase {
  // Case label, shown through SCOPED_TRACE when an expectation fails.
  const char* name;
  // Start position of the single stone. It may lie outside the 40 x 30 picture.
  float x, y;
  // Mask value written at the stone's pixel after clamping into the picture.
  Mask mask;
  // Uniform density of the whole picture.
  float density;
  // Copied to p.active_mode. With 1, only pixels marked kActive take part in removal.
  std::uint32_t activeMode;
  // True selects the expected output (-100, -100) with the radii kept. False expects the start
  // position unchanged.
  bool removed;
};

// Each case uses one stone in a flat picture, so no neighbour pushes it and there is no gradient
// to pull it. A kept stone must therefore come out exactly at its start, even with nudge 1.
TEST_F(RelaxationShader, RemovesStonesOutsideOnDeleteAndBelowKillDensityKeepingRadii) {
  const RemovalCase cases[] = {
      {"inside stays", 20.5f, 15.5f, kNone, 1.0f, 0, false},
      {"at the right edge", 40.0f, 15.0f, kNone, 1.0f, 0, true},
      {"left of the picture", -1.0f, 15.0f, kNone, 1.0f, 0, true},
      {"x exactly -50", -50.0f, 15.0f, kNone, 1.0f, 0, true},
      {"at the bottom edge", 20.0f, 30.0f, kNone, 1.0f, 0, true},
      {"above the picture", 20.0f, -3.0f, kNone, 1.0f, 0, true},
      {"on Delete", 20.5f, 15.5f, kDelete, 1.0f, 0, true},
      {"below the kill density", 20.5f, 15.5f, kNone, 0.004f, 0, true},
      {"at the kill density", 20.5f, 15.5f, kNone, 0.005f, 0, false},
      {"frozen below the kill density", 20.5f, 15.5f, kFreeze, 0.001f, 0, false},
      {"frozen on an outside position", 41.0f, 15.0f, kFreeze, 1.0f, 0, true},
      {"Delete outside the active area", 20.5f, 15.5f, kDelete, 1.0f, 1, false},
      {"no mask in active mode", 20.5f, 15.5f, kNone, 0.001f, 1, false},
      {"active pixel below the kill density", 20.5f, 15.5f, kActive, 0.001f, 1, true},
      {"outside in active mode", 45.0f, 15.0f, kNone, 1.0f, 1, true},
      {"absent stone untouched", -60.0f, 15.0f, kNone, 1.0f, 0, false},
  };
  // Both nudge values run every case, showing that removal does not depend on stones being allowed
  // to move.
  for (float nudge : {1.0f, 0.0f}) {
    for (const RemovalCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", nudge " << nudge);
      Design design(40, 30, c.density);
      design.add(c.x, c.y, 3.0f, 2.5f);
      // The mask pixel is clamped into the picture, so outside stones still get a mask. For
      // example x = 41 writes its kFreeze to column 39, and the test still expects that stone to
      // be removed.
      const int px = std::clamp(static_cast<int>(c.x), 0, 39), py = std::clamp(static_cast<int>(c.y), 0, 29);
      design.setMask(px, py, c.mask);
      Params p = defaultParams();
      p.nudge = nudge;
      p.active_mode = c.activeMode;
      const auto out = run(gpu(), design, p);
      // A removed stone keeps its radii (3, 2.5); only its position becomes (-100, -100).
      expectStone(out, 0,
                  c.removed ? cv::Vec4f(-100.0f, -100.0f, 3.0f, 2.5f) : cv::Vec4f(c.x, c.y, 3.0f, 2.5f));
    }
  }
}

TEST_F(RelaxationShader, NudgeZeroMovesNothingButStillRemoves) {
  Design design(60, 40);
  design.add(20.0f, 20.0f, 5.0f, 4.0f);  // overlapping pair: would push apart
  design.add(24.0f, 20.0f, 5.0f, 4.0f);
  design.add(5.5f, 5.5f, 2.0f, 2.0f);  // on Delete
  design.setMask(5, 5, kDelete);
  design.add(70.0f, 5.0f, 2.0f, 1.5f);  // outside
  Params p = defaultParams();
  p.nudge = 0.0f;
  // Stones 0 and 1 are 4 px apart with radius 5 each, yet both must stay exact. Stones 2 and 3
  // must still be removed: one on Delete, one outside.
  const auto out = run(gpu(), design, p);
  expectStone(out, 0, {20.0f, 20.0f, 5.0f, 4.0f});
  expectStone(out, 1, {24.0f, 20.0f, 5.0f, 4.0f});
  expectStone(out, 2, {-100.0f, -100.0f, 2.0f, 2.0f});
  expectStone(out, 3, {-100.0f, -100.0f, 2.0f, 1.5f});
}

// ---------------------------------------------------------------------------------------------------------
// Contact push of one moving stone by a neighbour that never moves.

enum class Pin { Freeze, Inactive, DeleteOutsideActive };

// Stone a is the moving one. Stone b is pinned by one of the three Pin variants and must come out
// unchanged.
struct PushCase {
  const char* name;
  float ax, ay, ra;
  // b's fourth component is fixed at 3.0 (see the add below), and the output check expects it back
  // unchanged.
  float bx, by, rb;
  // Copied to p.gap_inflation. The case names say it widens only the moving stone's own radius and
  // its reach.
  float gapInflation;
  std::uint32_t useShading;
  float curve;
  // Uniform density, which matters to the shading and line-aggression spacing rows.
  float density;
  Pin pin;
};

// Each row is checked against the CPU reference move to 1e-4. The pinned neighbour must come out
// exactly as it went in.
TEST_F(RelaxationShader, PinnedNeighbourPushesTheMovingStoneByTheFormula) {
  const PushCase cases[] = {
      {"contact along x, step limited", 50, 30, 5, 56, 30, 5, 1.0f, 0, 0.0f, 1.0f, Pin::Freeze},
      {"diagonal contact, unequal radii", 50, 30, 4, 55.4f, 37.2f, 6, 1.0f, 0, 0.0f, 1.0f, Pin::Freeze},
      {"soft zone", 50, 30, 5, 61, 30, 5, 1.0f, 0, 0.0f, 1.0f, Pin::Freeze},
      {"beyond the soft zone", 50, 30, 5, 63, 30, 5, 1.0f, 0, 0.0f, 1.0f, Pin::Freeze},
      {"just beyond 1.2 required distances", 50, 30, 5, 62.4f, 30, 5, 1.0f, 0, 0.0f, 1.0f, Pin::Freeze},
      {"soft zone, unequal radii", 50, 30, 4, 61, 30, 6, 1.0f, 0, 0.0f, 1.0f, Pin::Freeze},
      {"gap inflation widens the own radius only", 50, 30, 4, 58, 30, 4, 1.5f, 0, 0.0f, 1.0f, Pin::Freeze},
      {"shading widens the spacing", 50, 30, 4, 62, 30, 4, 1.0f, 1, 1.0f, 0.5f, Pin::Freeze},
      {"line aggression narrows the spacing", 50, 30, 5, 58.5f, 30, 5, 1.0f, 0, 0.5f, 0.5f, Pin::Freeze},
      {"line aggression leaves the spacing above the fade range", 50, 30, 5, 58.5f, 30, 5, 1.0f, 0, 0.5f,
       0.9f, Pin::Freeze},
      {"inactive neighbour", 50, 30, 5, 58, 30, 5, 1.0f, 0, 0.0f, 1.0f, Pin::Inactive},
      {"Delete pixel outside the active area", 50, 30, 5, 50, 38, 5, 1.0f, 0, 0.0f, 1.0f,
       Pin::DeleteOutsideActive},
      {"overlapping neighbour beyond four own radii is ignored", 50, 30, 1, 55, 30, 10, 1.0f, 0, 0.0f, 1.0f,
       Pin::Freeze},
      {"the reach is four inflated own radii", 50, 30, 1, 55, 30, 10, 1.5f, 0, 0.0f, 1.0f, Pin::Freeze},
      {"a neighbour exactly at the reach still counts", 50, 30, 1, 54, 30, 10, 1.0f, 0, 0.0f, 1.0f,
       Pin::Freeze},
      {"exactly at the required distance: soft zone", 50, 30, 5, 60, 30, 5, 1.0f, 0, 0.0f, 1.0f, Pin::Freeze},
      {"the step limit scales the inflated radius", 50, 30, 5, 56, 30, 5, 1.5f, 0, 0.0f, 1.0f, Pin::Freeze},
      {"shading at full density keeps the plain spacing", 50, 30, 5, 56, 30, 5, 1.0f, 1, 1.0f, 1.0f,
       Pin::Freeze},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.name);
    Design design(100, 60, c.density);
    design.add(c.ax, c.ay, c.ra, c.ra);
    design.add(c.bx, c.by, c.rb, 3.0f);
    Params p = defaultParams();
    p.gap_inflation = c.gapInflation;
    p.use_shading = c.useShading;
    p.curve_or_aggression = c.curve;
    // The pixel is taken by truncation, so b at 55.4, 37.2 is marked at (55, 37).
    const int bx = static_cast<int>(c.bx), by = static_cast<int>(c.by);
    switch (c.pin) {
      case Pin::Freeze:
        design.setMask(bx, by, kFreeze);
        break;
      // Only a's pixel is active, so b lies outside the active area and is never moved.
      case Pin::Inactive:
        p.active_mode = 1;
        design.setMask(static_cast<int>(c.ax), static_cast<int>(c.ay), kActive);
        break;
      // b's pixel is on Delete, but it lies outside the active area. The removal cases show such a
      // stone is kept, so it stays and pushes a.
      case Pin::DeleteOutsideActive:
        p.active_mode = 1;
        design.setMask(static_cast<int>(c.ax), static_cast<int>(c.ay), kActive);
        design.setMask(bx, by, kDelete);
        break;
    }
    const cv::Point2f move = expectedMove(design, 0, p);
    const auto out = run(gpu(), design, p);
    expectStone(out, 0, {c.ax + move.x, c.ay + move.y, c.ra, c.ra}, 1e-4f);
    expectStone(out, 1, {c.bx, c.by, c.rb, 3.0f});
  }
}

TEST_F(RelaxationShader, ContactPushOfAnOverlappingPairHasTheFormulaValue) {
  // Hand check of the first row above: req 10, dist 6, force 0.4, push 4.8, damped 4.08; no limit at 1.0.
  Design design(100, 60);
  design.add(50.0f, 30.0f, 5.0f, 5.0f);
  design.add(56.0f, 30.0f, 5.0f, 5.0f);
  design.setMask(56, 30, kFreeze);
  Params p = defaultParams();
  // The neighbour sits on the right, so the push is to the left: the expected x is 50 - 4.08 =
  // 45.92.
  p.max_step_scale = 1.0f;
  const auto out = run(gpu(), design, p);
  EXPECT_NEAR(out[0], 50.0f - 0.4f * 10.0f * 1.2f * 0.85f, 1e-4f);
  // The contact lies along x only, so y must stay exactly 30.
  EXPECT_FLOAT_EQ(out[1], 30.0f);
}

// The two stones share one position, so there is no separation and no direction. Both must come
// out exactly as they went in.
TEST_F(RelaxationShader, TwoStonesAtOnePositionDoNotPushEachOther) {
  Design design(40, 30);
  design.add(20.0f, 15.0f, 5.0f, 5.0f);
  design.add(20.0f, 15.0f, 5.0f, 4.0f);
  const auto out = run(gpu(), design, defaultParams());
  expectStone(out, 0, {20.0f, 15.0f, 5.0f, 5.0f});
  expectStone(out, 1, {20.0f, 15.0f, 5.0f, 4.0f});
}

TEST_F(RelaxationShader, NeighbourAtExactlyMinusFiftyIsSkippedAndRemoved) {
  // Were it counted, the neighbour 51 px away would overlap the large stone (required distance 60). It
  // removes itself in the same dispatch, so a read after that write cannot tell -50 from -100: this shows
  // the removal and the missing push, not which comparison skips the neighbour.
  Design design(40, 30);
  // With radius 30, this stone reaches far past x = -50. Only the skip rule keeps the neighbour
  // from pushing it.
  design.add(1.0f, 10.0f, 30.0f, 30.0f);
  design.add(-50.0f, 10.0f, 30.0f, 30.0f);
  const auto out = run(gpu(), design, defaultParams());
  expectStone(out, 0, {1.0f, 10.0f, 30.0f, 30.0f});
  expectStone(out, 1, {-100.0f, -100.0f, 30.0f, 30.0f});
}

// ---------------------------------------------------------------------------------------------------------
// The picture border: clamping into [0, w - 1] and moves that would leave the picture.

struct ClampCase {
  // Start position of a single stone, within one pixel of the picture border.
  const char* name;
  float x, y;
  // Position expected after the step.
  float wantX, wantY;
};

// Nudge 0 leaves only the border rules acting. A position in [-1, 0) or [w-1, w) snaps to the edge
// pixel. The removal cases show that x = -1 and y = h are removed instead.
TEST_F(RelaxationShader, PositionsJustInsideTheBorderAreClamped) {
  const ClampCase cases[] = {
      {"x in [-1, 0)", -0.5f, 10.0f, 0.0f, 10.0f},   {"x in [w-1, w)", 39.5f, 10.0f, 39.0f, 10.0f},
      {"y in [-1, 0)", 10.0f, -0.25f, 10.0f, 0.0f},  {"y in [h-1, h)", 10.0f, 29.75f, 10.0f, 29.0f},
      {"x exactly w-1", 39.0f, 10.0f, 39.0f, 10.0f},
  };
  Params p = defaultParams();
  p.nudge = 0.0f;
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    Design design(40, 30);
    design.add(c.x, c.y, 2.0f, 2.0f);
    const auto out = run(gpu(), design, p);
    expectStone(out, 0, {c.wantX, c.wantY, 2.0f, 2.0f});
  }
}

// A frozen stone 3 px to the left pushes this one right. The two assertions make sure the CPU move
// lands inside the last pixel column, (39, 40), before the output is expected clamped to 39.
TEST_F(RelaxationShader, MoveEndingInTheLastPixelIsClampedToWidthMinusOne) {
  Design design(40, 30);
  design.add(38.5f, 15.0f, 2.0f, 2.0f);
  design.add(35.5f, 15.0f, 2.0f, 2.0f);
  design.setMask(35, 15, kFreeze);
  const Params p = defaultParams();
  const cv::Point2f move = expectedMove(design, 0, p);
  ASSERT_GT(38.5f + move.x, 39.0f);
  ASSERT_LT(38.5f + move.x, 40.0f);
  const auto out = run(gpu(), design, p);
  expectStone(out, 0, {39.0f, 15.0f, 2.0f, 2.0f});
}

// a is the moving stone; b is frozen at its truncated pixel.
struct LeaveCase {
  const char* name;
  float ax, ay, bx, by;
};

// The assertion requires the CPU move to land beyond the clamp band (x below -1, or y at 30 or
// more). There the move is dropped and the old position kept, not clamped and not removed.
TEST_F(RelaxationShader, MoveThatWouldLeaveThePictureKeepsTheOldPosition) {
  const LeaveCase cases[] = {
      {"pushed out on the left", 1.0f, 15.0f, 5.0f, 15.0f},
      {"pushed out at the bottom", 20.0f, 28.5f, 20.0f, 24.5f},
  };
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Design design(40, 30);
    design.add(c.ax, c.ay, 5.0f, 5.0f);
    design.add(c.bx, c.by, 5.0f, 5.0f);
    design.setMask(static_cast<int>(c.bx), static_cast<int>(c.by), kFreeze);
    const Params p = defaultParams();
    const cv::Point2f move = expectedMove(design, 0, p);
    const float nx = c.ax + move.x, ny = c.ay + move.y;
    ASSERT_TRUE(nx < -1.0f || ny >= 30.0f) << "the push must lead out of the picture";
    const auto out = run(gpu(), design, p);
    expectStone(out, 0, {c.ax, c.ay, 5.0f, 5.0f});
  }
}

// ---------------------------------------------------------------------------------------------------------
// Attraction up the density gradient, and the braking of downhill moves.

struct RampCase {
  // Stone start position and radius; both radii are set to r.
  const char* name;
  float x, y, r;
  // Arguments passed to Design::ramp to build the density field.
  float base, gx, gy;
  std::uint32_t useShading;
  float curve;
  // Copied to p.attract, the attraction gain.
  float attract;
  // Only the two half-nudge rows override this default of 1.
  float nudge = 1.0f;
};

// No neighbours, so only attraction moves the stone. The result must match the CPU reference to
// 1e-5 in both axes.
TEST_F(RelaxationShader, SingleStoneOnALinearRampMovesByTheAttractionFormula) {
  const RampCase cases[] = {
      {"shading on, rising to the right", 50.5f, 20.5f, 5, 0.1f, 0.004f, 0.0f, 1, 1.0f, 1.0f},
      {"shading off, line aggression adds boost", 50.5f, 20.5f, 5, 0.1f, 0.004f, 0.0f, 0, 0.5f, 1.0f},
      {"falling to the right", 50.0f, 20.0f, 5, 0.9f, -0.004f, 0.0f, 1, 1.0f, 1.0f},
      {"rising downwards", 30.0f, 20.0f, 5, 0.2f, 0.0f, 0.01f, 0, 0.0f, 2.0f},
      {"diagonal ramp", 30.0f, 20.0f, 5, 0.1f, 0.003f, 0.005f, 1, 2.0f, 1.0f},
      {"taps clamp at the left border", 1.5f, 20.0f, 5, 0.3f, 0.004f, 0.0f, 1, 1.0f, 1.0f},
      {"taps clamp at the right border", 78.5f, 20.0f, 5, 0.3f, 0.004f, 0.0f, 1, 1.0f, 1.0f},
      {"taps clamp at the bottom border", 30.0f, 38.5f, 5, 0.2f, 0.0f, 0.01f, 1, 1.0f, 1.0f},
      {"above the shading window", 50.0f, 20.0f, 5, 0.76f, 0.004f, 0.0f, 1, 1.0f, 1.0f},
      {"strong pull is step-limited", 40.0f, 20.0f, 0.2f, 0.1f, 0.01f, 0.0f, 1, 1.0f, 5.0f},
      {"half nudge halves the move", 50.5f, 20.5f, 5, 0.1f, 0.004f, 0.0f, 1, 1.0f, 1.0f, 0.5f},
      {"nudge scales before the step limit", 40.0f, 20.0f, 0.2f, 0.1f, 0.01f, 0.0f, 1, 1.0f, 5.0f, 0.5f},
  };
  for (const RampCase& c : cases) {
    SCOPED_TRACE(c.name);
    Design design(80, 40);
    design.ramp(c.base, c.gx, c.gy);
    design.add(c.x, c.y, c.r, c.r);
    Params p = defaultParams();
    p.use_shading = c.useShading;
    p.curve_or_aggression = c.curve;
    p.attract = c.attract;
    p.nudge = c.nudge;
    const cv::Point2f move = expectedMove(design, 0, p);
    const auto out = run(gpu(), design, p);
    expectStone(out, 0, {c.x + move.x, c.y + move.y, c.r, c.r}, 1e-5f);
  }
}

// Density of every pixel except the two taps.
struct WindowCase {
  float localDensity;
  std::uint32_t useShading;
  // The expected sign of the move: true means x must grow.
  bool attracted;
};

// Both window bounds are excluded: 0.05 and 0.95 with shading, 0.02 and 0.98 without. Points just
// inside and just outside each bound are listed.
TEST_F(RelaxationShader, AttractionActsOnlyInsideItsOpenDensityWindow) {
  // Shading: 0.05 < d < 0.95; line aggression: 0.02 < d < 0.98, both bounds excluded.
  const WindowCase cases[] = {
      {0.05f, 1, false}, {0.06f, 1, true},  {0.94f, 1, true},  {0.95f, 1, false},
      {0.96f, 1, false}, {0.02f, 0, false}, {0.03f, 0, true},  {0.04f, 0, true},
      {0.96f, 0, true},  {0.97f, 0, true},  {0.98f, 0, false},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "density " << c.localDensity << ", shading " << c.useShading);
    // Flat density except the left and right taps, so only the stone's own pixel decides.
    Design design(40, 30, c.localDensity);
    // The stone's pixel is (20, 15). Its taps at columns 18 and 22 differ by 0.02, so any
    // attraction points to +x and leaves y unchanged.
    design.density.at<float>(15, 18) = c.localDensity - 0.01f;
    design.density.at<float>(15, 22) = c.localDensity + 0.01f;
    design.add(20.5f, 15.5f, 5.0f, 5.0f);
    Params p = defaultParams();
    p.use_shading = c.useShading;
    p.curve_or_aggression = c.useShading == 1 ? 1.0f : 0.0f;
    const cv::Point2f move = expectedMove(design, 0, p);
    // Checks the CPU reference agrees with the expected window before the GPU result is compared
    // with it.
    ASSERT_EQ(move.x > 0.0f, c.attracted);
    const auto out = run(gpu(), design, p);
    expectStone(out, 0, {20.5f + move.x, 15.5f, 5.0f, 5.0f}, 1e-5f);
  }
}

TEST_F(RelaxationShader, AttractionStepOnARampHasTheFormulaValue) {
  // Hand check: gradient 4 px x 0.004 = 0.016, gain attract 1 x boost 2, damped by 0.85.
  Design design(80, 40);
  design.ramp(0.1f, 0.004f, 0.0f);
  design.add(50.5f, 20.5f, 5.0f, 5.0f);
  Params p = defaultParams();
  p.use_shading = 1;
  p.curve_or_aggression = 1.0f;
  const auto out = run(gpu(), design, p);
  // 0.016 x 2 x 0.85 = 0.0272, so x must be about 50.5272.
  EXPECT_NEAR(out[0], 50.5f + 0.016f * 2.0f * 0.85f, 1e-5f);
  EXPECT_FLOAT_EQ(out[1], 20.5f);
}

// Defaults: line mode (no shading) and a step limit of 2.0, which is loose enough not to cut these
// pushes.
struct BrakeCase {
  const char* name;
  float aggression;
  float threshold;
  std::uint32_t useShading = 0;
  // Copied to p.max_step_scale. The last row lowers it to 0.2 to show braking acts first.
  float maxStepScale = 2.0f;
};

// The ramp rises only along x, so the downhill part of the push is its x component. The y
// component is not braked and is checked like x.
TEST_F(RelaxationShader, BrakingCutsTheDownhillPartOfAMoveNearShapeEdges) {
  const BrakeCase cases[] = {
      {"full aggression cuts all of it", 1.0f, 0.5f},
      {"half aggression cuts half", 0.5f, 0.5f},
      {"density above threshold + 0.15 is not braked", 1.0f, 0.2f},
      {"shading is never braked", 1.0f, 0.5f, 1},
      {"braking comes before the step limit", 0.5f, 0.5f, 0, 0.2f},
  };
  for (const BrakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Density rises to the right; the frozen neighbour on the right pushes the stone downhill.
    Design design(100, 40);
    design.ramp(0.2f, 0.004f, 0.0f);
    design.add(50.0f, 20.0f, 5.0f, 5.0f);
    design.add(56.0f, 23.0f, 5.0f, 5.0f);
    design.setMask(56, 23, kFreeze);
    Params p = defaultParams();
    p.curve_or_aggression = c.aggression;
    p.threshold = c.threshold;
    p.use_shading = c.useShading;
    p.max_step_scale = c.maxStepScale;
    const cv::Point2f move = expectedMove(design, 0, p);
    // Only the full-aggression row below the threshold expects the x move to vanish completely.
    if (c.aggression == 1.0f && c.threshold == 0.5f && c.useShading == 0) {
      EXPECT_NEAR(move.x, 0.0f, 1e-6f);
    }
    // With shading the push must still lead downhill; otherwise the "never braked" row would prove
    // nothing.
    if (c.useShading == 1) {
      EXPECT_LT(move.x, 0.0f) << "the push must lead downhill";
    }
    const auto out = run(gpu(), design, p);
    expectStone(out, 0, {50.0f + move.x, 20.0f + move.y, 5.0f, 5.0f}, 1e-4f);
  }
}

// 20 rows by 30 columns at 20 px spacing with radius 2, so stones never come near each other.
TEST_F(RelaxationShader, EveryStoneOfAMultiWorkgroupDesignIsStepped) {
  // 600 stones, far enough apart not to touch, need three workgroups of 256.
  Design design(640, 420);
  design.ramp(0.1f, 0.001f, 0.0f);
  for (int row = 0; row < 20; ++row)
    for (int col = 0; col < 30; ++col) design.add(10.0f + col * 20.0f, 10.0f + row * 20.0f, 2.0f, 2.0f);
  Params p = defaultParams();
  p.use_shading = 1;
  p.curve_or_aggression = 1.0f;
  const auto out = run(gpu(), design, p);
  // The output must have as many entries as the input, four per stone.
  ASSERT_EQ(out.size(), design.stones.size());
  for (int k = 0; k < 600; ++k) {
    const float x = design.stones[k * 4], y = design.stones[k * 4 + 1];
    const cv::Point2f move = expectedMove(design, static_cast<std::size_t>(k), p);
    ASSERT_NEAR(out[k * 4], x + move.x, 1e-4f) << "stone " << k;
    // The ramp varies only in x and no stone is pushed, so y must stay exact. ASSERT stops at the
    // first stone that fails.
    ASSERT_FLOAT_EQ(out[k * 4 + 1], y) << "stone " << k;
  }
}

}  // namespace
