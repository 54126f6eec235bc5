/*
 * Checks the Advanced tab: how its two group boxes order their labels and sliders, the values the
 * controls start with, how each label reports its slider, and that the reset slot restores only
 * the shader sliders. WindowTest supplies the window, a way to open a picture, and the sentinel
 * stone list. The eight shader sliders are reached through one table of pointers to members, so
 * every check loops over the same rows.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>

#include "tests/app/test_workflow_support.h"

namespace {

// The member pointers let one row reach its slider and label on any window through
// window.get()->*row.slider. Minimum, maximum and initial are the values that slider must have.
struct ShaderRow {
  const char* name;
  QSlider* MainWindow::*slider;
  QLabel* MainWindow::*label;
  int minimum, maximum, initial;
};

// Rows are listed in the order they appear in the Simulation Tweaks layout, and
// GroupsHoldTheirControlsInOrder relies on that order.
const ShaderRow kShaderRows[] = {
    {"Spacing Scale", &MainWindow::spacingScaleSlider, &MainWindow::spacingScaleLabel, 50, 300, 150},
    {"Collision Repulsion", &MainWindow::collisionRepSlider, &MainWindow::collisionRepLabel, 50, 300, 120},
    {"Damping", &MainWindow::dampingSlider, &MainWindow::dampingLabel, 10, 100, 85},
    {"Max Step Scale", &MainWindow::maxStepSlider, &MainWindow::maxStepLabel, 10, 200, 80},
    {"Gradient Boost", &MainWindow::gradBoostSlider, &MainWindow::gradBoostLabel, 50, 500, 200},
    {"Density Kill", &MainWindow::densityKillSlider, &MainWindow::densityKillLabel, 1, 50, 5},
    {"Fade Range", &MainWindow::fadeRangeSlider, &MainWindow::fadeRangeLabel, 50, 100, 85},
    {"Attraction Boost", &MainWindow::attractBoostSlider, &MainWindow::attractBoostLabel, 100, 500, 300},
};

}  // namespace

using AdvancedTab = WindowTest;

TEST_F(AdvancedTab, GroupsHoldTheirControlsInOrder) {
  // qobject_cast gives null when a parent is not a group box, and the ASSERT below turns that into
  // a failure.
  auto* pre = qobject_cast<QGroupBox*>(window->blurKernelSlider->parentWidget());
  auto* tweaks = qobject_cast<QGroupBox*>(window->collisionIterSlider->parentWidget());
  ASSERT_TRUE(pre && tweaks);
  EXPECT_EQ(pre->title(), "Pre-Processing");
  EXPECT_EQ(tweaks->title(), "Simulation Tweaks");

  const std::vector<QWidget*> preOrder = {window->blurKernelLabel, window->blurKernelSlider,
                                          window->gapMultiplierLabel, window->gapMultiplierSlider};
  ASSERT_EQ(pre->layout()->count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pre->layout()->itemAt(i)->widget(), preOrder[i]) << i;

  // The layout starts with six fixed widgets, followed by a label and a slider for each shader
  // row: 6 + 8 x 2 = 22 widgets, at indexes 0 to 21.
  std::vector<QWidget*> tweaksOrder = {window->collisionIterLabel, window->collisionIterSlider,
                                       window->smartRemoveCheck,   window->trimOnFinishCheck,
                                       window->trimErosionLabel,   window->trimErosionSlider};
  for (const ShaderRow& row : kShaderRows) {
    tweaksOrder.push_back(window.get()->*row.label);
    tweaksOrder.push_back(window.get()->*row.slider);
  }
  // The 23rd item, at index 22, is the reset button that follows the 22 widgets.
  ASSERT_EQ(tweaks->layout()->count(), 23);
  for (int i = 0; i < 22; ++i) EXPECT_EQ(tweaks->layout()->itemAt(i)->widget(), tweaksOrder[i]) << i;
  auto* reset = qobject_cast<QPushButton*>(tweaks->layout()->itemAt(22)->widget());
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->text(), QString::fromUtf8("⟳ Reset Shader Params"));
}

TEST_F(AdvancedTab, StartsAtTheInitialValues) {
  EXPECT_EQ(window->blurKernelSlider->value(), 15);
  EXPECT_EQ(window->blurKernelSlider->singleStep(), 2);
  EXPECT_EQ(window->blurKernelSlider->pageStep(), 2);
  EXPECT_EQ(window->blurKernelLabel->text(), "Blur Kernel Size: 15");
  EXPECT_EQ(window->gapMultiplierSlider->value(), 100);
  EXPECT_EQ(window->gapMultiplierLabel->text(), "Gap Multiplier: 1.0");
  EXPECT_EQ(window->collisionIterLabel->text(), "Collision Iterations: 1");
  EXPECT_EQ(window->smartRemoveCheck->text(), "Collision Smart Remove");
  EXPECT_TRUE(window->smartRemoveCheck->isChecked());
  EXPECT_EQ(window->trimOnFinishCheck->text(), "Smart Trim on Finish");
  EXPECT_TRUE(window->trimOnFinishCheck->isChecked());
  EXPECT_EQ(window->trimErosionLabel->text(), "Trim Erosion (px): 1");
  EXPECT_EQ(window->trimErosionSlider->minimum(), 0);
  EXPECT_EQ(window->trimErosionSlider->maximum(), 10);
  // No reaction ran while the window was built: the scale is still the initial one.
  EXPECT_EQ(window->stoneDiameterPx, 1.0f);
  EXPECT_EQ(window->spacingPx, 1.0f);
  for (const ShaderRow& row : kShaderRows) {
    QSlider* slider = window.get()->*row.slider;
    EXPECT_EQ(slider->minimum(), row.minimum) << row.name;
    EXPECT_EQ(slider->maximum(), row.maximum) << row.name;
    EXPECT_EQ(slider->value(), row.initial) << row.name;
    EXPECT_EQ(slider->pageStep(), 10) << row.name;
    // The label shows the slider's integer value unchanged, e.g. "Damping: 85".
    EXPECT_EQ((window.get()->*row.label)->text(), QString("%1: %2").arg(row.name).arg(row.initial));
  }
}

TEST_F(AdvancedTab, GapMultiplierShowsOneDecimalOfTheStoredFactor) {
  // The stones are replaced by the sentinel list so that the final check shows a gap change leaves
  // the stones alone.
  ASSERT_TRUE(open(drawingPicture()));
  window->stones = sentinelStones();
  struct Case {
    int value;
    float stored;
    const char* text;
  };
  // The stored factor is the slider value / 100, and the label shows it to one decimal. For
  // example, 115 stores 1.15f and reads 1.1, while 200 stores 2.0 and reads 2.0. The last case
  // returns the slider to its initial 100.
  for (const Case c : {Case{115, 1.15f, "Gap Multiplier: 1.1"}, Case{50, 0.5f, "Gap Multiplier: 0.5"},
                       Case{200, 2.0f, "Gap Multiplier: 2.0"}, Case{100, 1.0f, "Gap Multiplier: 1.0"}}) {
    window->gapMultiplierSlider->setValue(c.value);
    EXPECT_EQ(window->gapMultiplier, c.stored);
    EXPECT_EQ(window->gapMultiplierLabel->text(), c.text);
    // spacingPx is recomputed on every change; at 200 it is 1.4 x 2.0 x the stone diameter.
    EXPECT_FLOAT_EQ(window->spacingPx, 1.4f * c.stored * window->stoneDiameterPx);
  }
  EXPECT_EQ(window->stones, sentinelStones());
}

TEST_F(AdvancedTab, CollisionIterationsAndTrimErosionLabels) {
  // The iteration count is stored as the slider's raw value.
  window->collisionIterSlider->setValue(10);
  EXPECT_EQ(window->collisionIter, 10);
  EXPECT_EQ(window->collisionIterLabel->text(), "Collision Iterations: 10");
  // Zero is the slider's minimum and still shows as a plain 0.
  window->trimErosionSlider->setValue(0);
  EXPECT_EQ(window->trimErosionLabel->text(), "Trim Erosion (px): 0");
}

TEST_F(AdvancedTab, ShaderRowLabelsShowTheRawValue) {
  for (const ShaderRow& row : kShaderRows) {
    (window.get()->*row.slider)->setValue(row.minimum);
    EXPECT_EQ((window.get()->*row.label)->text(), QString("%1: %2").arg(row.name).arg(row.minimum));
  }
  // Density Kill has the lowest minimum in the table, 1.
  EXPECT_EQ(window->densityKillLabel->text(), "Density Kill: 1");
}

TEST_F(AdvancedTab, ResetRestoresOnlyTheShaderSliders) {
  ASSERT_TRUE(open(drawingPicture()));
  // Every shader slider is moved off its initial value, and so is every non-shader control. This
  // way the reset can be seen to restore only the shader sliders.
  for (const ShaderRow& row : kShaderRows) (window.get()->*row.slider)->setValue(row.maximum);
  window->dampingSlider->setValue(40);
  window->blurKernelSlider->setValue(31);
  window->gapMultiplierSlider->setValue(150);
  window->collisionIterSlider->setValue(4);
  window->trimErosionSlider->setValue(6);
  window->smartRemoveCheck->setChecked(false);
  window->stones = sentinelStones();

  invokeSlot(*window, "onResetShaderParams");
  for (const ShaderRow& row : kShaderRows) {
    EXPECT_EQ((window.get()->*row.slider)->value(), row.initial) << row.name;
    EXPECT_EQ((window.get()->*row.label)->text(), QString("%1: %2").arg(row.name).arg(row.initial));
  }
  // The non-shader values survive both on the slider and in the stored field, such as blurKernel.
  EXPECT_EQ(window->blurKernelSlider->value(), 31);
  EXPECT_EQ(window->blurKernel, 31);
  EXPECT_EQ(window->gapMultiplierSlider->value(), 150);
  EXPECT_EQ(window->collisionIter, 4);
  EXPECT_EQ(window->trimErosionSlider->value(), 6);
  EXPECT_FALSE(window->smartRemoveCheck->isChecked());
  EXPECT_EQ(window->stones, sentinelStones());
}
