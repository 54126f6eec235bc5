#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <cmath>
#include <opencv2/core.hpp>
#include <string>

#include "app/gap_inflation.h"
#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"
#include "tests/app/app_test_support.h"
#include "tests/app/workflow_fixture.h"

namespace {

// --- Close-pair measure on plain data ---

TEST(GapInflationMeasure, CountsClosePairs) {
  struct Case {
    std::string name;
    std::vector<float> stones;
    int expected;
  };
  const float s = 10.0f;  // spacing; close means nearer than 8 px
  const Case cases[] = {
      {"TwoAt079", stoneList({stone(50, 50), stone(57.9f, 50)}), 1},
      {"TwoAt081", stoneList({stone(50, 50), stone(58.1f, 50)}), 0},
      {"ExactlyAt08IsNotClose", stoneList({stone(50, 50), stone(58, 50)}), 0},
      {"OneStone", stone(50, 50), 0},
      {"AbsentPartnerIgnored", stoneList({stone(50, 50), stone(-100, -100), stone(-60, 50)}), 0},
      // Four stones on one spot: the count stops at half the entries.
      {"CappedAtHalf", stoneList({stone(50, 50), stone(50, 50), stone(50, 50), stone(50, 50)}), 2},
      // Absent entries still count towards the cap's base.
      {"CapIncludesAbsent",
       stoneList({stone(50, 50), stone(50, 50), stone(50, 50), stone(50, 50), stone(-100, -100),
                  stone(-100, -100)}),
       3},
      // Stone 0 sits at the corner of four cells (cell size 20) with a close partner in each of two
      // cells: one per cell, so it alone counts twice.
      {"OnePerCellPerStone",
       stoneList(
           {stone(40, 40), stone(41, 41), stone(39, 39), stone(200, 200), stone(300, 300), stone(400, 400)}),
       3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(countCloseStonePairs(c.stones, 480, 640, s), c.expected) << c.name;
  }
}

TEST(GapInflationMeasure, FindsTheLaterPartnerInEachOfTheNineCells) {
  // Spacing 10: 20 px cells, close below 8 px. Stone a lies in cell (2, 2) near the side facing the
  // direction; its partner b, 2 or 2.8 px away, lies across that side, in the neighbouring cell.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const std::vector<float> a = stone(50.0f + 9.0f * dx, 50.0f + 9.0f * dy);
      const std::vector<float> b = stone(50.0f + 11.0f * dx, 50.0f + 11.0f * dy);
      SCOPED_TRACE(testing::Message()
                   << "partner in the cell at column offset " << dx << ", row offset " << dy);
      EXPECT_EQ(countCloseStonePairs(stoneList({a, b}), 480, 640, 10.0f), 1);
      EXPECT_EQ(countCloseStonePairs(stoneList({b, a}), 480, 640, 10.0f), 1);
    }
  }
}

TEST(GapInflationMeasure, StonesOutsideTheGridAreNotBucketed) {
  // A stone left of the picture still looks at cells near it, but no cell holds it.
  const std::vector<float> list = stoneList({stone(-30, 5), stone(-28, 5), stone(5, 5)});
  EXPECT_EQ(countCloseStonePairs(list, 100, 100, 10.0f), 0);
  EXPECT_EQ(countCloseStonePairs(stoneList({stone(1e30f, 5), stone(1e30f, 5)}), 100, 100, 10.0f), 0);
  EXPECT_EQ(countCloseStonePairs(stoneList({stone(5, 5), stone(5, 5)}), 0, 100, 10.0f), 0);
}

TEST(GapInflationMeasure, OnlyStonesBelowMinusFiftyAreAbsent) {
  // Spacing 40: 80 px cells, so x = -50 still falls in grid column 0; close means nearer than 32 px.
  EXPECT_EQ(countCloseStonePairs(stoneList({stone(-50, 5), stone(-20, 5)}), 100, 100, 40.0f), 1);
  EXPECT_EQ(countCloseStonePairs(stoneList({stone(-20, 5), stone(-50, 5)}), 100, 100, 40.0f), 1);
  EXPECT_EQ(countCloseStonePairs(stoneList({stone(-50.01f, 5), stone(-20, 5)}), 100, 100, 40.0f), 0);
  EXPECT_EQ(countCloseStonePairs(stoneList({stone(-20, 5), stone(-50.01f, 5)}), 100, 100, 40.0f), 0);
}

