// Spray and drag strokes, and the Delete key, through the shown window's real events: what the canvas
// shows must be what the design, the GPU copy, the label, the SVG file and the history hold.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"
#include "tests/app/app_test_support.h"
#include "tests/app/workflow_fixture.h"

namespace {

int circlesInSvg(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return static_cast<int>(file.readAll().count("<circle"));
}

QPushButton* buttonNamed(MainWindow& w, const char* text) {
  for (QPushButton* b : w.findChildren<QPushButton*>()) {
    if (b->text() == QString::fromUtf8(text)) return b;
  }
  return nullptr;
}

class StoneStrokes : public ::testing::Test {
 protected:
  // 20 stones 40 px apart on a uniform density: the run moves none of them and removes none.
  const std::vector<float> design = latticeStones(200, 160, 40.0f, 3.0f);
  FakeDialogs fake;
  QTemporaryDir dir;
  MainWindow w;
  RenderWidget* canvas = w.renderWidget;

  void SetUp() override {
    loadDesign(w, 200, 160, design);
    w.simTimeSpin->setValue(1);
    w.easeTimeSpin->setValue(1);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    canvas->setFocus();
    ASSERT_TRUE(canvas->hasFocus());
  }

  QPoint at(double x, double y) const { return canvas->pictureToWidget({x, y}).toPoint(); }
  void moveWith(Qt::KeyboardModifiers mods, double x, double y) {
    QTest::mouseEvent(QTest::MouseMove, canvas, Qt::NoButton, mods, at(x, y));
  }
  void tick() {
    invokeSlot(w, "onPhysicsTimer");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the GPU works as the 16 ms timer allows
  }
  void clickSimulate() { QTest::mouseClick(w.simulateButton, Qt::LeftButton); }

  // The design holds `entries` stones, and the canvas, the GPU copy, the label and an SVG export agree.
  void expectEverywhere(size_t entries) {
    EXPECT_EQ(w.stones.size(), 4 * entries);
    EXPECT_EQ(canvas->stones, w.stones);
    EXPECT_EQ(w.physics.stoneCount, entries);  // after a run the GPU copy may be steps ahead of the list
    EXPECT_EQ(w.stoneCountLabel->text(), QString("Stones: %1").arg(entries));
    const QString svg = dir.filePath(QString("design%1.svg").arg(++exports));
    fake.saveAnswers.push_back(svg);
    invokeSlot(w, "onExportSVG");
    EXPECT_EQ(circlesInSvg(svg), static_cast<int>(entries));
  }
  void undo() { QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier); }
  void redo() { QTest::keyClick(canvas, Qt::Key_Y, Qt::ControlModifier); }

  int exports = 0;
};

TEST_F(StoneStrokes, SprayEndedByTheAltReleaseIsInTheDesign) {
  QTest::keyPress(canvas, Qt::Key_Alt);
  QTest::mousePress(canvas, Qt::LeftButton, Qt::AltModifier, at(100, 80));
  moveWith(Qt::AltModifier, 110, 80);
  QTest::keyRelease(canvas, Qt::Key_Alt);
  moveWith(Qt::NoModifier, 120, 80);
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, at(120, 80));
  const size_t sprayed = canvas->stones.size() / 4;
  ASSERT_GT(sprayed, design.size() / 4);
  expectEverywhere(sprayed);

  // The next click is an edit of its own: its undo leaves the spray.
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(190, 150));
  expectEverywhere(sprayed + 1);
  undo();
  expectEverywhere(sprayed);
  undo();
  expectEverywhere(design.size() / 4);
  redo();
  expectEverywhere(sprayed);

  // A run goes on with the sprayed stones.
  clickSimulate();
  tick();
  tick();
  clickSimulate();
  EXPECT_EQ(w.stones.size(), 4 * sprayed);
}

