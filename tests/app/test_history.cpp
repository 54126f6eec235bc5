/*
 * Tests the window's undo and redo history. saveUndoState captures the stones and the mask into
 * undoStack. The performUndo and performRedo slots, called by name through invokeSlot, move
 * records between undoStack and redoStack and push the restored design to the render widget, the
 * labels and the physics host copy. Most tests set window->stones and window->maskImage directly
 * between captures, so each moment is known exactly. The later tests check BandedMask, which
 * records use to hold masks in shared row bands, against plain deep copies, and check how much
 * memory twenty captures add.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <opencv2/imgproc.hpp>
#include <string>

#include "app/banded_mask.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"
#include "reference/mixed_edits.h"
#include "reference/plain_history.h"
#include "tests/app/test_workflow_support.h"

namespace {

// Builds count stones of four floats each: x = mark + 5i, y = 10 + i, then 2 and 2. For example,
// marked(7) is {7,10,2,2, 12,11,2,2, 17,12,2,2}. Each mark gives a different vector, so comparing
// stones shows which capture was restored.
std::vector<float> marked(float mark, int count = 3) {
  std::vector<float> out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), {mark + i * 5.0f, 10.0f + i, 2.0f, 2.0f});
  return out;
}

}  // namespace

class History : public WindowTest {
 protected:
  // A capture needs an opened picture (see CaptureNeedsAPicture), so every History test starts
  // from a 64 x 48 drawing.
  void SetUp() override { ASSERT_TRUE(open(drawingPicture(64, 48))); }

  // Fills the existing mask buffer in place and does not capture, so later checks also show that
  // records do not alias that buffer.
  void setDesign(const std::vector<float>& stones, uchar maskValue) {
    window->stones = stones;
    window->maskImage.setTo(maskValue);
  }
};

// With both stacks empty, neither slot may touch the stones, the mask or the count label, or show
// a message.
TEST_F(History, EmptyStacksDoNothing) {
  setDesign(marked(7), 1);
  const QString count = window->stoneCountLabel->text();
  invokeSlot(*window, "performUndo");
  invokeSlot(*window, "performRedo");
  EXPECT_EQ(window->stones, marked(7));
  EXPECT_EQ(cv::countNonZero(window->maskImage != 1), 0);
  EXPECT_EQ(window->stoneCountLabel->text(), count);
  EXPECT_TRUE(fake.messages.empty());
}

// Before any picture is open a capture records nothing, and an undo on the empty stack leaves redo
// empty as well.
TEST(HistoryWithoutPicture, CaptureNeedsAPicture) {
  FakeDialogs fake;
  MainWindow window;
  window.saveUndoState();
  EXPECT_TRUE(window.undoStack.empty());
  invokeSlot(window, "performUndo");
  EXPECT_TRUE(window.redoStack.empty());
}

// Twenty-five captures of marks 1 to 25 keep only the newest 20, dropping from the front, so the
// oldest kept is mark 6 with mask 6 % 4 = 2. The live design (mark 26, mask 0) goes onto redo at
// the first undo, so twenty redos end there.
TEST_F(History, KeepsTheTwentyNewestCaptures) {
  for (int i = 1; i <= 25; ++i) {
    setDesign(marked(static_cast<float>(i)), static_cast<uchar>(i % 4));
    window->saveUndoState();
  }
  setDesign(marked(26.0f), 0);
  ASSERT_EQ(window->undoStack.size(), 20u);
  EXPECT_EQ(window->undoStack.front().stones, marked(6.0f));

  for (int i = 0; i < 20; ++i) invokeSlot(*window, "performUndo");
  EXPECT_EQ(window->stones, marked(6.0f));
  // Counting pixels that differ from 2 and getting zero means the whole mask equals 2.
  EXPECT_EQ(cv::countNonZero(window->maskImage != 6 % 4), 0);
  EXPECT_TRUE(window->undoStack.empty());
  EXPECT_EQ(window->redoStack.size(), 20u);

  // A twenty-first undo finds the undo stack empty and changes neither the design nor the redo
  // stack.
  invokeSlot(*window, "performUndo");
  EXPECT_EQ(window->stones, marked(6.0f));
  EXPECT_EQ(window->redoStack.size(), 20u);

  for (int i = 0; i < 20; ++i) invokeSlot(*window, "performRedo");
  EXPECT_EQ(window->stones, marked(26.0f));
  EXPECT_EQ(cv::countNonZero(window->maskImage), 0);
}

// The restore must reach every copy of the design: the window, the render widget, the count label,
// the size label, and the physics host stones when physics is ready.
TEST_F(History, UndoThenRedoRestoresExactly) {
  cv::Mat maskA = cv::Mat::zeros(48, 64, CV_8U);
  maskA(cv::Rect(3, 4, 10, 8)).setTo(static_cast<uchar>(MaskValue::Freeze));
  window->stones = marked(1.0f, 4);
  window->maskImage = maskA.clone();
  window->saveUndoState();

  cv::Mat maskB = maskA.clone();
  maskB(cv::Rect(30, 20, 6, 6)).setTo(static_cast<uchar>(MaskValue::Delete));
  // Three stones of x, y and two more floats. The second sits at -100, -100.
  const std::vector<float> stonesB = {12.5f, 13.25f, 3.0f,  3.0f,  -100.0f, -100.0f,
                                      3.0f,  3.0f,   40.0f, 30.0f, 3.0f,    5.0f};
  window->stones = stonesB;
  window->maskImage = maskB.clone();

  invokeSlot(*window, "performUndo");
  EXPECT_EQ(window->stones, marked(1.0f, 4));
  EXPECT_TRUE(sameMat(window->maskImage, maskA));
  EXPECT_EQ(window->renderWidget->stones, marked(1.0f, 4));
  EXPECT_TRUE(sameMat(window->renderWidget->mask, maskA));
  EXPECT_EQ(window->stoneCountLabel->text(), "Stones: 4");
  // The physics host copy is checked only when physics reports ready, so the test also runs where
  // it is not.
  if (window->physics.isReady()) {
    EXPECT_EQ(window->physics.hostStones, marked(1.0f, 4));
  }

  invokeSlot(*window, "performRedo");
  EXPECT_EQ(window->stones, stonesB);
  EXPECT_TRUE(sameMat(window->maskImage, maskB));
  EXPECT_TRUE(sameMat(window->renderWidget->mask, maskB));
  EXPECT_EQ(window->stoneCountLabel->text(), "Stones: 2");  // the absent stone does not count
  // The expected size text is built from the widget's stoneBounds in pixels divided by
  // pixelsPerMm, with one decimal, rather than from fixed numbers.
  const QRectF bounds = window->renderWidget->stoneBounds();
  EXPECT_EQ(window->sizeLabel->text(),
            QString("Size: %1 x %2 mm")
                .arg(static_cast<float>(bounds.width() / window->pixelsPerMm), 0, 'f', 1)
                .arg(static_cast<float>(bounds.height() / window->pixelsPerMm), 0, 'f', 1));
  if (window->physics.isReady()) {
    EXPECT_EQ(window->physics.hostStones, stonesB);
  }
}

// A record must keep its own copies. The in-place setTo and the write to stones[0] after the
// capture must not reach it, so the undo brings back the Freeze mask and marked(1).
TEST_F(History, RecordsAreIndependentCopies) {
  setDesign(marked(1.0f), static_cast<uchar>(MaskValue::Freeze));
  window->saveUndoState();
  window->maskImage.setTo(static_cast<uchar>(MaskValue::Delete));  // in place, same buffer
  window->stones[0] = 99.0f;
  invokeSlot(*window, "performUndo");
  EXPECT_EQ(window->stones, marked(1.0f));
  EXPECT_EQ(cv::countNonZero(window->maskImage != static_cast<uchar>(MaskValue::Freeze)), 0);

  // The restored mask must not share memory with the redo record or the canvas.
  window->maskImage.setTo(0);
  // At the undo, the Delete-filled design went onto redo. Zeroing the restored mask in its own
  // buffer must leave that redo record, and the canvas after the redo, all Delete.
  invokeSlot(*window, "performRedo");
  EXPECT_EQ(cv::countNonZero(window->maskImage != static_cast<uchar>(MaskValue::Delete)), 0);
  EXPECT_EQ(cv::countNonZero(window->renderWidget->mask != static_cast<uchar>(MaskValue::Delete)), 0);
}

// Undo leaves marked(1) live with marked(2) on redo. The editStarted signal then empties redo, so
// the final redo does nothing and marked(1) stays.
TEST_F(History, NewCaptureEmptiesRedo) {
  setDesign(marked(1.0f), 0);
  window->saveUndoState();
  setDesign(marked(2.0f), 0);
  invokeSlot(*window, "performUndo");
  ASSERT_EQ(window->redoStack.size(), 1u);
  emit window->renderWidget->editStarted();
  EXPECT_TRUE(window->redoStack.empty());
  invokeSlot(*window, "performRedo");
  EXPECT_EQ(window->stones, marked(1.0f));
}

// Invert captures before it changes anything. The undo brings back the stones and the mask, but
// the density map is not part of a record, so it stays inverted.
TEST_F(History, UndoAfterInvertKeepsTheInvertedMap) {
  window->stones = sentinelStones();
  window->maskImage(cv::Rect(3, 4, 10, 8)).setTo(static_cast<uchar>(MaskValue::Freeze));
  const cv::Mat maskBefore = window->maskImage.clone();
  const cv::Mat original = window->densityMap.clone();
  invokeSlot(*window, "onInvertDensity");
  cv::Mat expected;
  cv::subtract(cv::Scalar::all(1.0), original, expected);
  ASSERT_LT(cv::norm(window->densityMap, expected, cv::NORM_INF), 1e-6) << "the map was inverted";
  ASSERT_NE(window->stones, sentinelStones()) << "and the layout regenerated";
  const cv::Mat inverted = window->densityMap.clone();
  invokeSlot(*window, "performUndo");
  EXPECT_EQ(window->stones, sentinelStones());
  EXPECT_TRUE(sameMat(window->maskImage, maskBefore));
  EXPECT_TRUE(sameMat(window->densityMap, inverted));
}

// activeMode after a restore follows whether the restored mask holds an Active pixel, not the
// stale flag. The trace is: the first redo has no record, so the flag stays true; undo restores
// the one Active pixel, giving true; redo restores the all-Freeze mask, giving false; a second
// undo gives true again.
TEST_F(History, ActiveModeFollowsTheRestoredMask) {
  window->maskImage.setTo(0);
  window->maskImage.at<uchar>(5, 5) = static_cast<uchar>(MaskValue::Active);
  window->activeMode = true;
  window->saveUndoState();
  window->maskImage.setTo(static_cast<uchar>(MaskValue::Freeze));
  window->activeMode = true;  // stale, as after an edit that removed the last Active pixel
  invokeSlot(*window, "performRedo");
  EXPECT_TRUE(window->activeMode);  // redo had nothing to do
  invokeSlot(*window, "performUndo");
  EXPECT_TRUE(window->activeMode);
  invokeSlot(*window, "performRedo");
  EXPECT_FALSE(window->activeMode);
  invokeSlot(*window, "performUndo");
  EXPECT_TRUE(window->activeMode);
}

// Committing stone size 30 regenerates a layout. The stack is cleared afterwards so that only the
// drag's single capture is counted.
TEST_F(History, ToleranceDragIsUndoneWhileTheSliderKeepsItsValue) {
  window->stoneSizeEdit->setText("30");
  emit window->stoneSizeEdit->editingFinished();
  window->undoStack.clear();
  const std::vector<float> before = window->stones;
  ASSERT_FALSE(before.empty());

  dragSlider(window->toleranceSlider, 95);
  ASSERT_EQ(window->undoStack.size(), 1u);
  EXPECT_NE(window->stones, before);
  const std::vector<float> after = window->stones;

  // The undo restores the stones only. The slider and its label keep 95, because control values
  // are not part of a record.
  invokeSlot(*window, "performUndo");
  EXPECT_EQ(window->stones, before);
  EXPECT_EQ(window->renderWidget->stones, before);
  EXPECT_EQ(window->toleranceSlider->value(), 95);
  EXPECT_EQ(window->toleranceLabel->text(), "Detection Tolerance: 95%");
  invokeSlot(*window, "performRedo");
  EXPECT_EQ(window->stones, after);
}

// A file that fails to open leaves one record on each stack. A picture that opens empties both. In
// either case the density map is not empty afterwards.
TEST_F(History, OnlyAPictureThatOpensEmptiesBothStacks) {
  const QString broken = dir.filePath("broken.png");
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("broken");
  }
  const QString good = dir.filePath("good.png");
  ASSERT_TRUE(drawingPicture().save(good));
  struct Case {
    QString path;
    size_t left;  // records on each stack afterwards
  };
  for (const Case& c : {Case{broken, 1}, Case{good, 0}}) {
    SCOPED_TRACE(c.path.toStdString());
    // Each round starts from an empty undo stack, then two captures and one undo leave one record
    // on each stack before the open.
    window->undoStack.clear();
    window->saveUndoState();
    window->saveUndoState();
    invokeSlot(*window, "performUndo");
    ASSERT_EQ(window->undoStack.size(), 1u);
    fake.openAnswers.push_back(c.path);
    invokeSlot(*window, "onLoadImage");
    EXPECT_EQ(window->undoStack.size(), c.left);
    EXPECT_EQ(window->redoStack.size(), c.left);
    EXPECT_FALSE(window->densityMap.empty());
  }
}

// --- Records keep their masks in shared bands; plain deep copies are the reference ---

TEST(BandedMask, GivesBackEveryKindOfMaskExactly) {
  // cv::randu with an integer upper bound of 4 gives values 0 to 3, so this noise has no long
  // runs.
  cv::Mat noise(70, 130, CV_8U);
  cv::randu(noise, 0, 4);
  cv::Mat strokes = cv::Mat::zeros(200, 301, CV_8U);
  cv::line(strokes, {3, 5}, {290, 190}, cv::Scalar(1), 9);
  cv::circle(strokes, {150, 100}, 40, cv::Scalar(2), -1);
  strokes(cv::Rect(0, 130, 301, 70)).setTo(3);  // runs far longer than one row
  // The last pixel gets 255, a value outside 0 to 3, so the mask also ends on a value of its own.
  strokes.at<uchar>(199, 300) = 255;
  cv::Mat trailing = cv::Mat::zeros(64, 300, CV_8U);
  trailing.at<uchar>(0, 0) = 1;  // one value, then a run of 0 to the end of the band
  const struct Case {
    const char* what;
    cv::Mat mask;
  } cases[] = {
      {"all 0", cv::Mat::zeros(130, 70, CV_8U)},
      {"all Delete", cv::Mat(65, 40, CV_8U, cv::Scalar(3))},
      {"one pixel", cv::Mat(1, 1, CV_8U, cv::Scalar(2))},
      {"strokes", strokes},
      {"noise", noise},
      {"a band ending in 0", trailing},
      {"a region of a larger mask", strokes(cv::Rect(10, 20, 250, 150))},
  };
  // Each mask must decode to exactly itself, and contains(v) must be true exactly when some pixel
  // equals v, for the four values and 255.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BandedMask kept = BandedMask::capture(c.mask);
    EXPECT_TRUE(sameMat(kept.toMat(), c.mask));
    for (const int value : {0, 1, 2, 3, 255}) {
      EXPECT_EQ(kept.contains(static_cast<std::uint8_t>(value)), cv::countNonZero(c.mask == value) > 0)
          << value;
    }
  }
  // The stroke mask is mostly long runs of one value. It must be held in fewer than 200 * 301 / 10
  // = 6020 bytes.
  EXPECT_LT(BandedMask::capture(strokes).heldBytes(), strokes.total() / 10) << "strokes code short";
}

TEST(BandedMask, SharesOnlyUnchangedBandsAndNoWriteReachesThem) {
  cv::Mat mask = cv::Mat::zeros(200, 90, CV_8U);  // bands of rows 0-63, 64-127, 128-191, 192-199
  mask(cv::Rect(5, 10, 60, 180)).setTo(1);
  const cv::Mat first = mask.clone();
  const BandedMask a = BandedMask::capture(mask);
  // Rows 70 to 74 all lie in rows 64 to 127, so only the second band changes. Capturing with &a as
  // the previous record lets b share the other three bands.
  mask(cv::Rect(0, 70, 90, 5)).setTo(2);  // in place, in the second band only
  const cv::Mat second = mask.clone();
  const BandedMask b = BandedMask::capture(mask, &a);
  EXPECT_EQ(b.sharedBands(a), 3);
  // Zeroing the live buffer afterwards must not change what either record decodes to.
  mask.setTo(0);  // as Clear Masks does, in the same buffer
  EXPECT_TRUE(sameMat(a.toMat(), first));
  EXPECT_TRUE(sameMat(b.toMat(), second));

  // Decoding reuses a buffer that only its target holds, and never writes into one it shares.
  cv::Mat target = mask.clone();
  const uchar* own = target.data;
  // The target is the sole holder of its buffer, so decoding reuses it and the data pointer stays
  // the same.
  a.decodeInto(target);
  EXPECT_EQ(target.data, own);
  EXPECT_TRUE(sameMat(target, first));
  // alias now shares the target's buffer, so b must decode into new memory. alias still shows the
  // first mask afterwards.
  const cv::Mat alias = target;
  b.decodeInto(target);
  EXPECT_TRUE(sameMat(target, second));
  EXPECT_TRUE(sameMat(alias, first));
}

class HistoryOfMixedEdits : public WindowTest {
 protected:
  void SetUp() override { ASSERT_TRUE(open(drawingPicture(320, 240))); }

  // Clones the mask so that the reference snapshot never shares the window's buffer.
  PlainHistoryRecord now() const { return {window->stones, window->maskImage.clone()}; }

  // Runs edit `step`, which must capture one record and change the design.
  void edit(int step) {
    const size_t records = window->undoStack.size();
    const PlainHistoryRecord before = now();
    runMixedEdit(*window, step);
    // Each edit adds one record until the stack reaches its cap of 20.
    ASSERT_EQ(window->undoStack.size(), std::min<size_t>(records + 1, 20)) << mixedEditName(step);
    EXPECT_TRUE(window->stones != before.stones || !sameMat(window->maskImage, before.mask))
        << mixedEditName(step) << " changed nothing";
  }

  void expectDesign(const PlainHistoryRecord& expected, const std::string& what) const {
    EXPECT_EQ(window->stones, expected.stones) << what;
    EXPECT_EQ(window->renderWidget->stones, expected.stones) << what;
    EXPECT_TRUE(sameMat(window->maskImage, expected.mask)) << what;
    EXPECT_TRUE(sameMat(window->renderWidget->mask, expected.mask)) << what;
    // activeMode must be true exactly when the expected mask holds at least one Active pixel.
    EXPECT_EQ(window->activeMode, cv::countNonZero(expected.mask == static_cast<int>(MaskValue::Active)) > 0)
        << what;
  }
};

// moments[i] is the design before edit i, and moments[20] is the design after all twenty. Undoing
// from 19 down returns moments[i], and redoing i = 1 to 20 returns moments[i] again.
TEST_F(HistoryOfMixedEdits, EveryUndoAndRedoBringsBackItsMoment) {
  std::vector<PlainHistoryRecord> moments;
  for (int i = 0; i < 20; ++i) {
    moments.push_back(now());
    ASSERT_NO_FATAL_FAILURE(edit(i));
  }
  moments.push_back(now());
  for (int i = 19; i >= 0; --i) {
    invoke("performUndo");
    expectDesign(moments[static_cast<size_t>(i)],
                 "undo to before " + mixedEditName(i) + " " + std::to_string(i));
  }
  for (int i = 1; i <= 20; ++i) {
    invoke("performRedo");
    expectDesign(moments[static_cast<size_t>(i)],
                 "redo to after " + mixedEditName(i - 1) + " " + std::to_string(i - 1));
  }
}

TEST_F(HistoryOfMixedEdits, LaterChangesOfTheMaskInPlaceNeverReachARecord) {
  std::vector<PlainHistoryRecord> moments;
  for (const int step : {1, 3, 6, 4, 5, 8}) {  // strokes, Clear Masks in place, the delete mask
    moments.push_back(now());
    ASSERT_NO_FATAL_FAILURE(edit(step));
  }
  // Between two records, the design's mask changes in its own buffer without a capture.
  window->maskImage(cv::Rect(0, 0, 320, 100)).setTo(static_cast<uchar>(MaskValue::Delete));
  moments.push_back(now());
  ASSERT_NO_FATAL_FAILURE(edit(9));

  // An undo, a new edit on top, then all the way back.
  invoke("performUndo");
  expectDesign(moments.back(), "undo of the erasing stroke");
  // A new edit on top must empty redo, and undoing it returns to the same moment.
  ASSERT_NO_FATAL_FAILURE(edit(1));
  EXPECT_TRUE(window->redoStack.empty());
  invoke("performUndo");
  expectDesign(moments.back(), "undo of the new stroke");
  // With seven moments, i-- > 0 starts the body at i = 5, because moments[6] was just checked. The
  // six undos then walk back to moments[0].
  for (size_t i = moments.size() - 1; i-- > 0;) {
    invoke("performUndo");
    expectDesign(moments[i], "undo to moment " + std::to_string(i));
  }
}

// The user's case: a photo-sized picture whose history must not grow the window by its masks.
TEST(HistoryMemory, TwentyMixedEditsAddAtMostATenthToTheOpenedWindow) {
  FakeDialogs fake;
  QTemporaryDir dir;
  MainWindow window;
  ASSERT_TRUE(openPicture(window, fake, drawingPicture(4032, 3024), dir));
  const double opened = residentMb();
  for (int i = 0; i < 20; ++i) runMixedEdit(window, i);
  ASSERT_EQ(window.undoStack.size(), 20u);
  const double edited = residentMb();
  EXPECT_LE(edited, opened * 1.10) << "opened " << opened << " MiB, after the edits " << edited << " MiB";
}
