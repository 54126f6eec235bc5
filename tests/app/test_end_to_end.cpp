/*
 * Drives the main window through a whole run. A generated picture is opened through fake dialogs,
 * and a Delete region is painted on the canvas mask. The physics timer slot is then called by hand
 * until the run stops itself. The stone list is a flat float array with four values per stone, x
 * and y first, and a stone whose x is at or below -50 counts as removed. The test then checks that
 * stones moved, that none sits on a Delete pixel, and that every view agrees with the final list.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <opencv2/core.hpp>
#include <set>
#include <thread>
#include <utility>

#include "app/delete_mask.h"
#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"
#include "tests/app/app_test_support.h"
#include "tests/app/workflow_fixture.h"

namespace {

// Counts the stones still in play, four floats at a time; the i + 3 < size test ignores a trailing
// partial record.
int liveCount(const std::vector<float>& stones) {
  int n = 0;
  for (size_t i = 0; i + 3 < stones.size(); i += 4) n += stones[i] > -50.0f ? 1 : 0;
  return n;
}

// A 160 by 120 white picture with a black ellipse centred at (80, 60) and a grey rectangle near
// the top-left corner, so generation has dark shapes to fill.
QImage smallPicture() {
  QImage picture(160, 120, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::black);
  painter.drawEllipse(QPointF(80, 60), 50, 45);
  painter.setBrush(QColor(90, 90, 90));
  painter.drawRect(10, 10, 30, 25);
  return picture;
}

TEST(EndToEnd, OpenGenerateAndSimulateToTheEnd) {
  FakeDialogs fake;
  MainWindow w;
  ASSERT_TRUE(w.physics.isReady()) << "needs a WebGPU adapter";
  QTemporaryDir dir;
  ASSERT_TRUE(openPicture(w, fake, smallPicture(), dir));
  const std::vector<float> generated = w.stones;
  ASSERT_GE(liveCount(generated), 20);

  // Paint a Delete block across the middle of the design through the canvas.
  cv::Mat painted = w.renderWidget->mask.clone();
  ASSERT_EQ(painted.size(), w.maskImage.size());
  // Covers columns 60 to 99 and rows 45 to 74, so it holds the ellipse centre at column 80, row
  // 60, which is checked two lines below.
  const cv::Rect block(60, 45, 40, 30);
  painted(block).setTo(static_cast<int>(MaskValue::Delete));
  w.renderWidget->setMask(painted);
  // The signal is emitted by hand so the window takes up the canvas edit; the next line checks
  // that it reached maskImage.
  emit w.renderWidget->maskEdited();
  ASSERT_EQ(w.maskImage.at<unsigned char>(60, 80), static_cast<unsigned char>(MaskValue::Delete));

  ASSERT_NE(w.simTimeSpin, nullptr);
  w.simTimeSpin->setValue(1);
  w.easeTimeSpin->setValue(1);
  w.simulateButton->setChecked(true);
  invokeSlot(w, "onStartStop");
  int ticks = 0;
  // The 400-tick cap keeps a run that never stops from hanging the test; the assertion after the
  // loop then fails.
  while (w.physicsTimer->isActive() && ticks < 400) {
    invokeSlot(w, "onPhysicsTimer");
    ++ticks;
    // Give the GPU time to finish the dispatches of this tick, as the 16 ms timer would.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(w.physicsTimer->isActive()) << "the run did not end";
  EXPECT_EQ(ticks, 125);

  // The stones moved: some final positions are not in the generated layout.
  std::set<std::pair<float, float>> before;
  // Positions are compared exactly as (x, y) pairs, so a stone counts as moved only when its final
  // place matches no generated place.
  for (size_t i = 0; i + 3 < generated.size(); i += 4) before.insert({generated[i], generated[i + 1]});
  int moved = 0;
  for (size_t i = 0; i + 3 < w.stones.size(); i += 4) {
    if (w.stones[i] > -50.0f && !before.count({w.stones[i], w.stones[i + 1]})) ++moved;
  }
  EXPECT_GT(moved, 0);

  // None is left on a Delete pixel.
  ASSERT_GT(liveCount(w.stones), 0);
  for (size_t i = 0; i + 3 < w.stones.size(); i += 4) {
    if (w.stones[i] <= -50.0f) continue;
    const int col = clampedPixel(w.stones[i], w.maskImage.cols);
    const int row = clampedPixel(w.stones[i + 1], w.maskImage.rows);
    EXPECT_NE(w.maskImage.at<unsigned char>(row, col), static_cast<unsigned char>(MaskValue::Delete))
        << "stone at " << w.stones[i] << "," << w.stones[i + 1];
  }

  // Everything shows the final list.
  EXPECT_EQ(w.renderWidget->stones, w.stones);
  EXPECT_EQ(w.physics.readBack(), w.stones);
  EXPECT_EQ(w.costStoneCountLabel->text(), QString("Stones: %1").arg(liveCount(w.stones)));
  EXPECT_EQ(w.stoneCountLabel->text(), w.costStoneCountLabel->text());
  EXPECT_TRUE(w.sizeLabel->text().startsWith("Size: "));
  EXPECT_NE(w.sizeLabel->text(), "Size: 0 x 0 mm");
  EXPECT_EQ(w.simulateButton->text(), QString::fromUtf8("▶ SIMULATE"));
}

}  // namespace