TEST(GapInflationMeasure, TargetAndEightPercentStep) {
  EXPECT_FLOAT_EQ(gapInflationTarget(1, 2), 1.75f);
  EXPECT_FLOAT_EQ(gapInflationTarget(0, 100), 1.0f);
  EXPECT_FLOAT_EQ(gapInflationTarget(100, 50), 2.5f);
  EXPECT_FLOAT_EQ(stepGapInflation(1.0f, 1.75f), 1.06f);
  EXPECT_FLOAT_EQ(stepGapInflation(2.0f, 1.0f), 1.92f);
  EXPECT_FLOAT_EQ(stepGapInflation(2.5f, 2.5f), 2.5f);
}

// --- The driver, one tick at a time ---

class SimulationTest : public ::testing::Test {
 protected:
  FakeDialogs fake;
  MainWindow w;

  void SetUp() override {
    ASSERT_NE(w.simTimeSpin, nullptr);
    ASSERT_NE(w.easeTimeSpin, nullptr);
    ASSERT_NE(w.nudgeSlider, nullptr);
    w.simTimeSpin->setValue(1);
    w.easeTimeSpin->setValue(1);
    w.spacingPx = 8.0f;
    loadDesign(w, 64, 48, latticeStones(64, 48, 8.0f, 3.0f));
  }
  void press() {
    w.simulateButton->setChecked(true);
    invokeSlot(w, "onStartStop");
  }
  void pause() {
    w.simulateButton->setChecked(false);
    invokeSlot(w, "onStartStop");
  }
  void tick() { invokeSlot(w, "onPhysicsTimer"); }
};

TEST_F(SimulationTest, StartWithoutAPictureSpringsBack) {
  MainWindow empty;
  empty.simulateButton->setChecked(true);
  invokeSlot(empty, "onStartStop");
  EXPECT_FALSE(empty.simulateButton->isChecked());
  EXPECT_FALSE(empty.physicsTimer->isActive());
  EXPECT_EQ(empty.simPhase, 0);
}

TEST_F(SimulationTest, TickWithoutADensityMapStopsTheTimer) {
  press();
  w.densityMap = cv::Mat();
  tick();
  EXPECT_FALSE(w.physicsTimer->isActive());
  EXPECT_FALSE(w.simulateButton->isChecked());
  EXPECT_EQ(w.simulateButton->text(), QString::fromUtf8("▶ SIMULATE"));
  EXPECT_EQ(w.simPhase, 1);  // left as it was
}

TEST_F(SimulationTest, PhasesProgressAndEasingOverAWholeRun) {
  w.nudgeSlider->setValue(80);
  press();
  EXPECT_EQ(w.simulateButton->text(), QString::fromUtf8("⏸ PAUSE"));
  EXPECT_TRUE(w.physicsTimer->isActive());

  // Running: 1 s of 0.016 s ticks; the 63rd tick passes 1 s and switches to settling.
  std::vector<int> progress;
  for (int k = 1; k <= 62; ++k) {
    tick();
    ASSERT_EQ(w.simPhase, 1) << "tick " << k;
    EXPECT_FLOAT_EQ(w.currentNudge, 0.8f);
    progress.push_back(w.progressBar->value());
  }
  EXPECT_EQ(progress[0], 1);
  EXPECT_EQ(progress[1], 3);
  EXPECT_EQ(progress[2], 4);
  EXPECT_EQ(progress[30], 49);
  EXPECT_EQ(progress[61], 99);

  tick();  // 63: switches, and easing starts in the same tick
  EXPECT_EQ(w.simPhase, 2);
  EXPECT_EQ(w.progressBar->value(), 0);
  EXPECT_FLOAT_EQ(w.phaseTime, 0.016f);
  EXPECT_FLOAT_EQ(w.currentNudge, 0.8f * (1.0f - 0.016f * 0.016f));

  // Settling: the bar sweeps with the time before the tick, the nudge eases to exactly 0.
  const int sweep[] = {6, 12, 19};
  float previousNudge = w.currentNudge;
  int settlingTicks = 1;
  while (w.physicsTimer->isActive()) {
    const float before = w.phaseTime;
    tick();
    ++settlingTicks;
    ASSERT_LE(settlingTicks, 70);
    if (settlingTicks <= 4) {
      EXPECT_EQ(w.progressBar->value(), sweep[settlingTicks - 2]);
    }
    const float r = (before + 0.016f) / 1.0f;
    if (w.physicsTimer->isActive()) {
      EXPECT_EQ(w.simPhase, 2);
      EXPECT_NEAR(w.currentNudge, 0.8f * (1.0f - r * r), 1e-5f);
      EXPECT_GT(w.currentNudge, 0.0f);
      EXPECT_LT(w.currentNudge, previousNudge);
      previousNudge = w.currentNudge;
    }
  }
  EXPECT_EQ(settlingTicks, 63);
  EXPECT_EQ(w.currentNudge, 0.0f);
  EXPECT_EQ(w.buildPhysicsParams().nudge, 0.0f);
  EXPECT_EQ(w.simPhase, 0);
  EXPECT_EQ(w.progressBar->value(), 0);
  EXPECT_FALSE(w.simulateButton->isChecked());
  EXPECT_EQ(w.simulateButton->text(), QString::fromUtf8("▶ SIMULATE"));
}

