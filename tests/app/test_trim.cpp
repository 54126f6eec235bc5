#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <opencv2/core.hpp>
#include <string>

#include "app/main_window.h"
#include "app/smart_trim.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"
#include "tests/app/app_test_support.h"
#include "tests/app/workflow_fixture.h"

namespace {

// A 60 x 40 picture whose left half (x < 30) is dense and whose right half is empty.
class TrimPassTest : public ::testing::Test {
 protected:
  cv::Mat density = cv::Mat::zeros(40, 60, CV_32F);
  cv::Mat mask = cv::Mat::zeros(40, 60, CV_8U);
  void SetUp() override { density(cv::Rect(0, 0, 30, 40)).setTo(1.0f); }

  // n stones down the dense side, far from its edge.
  static std::vector<float> denseStones(int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), {5.0f, 2.0f + 3.0f * static_cast<float>(i), 2, 2});
    return out;
  }
  // n stones down the empty side.
  static std::vector<float> sparseStones(int n) {
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), {50.0f, 2.0f + 3.0f * static_cast<float>(i), 2, 2});
    return out;
  }
};

TEST_F(TrimPassTest, DropsStonesOnLowDensityAndKeepsOrder) {
  const std::vector<float> in =
      stoneList({stone(5, 5), stone(50, 5), stone(10, 10), stone(55, 30), stone(20, 30), stone(8, 38)});
  std::vector<float> out;
  EXPECT_EQ(smartTrimPass(in, out, 0.03f, density, mask, 1), 2);
  EXPECT_EQ(out, stoneList({stone(5, 5), stone(10, 10), stone(20, 30), stone(8, 38)}));
}

TEST_F(TrimPassTest, GuardAppliesNinetyPercentAndRefusesMore) {
  struct Case {
    int kept;
    int dropped;
    int expected;
  };
  for (const Case c : {Case{1, 9, 9}, Case{1, 10, -1}, Case{0, 4, -1}, Case{4, 0, 0}}) {
    const std::vector<float> in = stoneList({denseStones(c.kept), sparseStones(c.dropped)});
    std::vector<float> out{1, 2, 3, 4};
    const int result = smartTrimPass(in, out, 0.03f, density, mask, 1);
    EXPECT_EQ(result, c.expected) << c.kept << " kept, " << c.dropped << " dropped";
    if (result < 0) {
      EXPECT_TRUE(out.empty());
    } else {
      EXPECT_EQ(out, denseStones(c.kept));
    }
  }
}

TEST_F(TrimPassTest, AbsentRecordsPassThroughUncounted) {
  // Two live stones of which one goes: 50 % of the live ones, whatever the absent ones would add.
  std::vector<float> in = stoneList({stone(5, 5), stone(50, 5)});
  for (int i = 0; i < 20; ++i) in.insert(in.end(), {-100, -100, -100, -100});
  std::vector<float> out;
  EXPECT_EQ(smartTrimPass(in, out, 0.03f, density, mask, 1), 1);
  EXPECT_EQ(out.size(), in.size() - 4);
  EXPECT_EQ(out[0], 5.0f);
  EXPECT_EQ(out[4], -100.0f);
}

TEST_F(TrimPassTest, ErosionShrinksTheKeepAreaBySquareNeighbourhoods) {
  struct Case {
    int erosion;
    float x;
    float y;
    bool kept;
  };
  // The drop area starts at column 30.
  const Case cases[] = {
      {0, 29, 20, true},
      {1, 29, 20, false},
      {1, 28, 20, true},
      {-3, 29, 20, true},
      {10, 20, 20, false},
      {10, 19, 20, true},
      // The picture's border does not erode: column 0 and row 0 stay keepable.
      {10, 0, 0, true},
      {10, 2, 39, true},
  };
  for (const Case& c : cases) {
    const std::vector<float> in = stoneList({denseStones(4), stone(c.x, c.y)});
    std::vector<float> out;
    ASSERT_GE(smartTrimPass(in, out, 0.03f, density, mask, c.erosion), 0);
    EXPECT_EQ(out.size() == in.size(), c.kept) << "erosion " << c.erosion << " at x=" << c.x;
  }
}

TEST_F(TrimPassTest, ErosionReachesDiagonally) {
  // A single empty pixel at (40, 10) in an otherwise dense picture: a 21 x 21 kernel drops its square.
  density.setTo(1.0f);
  density.at<float>(10, 40) = 0.0f;
  for (const auto& [x, y, kept] :
       {std::tuple{30.0f, 0.0f, false}, {50.0f, 20.0f, false}, {29.0f, 0.0f, true}, {50.0f, 21.0f, true}}) {
    const std::vector<float> in = stoneList({denseStones(4), stone(x, y)});
    std::vector<float> out;
    smartTrimPass(in, out, 0.03f, density, mask, 10);
    EXPECT_EQ(out.size() == in.size(), kept) << x << "," << y;
  }
}