// Alt goes to SIMULATE, which keeps the focus after its click; the ticks go on while the user sprays.
TEST_F(StoneStrokes, SprayDuringARunIsInTheDesignAndTheRun) {
  clickSimulate();
  ASSERT_EQ(w.simPhase, 1);
  tick();
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, canvas);
  QTest::keyPress(focused, Qt::Key_Alt);
  QTest::mousePress(canvas, Qt::LeftButton, Qt::AltModifier, at(100, 80));
  tick();
  tick();
  moveWith(Qt::AltModifier, 110, 80);
  tick();
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::AltModifier, at(110, 80));
  QTest::keyRelease(canvas, Qt::Key_Alt);
  const size_t sprayed = canvas->stones.size() / 4;
  ASSERT_GT(sprayed, design.size() / 4 + 1) << "a burst, not one clicked stone";
  EXPECT_EQ(w.stones, canvas->stones);

  tick();
  tick();
  clickSimulate();
  ASSERT_EQ(w.simPhase, 0);
  expectEverywhere(sprayed);
  undo();
  expectEverywhere(design.size() / 4);
  redo();
  expectEverywhere(sprayed);
}

// The run reaches its end while the stone is held; it ends after the drop, with the stone where it fell.
TEST_F(StoneStrokes, DragDuringARunKeepsTheStoneWhereItIsDropped) {
  clickSimulate();
  tick();
  canvas->setFocus();
  const QPointF from(canvas->stones[0], canvas->stones[1]);
  QTest::mousePress(canvas, Qt::LeftButton, Qt::ControlModifier, at(from.x(), from.y()));
  ASSERT_TRUE(canvas->dragging);
  moveWith(Qt::ControlModifier, 120, 40);
  for (int k = 0; k < 200 && !(w.simPhase == 2 && w.phaseTime >= 1.0f); ++k) tick();
  ASSERT_EQ(w.simPhase, 2);
  tick();
  EXPECT_TRUE(w.physicsTimer->isActive()) << "the run waits for the drop";
  EXPECT_FLOAT_EQ(canvas->stones[0], 120.0f);
  EXPECT_FLOAT_EQ(canvas->stones[1], 40.0f);
  QTest::mouseRelease(canvas, Qt::LeftButton, Qt::ControlModifier, at(120, 40));
  tick();
  EXPECT_FALSE(w.physicsTimer->isActive());
  EXPECT_EQ(w.simPhase, 0);
  EXPECT_NEAR(w.stones[0], 120.0f, 1e-3f);
  EXPECT_NEAR(w.stones[1], 40.0f, 1e-3f);
  expectEverywhere(design.size() / 4);
}

// Painting with the Delete tool leaves the focus on the canvas; Delete then still reaches the window.
TEST_F(StoneStrokes, DeleteKeyOnTheFocusedCanvasAppliesTheDeleteMask) {
  QPushButton* deleteTool = buttonNamed(w, "❌ Delete");
  ASSERT_NE(deleteTool, nullptr);
  QTest::mouseClick(deleteTool, Qt::LeftButton);
  ASSERT_TRUE(canvas->maskMode);
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(20, 20));
  ASSERT_EQ(w.maskImage.at<uchar>(20, 20), static_cast<uchar>(MaskValue::Delete));
  ASSERT_TRUE(canvas->hasFocus());
  ASSERT_EQ(w.stones, design);

  QTest::keyClick(canvas, Qt::Key_Delete);
  const std::vector<float> afterMask(design.begin() + 4, design.end());
  EXPECT_EQ(w.stones, afterMask);
  expectEverywhere(design.size() / 4 - 1);
  undo();
  EXPECT_EQ(w.stones, design);
  redo();

  // With a selection the key deletes the selected stone, and the mask waits.
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at(60, 20));
  QTest::mouseClick(deleteTool, Qt::LeftButton);  // back to the stone tools
  ASSERT_FALSE(canvas->maskMode);
  QTest::mouseClick(canvas, Qt::LeftButton, Qt::ShiftModifier, at(180, 140));
  ASSERT_EQ(canvas->selectedStones.size(), 1u);
  QTest::keyClick(canvas, Qt::Key_Delete);
  EXPECT_EQ(w.stones, std::vector<float>(afterMask.begin(), afterMask.end() - 4));
}

}  // namespace