TEST_F(SimulationTest, SettlingLastsEaseInTimeEvenWhenLongerThanSimTime) {
  w.easeTimeSpin->setValue(2);
  press();
  int ticks = 0;
  while (w.physicsTimer->isActive() && ticks < 400) {
    tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 62 + 125);  // 2 s of settling is 125 ticks, the first being the switching tick
  EXPECT_EQ(w.currentNudge, 0.0f);
}

TEST_F(SimulationTest, PauseAndResumeRestartTheRunningPhase) {
  press();
  for (int k = 0; k < 10; ++k) tick();
  pause();
  EXPECT_EQ(w.simulateButton->text(), QString::fromUtf8("▶ RESUME"));
  EXPECT_EQ(w.simPhase, 0);
  EXPECT_FALSE(w.physicsTimer->isActive());
  EXPECT_NEAR(w.phaseTime, 0.16f, 1e-5f);  // kept while paused

  // An idle tick touches neither the bar nor the GPU, but the nudge follows the slider.
  const int bar = w.progressBar->value();
  const auto frames = w.physics.frameIndex;
  w.stones.clear();
  w.nudgeSlider->setValue(40);
  tick();
  EXPECT_EQ(w.progressBar->value(), bar);
  EXPECT_EQ(w.physics.frameIndex, frames);
  EXPECT_TRUE(w.stones.empty());
  EXPECT_FLOAT_EQ(w.currentNudge, 0.4f);
  EXPECT_NEAR(w.phaseTime, 0.16f, 1e-5f);

  press();
  EXPECT_EQ(w.simPhase, 1);
  EXPECT_EQ(w.phaseTime, 0.0f);
  EXPECT_EQ(w.simulateButton->text(), QString::fromUtf8("⏸ PAUSE"));

  // Paused while settling, a resumed run starts over with the full Sim Time.
  while (w.simPhase == 1) tick();
  tick();
  ASSERT_EQ(w.simPhase, 2);
  pause();
  press();
  EXPECT_EQ(w.simPhase, 1);
  EXPECT_EQ(w.phaseTime, 0.0f);
  for (int k = 0; k < 62; ++k) tick();
  EXPECT_EQ(w.simPhase, 1);
}

TEST_F(SimulationTest, TickShowsTheReadBackListBeforeStepping) {
  const std::vector<float> uploaded = stoneList({latticeStones(64, 48, 8.0f, 3.0f), stone(-100, -100)});
  w.physics.upload(uploaded, w.densityMap, w.maskImage);
  w.stones = stone(1, 1);
  w.stoneCountLabel->setText("stale");
  w.sizeLabel->setText("stale");
  press();
  tick();
  // Nothing has come back from the GPU yet, so the list shown is the uploaded one, removed entry included.
  EXPECT_EQ(w.stones, uploaded);
  EXPECT_EQ(w.renderWidget->stones, uploaded);
  // 48 lattice stones of radius 3 spanning 62 by 46 pixels, and the removed entry.
  EXPECT_EQ(w.stoneCountLabel->text(), "Stones: 48");
  EXPECT_EQ(w.sizeLabel->text(), "Size: 62.0 x 46.0 mm");
}

