#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "canvas/render_widget.h"
#include "core/mask_value.h"
#include "tests/app/test_workflow_support.h"

namespace {

std::vector<float> marked(float mark, int count = 3) {
  std::vector<float> out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), {mark + i * 5.0f, 10.0f + i, 2.0f, 2.0f});
  return out;
}

}  // namespace

class History : public WindowTest {
 protected:
  void SetUp() override { ASSERT_TRUE(open(drawingPicture(64, 48))); }

  void setDesign(const std::vector<float>& stones, uchar maskValue) {
    window->stones = stones;
    window->maskImage.setTo(maskValue);
  }
};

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

TEST(HistoryWithoutPicture, CaptureNeedsAPicture) {
  FakeDialogs fake;
  MainWindow window;
  window.saveUndoState();
  EXPECT_TRUE(window.undoStack.empty());
  invokeSlot(window, "performUndo");
  EXPECT_TRUE(window.redoStack.empty());
}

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
  EXPECT_EQ(cv::countNonZero(window->maskImage != 6 % 4), 0);
  EXPECT_TRUE(window->undoStack.empty());
  EXPECT_EQ(window->redoStack.size(), 20u);

  invokeSlot(*window, "performUndo");
  EXPECT_EQ(window->stones, marked(6.0f));
  EXPECT_EQ(window->redoStack.size(), 20u);

  for (int i = 0; i < 20; ++i) invokeSlot(*window, "performRedo");
  EXPECT_EQ(window->stones, marked(26.0f));
  EXPECT_EQ(cv::countNonZero(window->maskImage), 0);
}

TEST_F(History, UndoThenRedoRestoresExactly) {
  cv::Mat maskA = cv::Mat::zeros(48, 64, CV_8U);
  maskA(cv::Rect(3, 4, 10, 8)).setTo(static_cast<uchar>(MaskValue::Freeze));
  window->stones = marked(1.0f, 4);
  window->maskImage = maskA.clone();
  window->saveUndoState();

  cv::Mat maskB = maskA.clone();
  maskB(cv::Rect(30, 20, 6, 6)).setTo(static_cast<uchar>(MaskValue::Delete));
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
  if (window->physics.isReady()) {
    EXPECT_EQ(window->physics.hostStones, marked(1.0f, 4));
  }

  invokeSlot(*window, "performRedo");
  EXPECT_EQ(window->stones, stonesB);
  EXPECT_TRUE(sameMat(window->maskImage, maskB));
  EXPECT_TRUE(sameMat(window->renderWidget->mask, maskB));
  EXPECT_EQ(window->stoneCountLabel->text(), "Stones: 2");  // the absent stone does not count
  const QRectF bounds = window->renderWidget->stoneBounds();
  EXPECT_EQ(window->sizeLabel->text(),
            QString("Size: %1 x %2 mm")
                .arg(static_cast<float>(bounds.width() / window->pixelsPerMm), 0, 'f', 1)
                .arg(static_cast<float>(bounds.height() / window->pixelsPerMm), 0, 'f', 1));
  if (window->physics.isReady()) {
    EXPECT_EQ(window->physics.hostStones, stonesB);
  }
}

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
  invokeSlot(*window, "performRedo");
  EXPECT_EQ(cv::countNonZero(window->maskImage != static_cast<uchar>(MaskValue::Delete)), 0);
  EXPECT_EQ(cv::countNonZero(window->renderWidget->mask != static_cast<uchar>(MaskValue::Delete)), 0);
}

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

  invokeSlot(*window, "performUndo");
  EXPECT_EQ(window->stones, before);
  EXPECT_EQ(window->renderWidget->stones, before);
  EXPECT_EQ(window->toleranceSlider->value(), 95);
  EXPECT_EQ(window->toleranceLabel->text(), "Detection Tolerance: 95%");
  invokeSlot(*window, "performRedo");
  EXPECT_EQ(window->stones, after);
}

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
