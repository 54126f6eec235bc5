/*
 * Checks how stone and mask edits stay in step. clampedPixel and removeStonesOnDelete are first
 * tested on plain data. Then a window is driven through its canvas, by mouse clicks and by the
 * canvas's edit signals, and through applyDeleteMask. Each edit must reach the design's stones and
 * maskImage, the canvas, the GPU copy in physics (hostStones, with frameIndex back to 0) and the
 * labels, and push one undo entry that performUndo rolls back everywhere. Stones are flat float
 * lists of four floats each; as the cases show, an entry with x of -50 or below is absent and
 * survives removal.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cmath>
#include <limits>
#include <opencv2/core.hpp>
#include <string>

#include "app/delete_mask.h"
#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"
#include "tests/app/app_test_support.h"
#include "tests/app/workflow_fixture.h"

namespace {

// The mask byte that marks a pixel for deletion.
constexpr auto kDelete = static_cast<unsigned char>(MaskValue::Delete);

// Two mats match only when size, type and every element are equal.
bool sameMat(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

// --- Pixel lookup and the delete filter on plain data ---

TEST(DeleteMaskPixel, RoundsHalvesAwayFromZeroAndClamps) {
  struct Case {
    float v;
    int size;
    int expected;
  };
  // Halves round away from zero (10.5 gives 11), and the result is clamped to 0 .. size - 1. So on
  // a 40-pixel axis 39.5 gives 39, huge values of either sign land on an edge, and NaN gives 0.
  const Case cases[] = {
      {10.5f, 40, 11},
      {10.49f, 40, 10},
      {-20.0f, 40, 0},
      {-0.5f, 40, 0},
      {39.4f, 40, 39},
      {39.5f, 40, 39},
      {45.0f, 40, 39},
      {1.0e30f, 40, 39},
      {-1.0e30f, 40, 0},
      {0.0f, 1, 0},
      {std::numeric_limits<float>::quiet_NaN(), 40, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(clampedPixel(c.v, c.size), c.expected) << "v=" << c.v;
}

TEST(DeleteMaskFilter, DropsLiveStonesOnDeleteKeepsOrderAndAbsentEntries) {
  cv::Mat mask = cv::Mat::zeros(20, 30, CV_8U);
  // Columns 10 to 19 of the 30 x 20 mask are Delete, and so is pixel (0, 0).
  mask(cv::Rect(10, 0, 10, 20)).setTo(kDelete);
  mask.at<unsigned char>(0, 0) = kDelete;
  // (15, 5) lies in the Delete band and (9.5, 3) rounds to column 10, so those two are removed.
  // (9.49, 3) rounds to column 9 and stays. The absent (-100, -100) also stays, even though it
  // would clamp onto the Delete pixel (0, 0).
  const std::vector<float> in = stoneList(
      {stone(2, 5), stone(15, 5), stone(-100, -100), stone(25, 5), stone(9.49f, 3), stone(9.5f, 3)});
  std::vector<float> out;
  EXPECT_EQ(removeStonesOnDelete(in, mask, out), 2);
  EXPECT_EQ(out, stoneList({stone(2, 5), stone(-100, -100), stone(25, 5), stone(9.49f, 3)}));
}

TEST(DeleteMaskFilter, UnusableMaskRemovesNothing) {
  const std::vector<float> in = stoneList({stone(1, 1), stone(2, 2)});
  // out starts with junk and comes back as an exact copy of in, so it is overwritten rather than
  // appended to.
  std::vector<float> out{9.0f};
  EXPECT_EQ(removeStonesOnDelete(in, cv::Mat(), out), 0);
  EXPECT_EQ(out, in);
  // Both an empty mask and a mask that is not 8-bit remove nothing.
  EXPECT_EQ(removeStonesOnDelete(in, cv::Mat(5, 5, CV_32F, cv::Scalar(3.0f)), out), 0);
  EXPECT_EQ(out, in);
}

// --- The window side ---

class EditSyncTest : public ::testing::Test {
 protected:
  static constexpr int kCols = 40;
  static constexpr int kRows = 30;
  FakeDialogs fake;
  MainWindow w;

  void load(const std::vector<float>& stones) {
    loadDesign(w, kCols, kRows, stones);
    // Picture pixel (x, y) sits at widget point (x + 20, y + 20).
    w.renderWidget->zoom = 1.0f;
    w.renderWidget->panX = 0.0f;
    w.renderWidget->panY = 0.0f;
  }
  void clickCanvas(Qt::MouseButton button, int x, int y) {
    // Pressing and releasing at one point makes a single click on the canvas.
    QTest::mousePress(w.renderWidget, button, Qt::NoModifier, QPoint(x + 20, y + 20));
    QTest::mouseRelease(w.renderWidget, button, Qt::NoModifier, QPoint(x + 20, y + 20));
  }
  // Leaves a trace in the GPU copy so that a later upload is visible.
  void dirtyGpuCopy() {
    // These are values the window would not produce itself, so finding hostStones equal to the
    // stones and frameIndex at 0 later shows an upload happened.
    w.physics.hostStones = {1, 2, 3, 4};
    w.physics.frameIndex = 7;
  }
};

TEST_F(EditSyncTest, MaskStrokeOnTheCanvasReachesTheDesignAndTheGpuCopy) {
  load(stoneList({stone(5, 5), stone(30, 20)}));
  dirtyGpuCopy();
  w.renderWidget->setMaskMode(true);
  w.renderWidget->setMaskValue(static_cast<int>(MaskValue::Active));
  w.renderWidget->setBrushSize(6);
  const size_t undoBefore = w.undoStack.size();

  // A brush of 6 at picture point (20, 15) paints Active there, which also turns activeMode on.
  clickCanvas(Qt::LeftButton, 20, 15);

  EXPECT_EQ(w.maskImage.at<unsigned char>(15, 20), static_cast<unsigned char>(MaskValue::Active));
  EXPECT_TRUE(sameMat(w.maskImage, w.renderWidget->mask));
  EXPECT_TRUE(w.activeMode);
  EXPECT_EQ(w.undoStack.size(), undoBefore + 1);  // captured when the stroke started
  // Even a mask-only stroke re-uploads the unchanged stones and restarts the frame count.
  EXPECT_EQ(w.physics.hostStones, w.stones);
  EXPECT_EQ(w.physics.frameIndex, 0u);

  // The design holds its own copy, not the canvas's pixels.
  w.renderWidget->mask.setTo(0);
  EXPECT_EQ(w.maskImage.at<unsigned char>(15, 20), static_cast<unsigned char>(MaskValue::Active));

  // Painting the Active pixels over with Freeze switches the mode off again.
  w.renderWidget->setMask(w.maskImage);
  w.renderWidget->setMaskValue(static_cast<int>(MaskValue::Freeze));
  w.renderWidget->setBrushSize(20);
  clickCanvas(Qt::LeftButton, 20, 15);
  EXPECT_EQ(cv::countNonZero(w.maskImage == static_cast<int>(MaskValue::Active)), 0);
  // activeMode follows whether any Active pixel is left in the mask.
  EXPECT_FALSE(w.activeMode);
}

TEST_F(EditSyncTest, UndoOfACanvasMaskStrokeBringsTheEarlierMaskBack) {
  load(stoneList({stone(5, 5), stone(30, 20)}));
  const cv::Mat before = w.maskImage.clone();
  w.renderWidget->setMaskMode(true);
  w.renderWidget->setMaskValue(static_cast<int>(MaskValue::Delete));
  w.renderWidget->setBrushSize(8);
  clickCanvas(Qt::LeftButton, 10, 10);
  ASSERT_FALSE(sameMat(w.maskImage, before));

  invokeSlot(w, "performUndo");
  // Undo restores the mask on both the design and the canvas.
  EXPECT_TRUE(sameMat(w.maskImage, before));
  EXPECT_TRUE(sameMat(w.renderWidget->mask, before));
}

TEST_F(EditSyncTest, StoneEditsOnTheCanvasReachTheDesignGpuCopyAndLabels) {
  const std::vector<float> initial = stoneList({stone(5, 5), stone(-100, -100), stone(30, 20)});
  load(initial);
  dirtyGpuCopy();
  w.stoneCountLabel->setText("stale");
  w.sizeLabel->setText("stale");

  clickCanvas(Qt::LeftButton, 20, 12);  // adds a stone

  ASSERT_EQ(w.stones.size(), initial.size() + 4);
  EXPECT_EQ(w.stones, w.renderWidget->stones);
  // The new stone is appended after three entries, so its x and y sit at floats 12 and 13.
  EXPECT_FLOAT_EQ(w.stones[12], 20.0f);
  EXPECT_FLOAT_EQ(w.stones[13], 12.0f);
  EXPECT_EQ(w.physics.hostStones, w.stones);
  EXPECT_EQ(w.physics.frameIndex, 0u);
  EXPECT_EQ(w.stoneCountLabel->text(), "Stones: 3");  // the absent entry does not count
  // Only the prefix is checked, since the numbers depend on the picture's scale.
  EXPECT_TRUE(w.sizeLabel->text().startsWith("Size: ")) << w.sizeLabel->text().toStdString();

  // One undo of the canvas edit brings the earlier list back everywhere.
  invokeSlot(w, "performUndo");
  EXPECT_EQ(w.stones, initial);
  EXPECT_EQ(w.renderWidget->stones, initial);
  EXPECT_EQ(w.physics.hostStones, initial);
  EXPECT_EQ(w.stoneCountLabel->text(), "Stones: 2");
}

TEST_F(EditSyncTest, RightClickDeletesAStoneAndUndoRestoresIt) {
  const std::vector<float> initial = stoneList({stone(5, 5), stone(30, 20)});
  load(initial);
  // A right-click on a stone removes its entry from the list.
  clickCanvas(Qt::RightButton, 30, 20);
  EXPECT_EQ(w.stones, stone(5, 5));
  EXPECT_EQ(w.stoneCountLabel->text(), "Stones: 1");
  invokeSlot(w, "performUndo");
  EXPECT_EQ(w.stones, initial);
}

TEST_F(EditSyncTest, EditsWithoutAPictureChangeNothing) {
  // No picture is loaded, so the canvas's stones and mask, its edit signals, the clear slot and
  // applyDeleteMask must all leave the design, the undo stack and the labels untouched.
  w.renderWidget->setStones(stoneList({stone(1, 1)}));
  w.renderWidget->mask = cv::Mat(4, 4, CV_8U, cv::Scalar(2));
  w.stoneCountLabel->setText("stale");
  emit w.renderWidget->particlesEdited();
  emit w.renderWidget->maskEdited();
  invokeSlot(w, "onClearMasks");
  w.applyDeleteMask();
  EXPECT_TRUE(w.stones.empty());
  EXPECT_TRUE(w.maskImage.empty());
  EXPECT_FALSE(w.activeMode);
  EXPECT_TRUE(w.undoStack.empty());
  EXPECT_EQ(w.stoneCountLabel->text(), "stale");
}

TEST_F(EditSyncTest, CanvasMaskOfAnotherShapeIsNotTaken) {
  load(stoneList({stone(5, 5)}));
  // A 3 x 3 canvas mask does not match the 40 x 30 design, so it is ignored and the design mask
  // keeps its size.
  w.renderWidget->mask = cv::Mat(3, 3, CV_8U, cv::Scalar(2));
  emit w.renderWidget->maskEdited();
  EXPECT_EQ(w.maskImage.size(), cv::Size(kCols, kRows));
  EXPECT_FALSE(w.activeMode);
}

TEST_F(EditSyncTest, ClearMasksEmptiesTheMaskKeepsStonesAndCanBeUndone) {
  const std::vector<float> initial = stoneList({stone(5, 5), stone(30, 20)});
  load(initial);
  w.maskImage(cv::Rect(0, 0, 10, 10)).setTo(static_cast<int>(MaskValue::Active));
  w.activeMode = true;
  w.renderWidget->setMask(w.maskImage);
  const cv::Mat painted = w.maskImage.clone();
  dirtyGpuCopy();

  // Clearing zeroes both masks, switches activeMode off, keeps the stones, resets frameIndex and
  // pushes exactly one undo entry.
  invokeSlot(w, "onClearMasks");

  EXPECT_EQ(cv::countNonZero(w.maskImage), 0);
  EXPECT_EQ(cv::countNonZero(w.renderWidget->mask), 0);
  EXPECT_FALSE(w.activeMode);
  EXPECT_EQ(w.stones, initial);
  EXPECT_EQ(w.physics.frameIndex, 0u);
  EXPECT_EQ(w.undoStack.size(), 1u);

  invokeSlot(w, "performUndo");
  EXPECT_TRUE(sameMat(w.maskImage, painted));
}

// expected equals stones when nothing is removed; the label texts are checked only after a
// removal.
struct DeleteCase {
  std::string name;
  std::vector<float> stones;
  std::vector<cv::Point> deletePixels;  // (column, row)
  std::vector<float> expected;          // equal to stones when nothing is removed
  const char* countLabel = "";          // the labels after a removal
  const char* sizeLabel = "";
};

// Makes test output show each case by its name.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class ApplyDeleteMaskTest : public EditSyncTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(ApplyDeleteMaskTest, RemovesLiveStonesOnDeletePixelsInOnePass) {
  const DeleteCase& c = GetParam();
  load(c.stones);
  // At 2 pixels per mm, a single stone of radius 4 spans 4.0 x 4.0 mm.
  w.pixelsPerMm = 2.0f;
  for (const cv::Point& p : c.deletePixels) w.maskImage.at<unsigned char>(p) = kDelete;
  dirtyGpuCopy();
  w.stoneCountLabel->setText("stale");
  w.sizeLabel->setText("stale");
  const bool removes = c.expected != c.stones;

  w.applyDeleteMask();

  EXPECT_EQ(w.stones, c.expected);
  // Without a removal nothing else may change: there is no undo entry, the labels stay stale, and
  // frameIndex is still 7, so no upload happened.
  if (!removes) {
    EXPECT_TRUE(w.undoStack.empty());
    EXPECT_EQ(w.stoneCountLabel->text(), "stale");
    EXPECT_EQ(w.sizeLabel->text(), "stale");
    EXPECT_EQ(w.physics.frameIndex, 7u);
    return;
  }
  ASSERT_EQ(w.undoStack.size(), 1u);
  // The single undo entry holds the list from before the removal.
  EXPECT_EQ(w.undoStack.back().stones, c.stones);
  EXPECT_EQ(w.renderWidget->stones, c.expected);
  EXPECT_EQ(w.physics.hostStones, c.expected);
  EXPECT_EQ(w.physics.frameIndex, 0u);
  EXPECT_EQ(w.stoneCountLabel->text(), c.countLabel);
  EXPECT_EQ(w.sizeLabel->text(), c.sizeLabel);
}

// Three live stones of radius 4 spanning 39 by 31 pixels: 19.5 by 15.5 mm at 2 pixels per mm.
const std::vector<float> kFar = stoneList({stone(2, 2), stone(3, 25), stone(33, 25)});
constexpr const char* kFarSize = "Size: 19.5 x 15.5 mm";

// Three entries are left alone even on Delete pixels, while four entries, absent ones included,
// are enough for a removal. Coordinates round half away from zero and clamp to the picture, so x
// of -20 tests column 0, x of 47 tests column 39 and y of 31 tests row 29. In the absent-entries
// case, the survivors (2, 2) and (20, 20) span 26 pixels, which is 13.0 mm.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyDeleteMaskTest,
    ::testing::Values(
        DeleteCase{"ThreeStonesAreLeftAlone",
                   stoneList({stone(5, 5), stone(6, 6), stone(7, 7)}),
                   {{5, 5}, {6, 6}, {7, 7}},
                   stoneList({stone(5, 5), stone(6, 6), stone(7, 7)})},
        DeleteCase{"FourEntriesIncludingAbsentOnesAreEnough",
                   stoneList({stone(5, 5), stone(-100, -100), stone(-100, -100), stone(20, 20)}),
                   {{5, 5}},
                   stoneList({stone(-100, -100), stone(-100, -100), stone(20, 20)}),
                   "Stones: 1",
                   "Size: 4.0 x 4.0 mm"},
        DeleteCase{"HalfPixelRoundsUp",
                   stoneList({kFar, stone(10.5f, 12)}),
                   {{11, 12}},
                   kFar,
                   "Stones: 3",
                   kFarSize},
        DeleteCase{"JustBelowHalfRoundsDown",
                   stoneList({kFar, stone(10.49f, 12)}),
                   {{11, 12}},
                   stoneList({kFar, stone(10.49f, 12)})},
        DeleteCase{"HalfPixelRoundsUpInY",
                   stoneList({kFar, stone(12, 10.5f)}),
                   {{12, 11}},
                   kFar,
                   "Stones: 3",
                   kFarSize},
        DeleteCase{"LeftOfThePictureTestsColumnZero",
                   stoneList({kFar, stone(-20, 12)}),
                   {{0, 12}},
                   kFar,
                   "Stones: 3",
                   kFarSize},
        DeleteCase{"PastTheRightEdgeTestsTheLastColumn",
                   stoneList({kFar, stone(47, 12)}),
                   {{39, 12}},
                   kFar,
                   "Stones: 3",
                   kFarSize},
        DeleteCase{"BelowTheBottomTestsTheLastRow",
                   stoneList({kFar, stone(12, 31)}),
                   {{12, 29}},
                   kFar,
                   "Stones: 3",
                   kFarSize},
        DeleteCase{"AbsentEntriesSurviveOnDeletePixels",
                   stoneList({stone(-100, -100), stone(-60, 12), stone(2, 2), stone(12, 12), stone(20, 20)}),
                   {{0, 0}, {0, 12}, {12, 12}},
                   stoneList({stone(-100, -100), stone(-60, 12), stone(2, 2), stone(20, 20)}),
                   "Stones: 2",
                   "Size: 13.0 x 13.0 mm"},
        DeleteCase{"MinusFiftyIsAbsentJustAboveIsLive",
                   stoneList({kFar, stone(-50, 12), stone(-49.9f, 14)}),
                   {{0, 12}, {0, 14}},
                   stoneList({kFar, stone(-50, 12)}),
                   "Stones: 3",
                   kFarSize},
        DeleteCase{"EveryStoneOnDeleteGoesInOnePass",
                   stoneList({stone(5, 5), stone(30, 5), stone(5, 20), stone(30, 20), stone(15, 15)}),
                   {{5, 5}, {30, 5}, {5, 20}, {30, 20}},
                   stone(15, 15),
                   "Stones: 1",
                   "Size: 4.0 x 4.0 mm"},
        DeleteCase{"NothingOnDeleteChangesNothing",
                   stoneList({kFar, stone(12, 12)}),
                   {{13, 13}},
                   stoneList({kFar, stone(12, 12)})}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

}  // namespace