TEST_F(SimulationTest, RunProceedsWhenTheGpuHasNothingToGiveBack) {
  // A window whose GPU copy was never filled reads back an empty list, as an inert GPU object does.
  MainWindow bare;
  bare.simTimeSpin->setValue(1);
  bare.easeTimeSpin->setValue(1);
  bare.densityMap = cv::Mat(48, 64, CV_32F, cv::Scalar(1.0f));
  bare.maskImage = cv::Mat::zeros(48, 64, CV_8U);
  const std::vector<float> design = latticeStones(64, 48, 8.0f, 3.0f);
  bare.stones = design;
  bare.stoneCountLabel->setText("stale");
  bare.simulateButton->setChecked(true);
  invokeSlot(bare, "onStartStop");
  int ticks = 0;
  while (bare.physicsTimer->isActive() && ticks < 200) {
    invokeSlot(bare, "onPhysicsTimer");
    ++ticks;
    if (ticks == 70) {
      EXPECT_EQ(bare.simPhase, 2);
      EXPECT_EQ(bare.stones, design);
      EXPECT_EQ(bare.stoneCountLabel->text().toStdString(), "stale");
    }
  }
  // The run ends on time and its end-of-run actions still work on the design's own list.
  EXPECT_EQ(ticks, 125);
  EXPECT_EQ(bare.simPhase, 0);
  EXPECT_EQ(bare.stones, design);
  EXPECT_EQ(bare.stoneCountLabel->text().toStdString(), "Stones: 48");
}

TEST_F(SimulationTest, EveryCollisionIterationDispatchesAStep) {
  ASSERT_TRUE(w.physics.isReady()) << "needs a WebGPU adapter";
  w.collisionIterSlider->setValue(10);
  press();
  tick();
  EXPECT_EQ(w.physics.frameIndex, 10u);
  for (int k = 0; k < 5; ++k) {
    const auto before = w.physics.frameIndex;
    tick();
    EXPECT_EQ(w.physics.frameIndex - before, 10u);
  }
  w.collisionIterSlider->setValue(2);
  w.physics.upload(w.currentStones(), w.densityMap, w.maskImage);
  tick();
  EXPECT_EQ(w.physics.frameIndex, 2u);
}

// A phase time from which one tick lands exactly on `total` in single precision.
float oneTickBefore(float total) {
  float p = total - 0.016f;
  for (int k = 0; k < 1000 && p + 0.016f != total; ++k) {
    p = std::nextafter(p, p + 0.016f < total ? total : 0.0f);
  }
  return p;
}

TEST_F(SimulationTest, RunningEndsOnlyPastSimTimeSettlingEndsOnEaseInTime) {
  press();
  w.phaseTime = oneTickBefore(1.0f);
  ASSERT_EQ(w.phaseTime + 0.016f, 1.0f);
  tick();  // exactly Sim Time is not yet past it
  EXPECT_EQ(w.simPhase, 1);
  EXPECT_EQ(w.progressBar->value(), 100);
  tick();
  EXPECT_EQ(w.simPhase, 2);

  w.phaseTime = oneTickBefore(1.0f);
  tick();  // exactly Ease-in Time ends the run
  EXPECT_EQ(w.currentNudge, 0.0f);
  EXPECT_EQ(w.simPhase, 0);
  EXPECT_FALSE(w.physicsTimer->isActive());
}

TEST_F(SimulationTest, CostRefreshCountsTicksAcrossRuns) {
  press();
  for (int k = 0; k < 29; ++k) tick();
  EXPECT_EQ(w.tickCounter, 29);
  tick();
  EXPECT_EQ(w.tickCounter, 0);
  for (int k = 0; k < 5; ++k) tick();
  pause();
  press();
  tick();
  EXPECT_EQ(w.tickCounter, 6);
}

// Runs only the last tick of a settling phase, so the list it reads back is the uploaded one.
class EndOfRunTest : public SimulationTest {
 protected:
  void finishRun() {
    press();
    w.simPhase = 2;
    w.phaseTime = 0.99f;
    tick();
  }
};