TEST_F(TrimPassTest, ThresholdIsStrict) {
  density.setTo(0.5f);
  density(cv::Rect(0, 0, 10, 40)).setTo(0.0f);
  const std::vector<float> in = stoneList({stone(2, 5), stone(20, 5), stone(20, 15), stone(20, 25)});
  std::vector<float> out;
  // Threshold 0: any density above 0 keeps; exactly 0 does not.
  EXPECT_EQ(smartTrimPass(in, out, 0.0f, density, mask, 0), 1);
  // Density equal to the threshold is not above it; everything would go, so the guard refuses.
  EXPECT_EQ(smartTrimPass(in, out, 0.5f, density, mask, 0), -1);
  EXPECT_EQ(smartTrimPass(in, out, 1.0f, density, mask, 0), -1);
}

TEST_F(TrimPassTest, MaskLabelsProtectOrCondemn) {
  mask.at<unsigned char>(5, 50) = static_cast<unsigned char>(MaskValue::Freeze);
  mask.at<unsigned char>(15, 50) = static_cast<unsigned char>(MaskValue::Active);
  mask.at<unsigned char>(25, 5) = static_cast<unsigned char>(MaskValue::Delete);
  mask.at<unsigned char>(12, 0) = static_cast<unsigned char>(MaskValue::Freeze);
  const std::vector<float> in =
      stoneList({stone(50, 5), stone(50, 15), stone(5, 25), stone(50, 35), stone(-10, 12), stone(5, 5)});
  std::vector<float> out;
  // No erosion, so only the label decides for the Delete stone inside the dense half.
  EXPECT_EQ(smartTrimPass(in, out, 0.03f, density, mask, 0), 2);
  // Freeze and Active stones stay on empty density; x = -10 is looked up at column 0 (Freeze there).
  EXPECT_EQ(out, stoneList({stone(50, 5), stone(50, 15), stone(-10, 12), stone(5, 5)}));
}

TEST_F(TrimPassTest, OnlyRecordsBelowMinusFiftyAreAbsent) {
  // Both records sit on Delete pixels of column 0; x = -50 is live and goes, x = -50.01 is absent.
  mask.at<unsigned char>(12, 0) = static_cast<unsigned char>(MaskValue::Delete);
  mask.at<unsigned char>(14, 0) = static_cast<unsigned char>(MaskValue::Delete);
  const std::vector<float> in = stoneList({denseStones(4), stone(-50, 12), stone(-50.01f, 14)});
  std::vector<float> out;
  EXPECT_EQ(smartTrimPass(in, out, 0.03f, density, mask, 0), 1);
  EXPECT_EQ(out, stoneList({denseStones(4), stone(-50.01f, 14)}));
}

TEST_F(TrimPassTest, DeletePixelsAreClearedFromTheKeepImageBeforeErosion) {
  mask.at<unsigned char>(20, 10) = static_cast<unsigned char>(MaskValue::Delete);
  const cv::Mat keep = buildTrimKeepImage(density, mask, 0.03f, 1);
  EXPECT_EQ(keep.type(), CV_8UC1);
  EXPECT_EQ(keep.at<unsigned char>(20, 11), 0);  // neighbour of the Delete pixel
  EXPECT_EQ(keep.at<unsigned char>(20, 12), 255);
  EXPECT_EQ(keep.at<unsigned char>(20, 29), 0);
  EXPECT_EQ(keep.at<unsigned char>(20, 28), 255);
}

TEST_F(TrimPassTest, ShortListsAndMissingMapsPassThrough) {
  const std::vector<float> three = sparseStones(3);
  std::vector<float> out;
  EXPECT_EQ(smartTrimPass(three, out, 0.03f, density, mask, 1), 0);
  EXPECT_EQ(out, three);
  const std::vector<float> many = sparseStones(6);
  EXPECT_EQ(smartTrimPass(many, out, 0.03f, cv::Mat(), mask, 1), 0);
  EXPECT_EQ(out, many);
  EXPECT_EQ(smartTrimPass(many, out, 0.03f, density, cv::Mat(5, 5, CV_8U), 1), 0);
  EXPECT_EQ(out, many);
}