TEST_F(EndOfRunTest, TrimsThenAppliesTheDeleteMaskThenPricesTheResult) {
  ASSERT_NE(w.trimOnFinishCheck, nullptr);
  ASSERT_TRUE(w.trimOnFinishCheck->isChecked());
  // Dense left half, empty right half; one stone on a Delete pixel in the dense half.
  w.densityMap(cv::Rect(32, 0, 32, 48)).setTo(0.0f);
  w.maskImage.at<unsigned char>(12, 12) = static_cast<unsigned char>(MaskValue::Delete);
  const std::vector<float> design = stoneList({stone(4, 4), stone(12, 12), stone(20, 20), stone(4, 36),
                                               stone(20, 36), stone(50, 20), stone(-100, -100)});
  w.physics.upload(design, w.densityMap, w.maskImage);
  finishRun();

  EXPECT_FALSE(w.physicsTimer->isActive());
  const std::vector<float> expected =
      stoneList({stone(4, 4), stone(20, 20), stone(4, 36), stone(20, 36), stone(-100, -100)});
  EXPECT_EQ(w.stones, expected);
  EXPECT_EQ(w.renderWidget->stones, expected);
  EXPECT_EQ(w.physics.hostStones, expected);
  EXPECT_EQ(w.stoneCountLabel->text(), "Stones: 4");  // the removed entry does not count
  ASSERT_EQ(w.undoStack.size(), 1u);                  // only the delete mask captures
  EXPECT_EQ(w.undoStack.back().stones, design);
  ASSERT_NE(w.costStoneCountLabel, nullptr);
  EXPECT_EQ(w.costStoneCountLabel->text(), "Stones: 4");  // live stones after both
}

TEST_F(EndOfRunTest, WithoutTrimOnFinishOnlyTheDeleteMaskRuns) {
  ASSERT_NE(w.trimOnFinishCheck, nullptr);
  w.trimOnFinishCheck->setChecked(false);
  w.densityMap(cv::Rect(32, 0, 32, 48)).setTo(0.0f);
  w.maskImage.at<unsigned char>(12, 12) = static_cast<unsigned char>(MaskValue::Delete);
  const std::vector<float> design = stoneList({stone(4, 4), stone(12, 12), stone(20, 20), stone(50, 20)});
  w.physics.upload(design, w.densityMap, w.maskImage);
  finishRun();
  EXPECT_EQ(w.stones, stoneList({stone(4, 4), stone(20, 20), stone(50, 20)}));
  ASSERT_NE(w.costStoneCountLabel, nullptr);
  EXPECT_EQ(w.costStoneCountLabel->text(), "Stones: 3");
}

TEST_F(EndOfRunTest, ShortRunStillRefreshesTheCost) {
  ASSERT_NE(w.trimOnFinishCheck, nullptr);
  ASSERT_NE(w.costStoneCountLabel, nullptr);
  w.trimOnFinishCheck->setChecked(false);
  const std::vector<float> design = latticeStones(64, 48, 8.0f, 3.0f);
  w.physics.upload(design, w.densityMap, w.maskImage);
  w.costStoneCountLabel->setText("stale");
  finishRun();
  EXPECT_EQ(w.tickCounter, 1);
  EXPECT_EQ(w.costStoneCountLabel->text(), "Stones: 48");
}

// --- Shader parameters and gap inflation through the window ---

TEST_F(SimulationTest, PhysicsParamsFollowTheControls) {
  ASSERT_NE(w.attractBoostSlider, nullptr);
  w.spacingPx = 12.5f;
  w.activeMode = true;
  w.gapInflation = 1.4f;
  w.currentNudge = 0.3f;
  w.attractSlider->setValue(25);
  w.shadingCurveSlider->setValue(23);
  w.lineAggressionSlider->setValue(40);
  w.toleranceSlider->setValue(30);
  w.spacingScaleSlider->setValue(110);
  w.collisionRepSlider->setValue(90);
  w.dampingSlider->setValue(70);
  w.maxStepSlider->setValue(60);
  w.gradBoostSlider->setValue(150);
  w.densityKillSlider->setValue(7);
  w.fadeRangeSlider->setValue(65);
  w.attractBoostSlider->setValue(250);

  w.shadingCheck->setChecked(true);
  Params p = w.buildPhysicsParams();
  EXPECT_FLOAT_EQ(p.diameter, 12.5f);
  EXPECT_FLOAT_EQ(p.nudge, 0.3f);
  EXPECT_FLOAT_EQ(p.attract, 2.5f);
  EXPECT_FLOAT_EQ(p.curve_or_aggression, 2.3f);
  EXPECT_EQ(p.use_shading, 1u);
  EXPECT_EQ(p.active_mode, 1u);
  EXPECT_FLOAT_EQ(p.threshold, 0.7f);
  EXPECT_FLOAT_EQ(p.spacing_scale, 1.1f);
  EXPECT_FLOAT_EQ(p.collision_repulsion, 0.9f);
  EXPECT_FLOAT_EQ(p.damping, 0.7f);
  EXPECT_FLOAT_EQ(p.max_step_scale, 0.6f);
  EXPECT_FLOAT_EQ(p.gradient_boost, 1.5f);
  EXPECT_FLOAT_EQ(p.density_kill, 0.007f);
  EXPECT_FLOAT_EQ(p.fade_range, 0.65f);
  EXPECT_FLOAT_EQ(p.attraction_boost, 2.5f);
  EXPECT_FLOAT_EQ(p.gap_inflation, 1.4f);
  EXPECT_EQ(p.width, 0u);
  EXPECT_EQ(p.height, 0u);
  EXPECT_EQ(p.n_particles, 0u);
  EXPECT_EQ(p._pad1, 0u);

  w.shadingCheck->setChecked(false);
  w.activeMode = false;
  p = w.buildPhysicsParams();
  EXPECT_FLOAT_EQ(p.curve_or_aggression, 0.4f);
  EXPECT_EQ(p.use_shading, 0u);
  EXPECT_EQ(p.active_mode, 0u);
}

TEST_F(SimulationTest, GapInflationMovesEightPercentTowardsTheTarget) {
  ASSERT_NE(w.smartRemoveCheck, nullptr);
  w.smartRemoveCheck->setChecked(true);
  w.shadingCheck->setChecked(false);
  w.spacingPx = 10.0f;
  w.stones = stoneList({stone(20, 20), stone(20 + 0.79f * 10.0f, 20)});
  w.gapInflation = 1.0f;
  w.updateGapInflation();
  EXPECT_FLOAT_EQ(w.gapInflation, 1.06f);
  w.updateGapInflation();
  EXPECT_FLOAT_EQ(w.gapInflation, 1.06f + (1.75f - 1.06f) * 0.08f);
  for (int k = 0; k < 200; ++k) w.updateGapInflation();
  EXPECT_NEAR(w.gapInflation, 1.75f, 1e-4f);

  // Apart again: it relaxes back towards 1.
  w.stones = stoneList({stone(20, 20), stone(40, 20)});
  const float settled = w.gapInflation;
  w.updateGapInflation();
  EXPECT_FLOAT_EQ(w.gapInflation, settled + (1.0f - settled) * 0.08f);
}

TEST_F(SimulationTest, GapInflationKeepsItsValueWhenSwitchedOff) {
  ASSERT_NE(w.smartRemoveCheck, nullptr);
  w.stones = stoneList({stone(20, 20), stone(21, 20)});
  struct Case {
    bool smartRemove;
    bool shading;
  };
  for (const Case c : {Case{true, true}, Case{false, false}, Case{false, true}}) {
    w.smartRemoveCheck->setChecked(c.smartRemove);
    w.shadingCheck->setChecked(c.shading);
    w.gapInflation = 1.3f;
    w.updateGapInflation();
    EXPECT_EQ(w.gapInflation, 1.3f);
    EXPECT_EQ(w.buildPhysicsParams().gap_inflation, 1.3f);
  }
  // A single stone is not measured either.
  w.smartRemoveCheck->setChecked(true);
  w.shadingCheck->setChecked(false);
  w.stones = stone(20, 20);
  w.updateGapInflation();
  EXPECT_EQ(w.gapInflation, 1.3f);
}

}  // namespace