TEST_F(TrimPassTest, PassesStopWhereTheyMust) {
  struct Case {
    std::string name;
    std::vector<float> in;
    int passes;
    std::vector<float> expected;
  };
  const std::vector<float> five = stoneList({denseStones(3), sparseStones(2)});
  const Case cases[] = {
      {"TrimsOnce", stoneList({denseStones(6), sparseStones(3)}), 5, denseStones(6)},
      {"WouldLeaveThreeStones", five, 2, five},
      {"LeavesFourStones", stoneList({denseStones(4), sparseStones(2)}), 2, denseStones(4)},
      {"GuardTrips", stoneList({denseStones(1), sparseStones(10)}), 2,
       stoneList({denseStones(1), sparseStones(10)})},
      {"NoPasses", stoneList({denseStones(6), sparseStones(3)}), 0,
       stoneList({denseStones(6), sparseStones(3)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(smartTrimPasses(c.in, 0.03f, c.passes, density, mask, 1), c.expected) << c.name;
  }
}

// --- Through the window ---

class SmartTrimWindowTest : public ::testing::Test {
 protected:
  FakeDialogs fake;
  MainWindow w;
  void load(const std::vector<float>& stones) {
    loadDesign(w, 60, 40, stones);
    w.densityMap(cv::Rect(30, 0, 30, 40)).setTo(0.0f);
  }
};

TEST_F(SmartTrimWindowTest, TrimNowCapturesOneUndoAndRefreshesEverything) {
  const std::vector<float> initial =
      stoneList({stone(5, 5), stone(10, 10), stone(50, 5), stone(20, 30), stone(8, 38), stone(-100, -100)});
  load(initial);
  w.physics.frameIndex = 7;
  w.sizeLabel->setText("stale");
  invokeSlot(w, "onSmartTrim");

  const std::vector<float> trimmed =
      stoneList({stone(5, 5), stone(10, 10), stone(20, 30), stone(8, 38), stone(-100, -100)});
  EXPECT_EQ(w.stones, trimmed);
  EXPECT_EQ(w.renderWidget->stones, trimmed);
  EXPECT_EQ(w.physics.hostStones, trimmed);
  EXPECT_EQ(w.physics.frameIndex, 0u);
  EXPECT_EQ(w.stoneCountLabel->text(), "Stones: 4");
  EXPECT_EQ(w.sizeLabel->text(), "Size: 23.0 x 41.0 mm");
  ASSERT_EQ(w.undoStack.size(), 1u);
  EXPECT_EQ(w.undoStack.back().stones, initial);

  invokeSlot(w, "performUndo");
  EXPECT_EQ(w.stones, initial);
}

TEST_F(SmartTrimWindowTest, DeleteMaskRunsFirstWithItsOwnUndoRecord) {
  const std::vector<float> initial =
      stoneList({stone(5, 5), stone(10, 10), stone(12, 20), stone(50, 5), stone(20, 30), stone(8, 38)});
  load(initial);
  w.maskImage.at<unsigned char>(20, 12) = static_cast<unsigned char>(MaskValue::Delete);
  invokeSlot(w, "onSmartTrim");
  EXPECT_EQ(w.stones, stoneList({stone(5, 5), stone(10, 10), stone(20, 30), stone(8, 38)}));
  // One record from the command, one from the delete mask, both holding the list of before.
  ASSERT_EQ(w.undoStack.size(), 2u);
  EXPECT_EQ(w.undoStack[0].stones, initial);
  EXPECT_EQ(w.undoStack[1].stones, initial);
  invokeSlot(w, "performUndo");
  EXPECT_EQ(w.stones, initial);
}

TEST_F(SmartTrimWindowTest, ThreeStonesAreNotTouchedEvenByTheDeleteMask) {
  const std::vector<float> initial = stoneList({stone(5, 5), stone(50, 5), stone(50, 20)});
  load(initial);
  w.maskImage.at<unsigned char>(5, 5) = static_cast<unsigned char>(MaskValue::Delete);
  w.stoneCountLabel->setText("stale");
  w.smartTrim();
  EXPECT_EQ(w.stones, initial);
  EXPECT_EQ(w.stoneCountLabel->text(), "stale");
}

TEST_F(SmartTrimWindowTest, ControlsSetThresholdPassesAndErosion) {
  ASSERT_NE(w.trimDensitySlider, nullptr);
  ASSERT_NE(w.trimPassesSlider, nullptr);
  ASSERT_NE(w.trimErosionSlider, nullptr);
  // The defaults: threshold 3, two passes, erosion 1.
  EXPECT_EQ(w.trimDensitySlider->value(), 3);
  EXPECT_EQ(w.trimPassesSlider->value(), 2);
  EXPECT_EQ(w.trimErosionSlider->value(), 1);

  const std::vector<float> initial =
      stoneList({stone(5, 5), stone(10, 10), stone(29, 20), stone(20, 30), stone(8, 38), stone(50, 30)});
  load(initial);
  w.trimErosionSlider->setValue(0);
  w.smartTrim();
  EXPECT_EQ(w.stones.size(), initial.size() - 4);  // only the stone on empty density goes

  load(initial);
  w.trimErosionSlider->setValue(1);
  w.smartTrim();
  EXPECT_EQ(w.stones.size(), initial.size() - 8);  // the stone next to the edge goes as well

  load(initial);
  w.trimDensitySlider->setValue(100);  // no pixel is dense enough: the guard keeps everything
  w.smartTrim();
  EXPECT_EQ(w.stones, initial);
}

}  // namespace
