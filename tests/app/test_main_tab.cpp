/*
 * Checks the Main tab's controls and how they drive regeneration and undo. Most tests use the
 * WindowTest fixture's window, its dialog fake and its folder, and many open a drawing first. To
 * see whether a step regenerated, a test overwrites window->stones with sentinelStones() and then
 * compares: a step that rebuilds the layout replaces that list, and one that does not leaves it
 * equal. The undo stack's size is checked alongside, so a test can tell a step that captures
 * history from one that only relabels. groupTexts flattens a group box into strings so a whole
 * group can be compared in one assertion, and handleCentre finds the slider handle for real mouse
 * drags.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTest>

#include "canvas/render_widget.h"
#include "tests/app/test_workflow_support.h"

namespace {

// The texts of a group's widgets in layout order; a form row gives "label|field".
QStringList groupTexts(QGroupBox* group) {
  // Entries are appended in layout order, so comparing against a QStringList checks both the
  // contents and their order.
  QStringList out;
  // Check boxes and push buttons both fall under QAbstractButton and give their text. Any widget
  // kind not listed here gives "?", so an unexpected widget makes the list comparison fail where
  // it can be seen.
  auto textOf = [](QWidget* w) -> QString {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    // Sliders and spin boxes report their range and current value, so the expected lists also pin
    // the defaults, e.g. "slider 1..99 = 50" for the tolerance.
    if (auto* s = qobject_cast<QSlider*>(w))
      return QString("slider %1..%2 = %3").arg(s->minimum()).arg(s->maximum()).arg(s->value());
    if (auto* s = qobject_cast<QSpinBox*>(w))
      return QString("spin %1..%2 = %3").arg(s->minimum()).arg(s->maximum()).arg(s->value());
    if (auto* c = qobject_cast<QComboBox*>(w)) return QString("combo %1").arg(c->currentText());
    return "?";
  };
  // Only direct widgets and nested QFormLayouts are read. Spacers and other nested layouts have
  // neither a widget nor a form layout, so they add nothing.
  QLayout* layout = group->layout();
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget()) {
      out << textOf(item->widget());
    } else if (auto* form = qobject_cast<QFormLayout*>(item->layout())) {
      // Each form row is taken to have both a label widget and a field widget. The two are joined
      // with "|", as in "Width (mm):|500.0".
      for (int row = 0; row < form->rowCount(); ++row) {
        out << textOf(form->itemAt(row, QFormLayout::LabelRole)->widget()) + "|" +
                   textOf(form->itemAt(row, QFormLayout::FieldRole)->widget());
      }
    }
  }
  return out;
}

// Fills a style option with the slider's own orientation, range and position, so the current style
// reports the rectangle where it would draw the handle. Pressing at its centre grabs the handle
// instead of clicking the groove, which would page the value.
QPoint handleCentre(QSlider* slider) {
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
  return slider->style()
      ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
      .center();
}

}  // namespace

using MainTab = WindowTest;

// Each group box is reached through the parent of a slider known to sit in it. qobject_cast yields
// null if that parent is not a QGroupBox, which the ASSERT catches.
TEST_F(MainTab, GroupsHoldTheirControlsInOrder) {
  auto* filler = qobject_cast<QGroupBox*>(window->toleranceSlider->parentWidget());
  auto* physics = qobject_cast<QGroupBox*>(window->nudgeSlider->parentWidget());
  auto* trim = qobject_cast<QGroupBox*>(window->trimPassesSlider->parentWidget());
  ASSERT_TRUE(filler && physics && trim);
  EXPECT_EQ(filler->title(), "Filler Stones (Small)");
  EXPECT_EQ(physics->title(), "Physics Layout");
  EXPECT_EQ(trim->title(), "Smart Trim");
  // The jitter row reads "(Disabled)" and its slider is 0 because the initial fill method is the
  // Voronoi one.
  EXPECT_EQ(groupTexts(filler),
            (QStringList{QString::fromUtf8("📂 Open Image"), "Invert Colors", "Show Background",
                         "Detection Tolerance: 50%", "slider 1..99 = 50",
                         "Fill Method:", "combo Artistic Voronoi Stippling", "Grid Jitter Amount: (Disabled)",
                         "slider 0..50 = 0", "Width (mm):|500.0", "Size (mm):|2.2", "Gap:|1.4"}));
  EXPECT_EQ(groupTexts(physics),
            (QStringList{"Variable Density (Shading)", "Shading Curve (Exponent): 1.0", "slider 1..50 = 10",
                         "Line Aggression Force: 0%", "slider 0..100 = 0", "Smoothness / Nudge: 100%",
                         "slider 1..100 = 100", "Attraction Force: 50", "slider 0..50 = 50",
                         "Sim Time (sec):|spin 1..60 = 10", "Ease-in Time (sec):|spin 1..20 = 3"}));
  EXPECT_EQ(groupTexts(trim), (QStringList{"Trim Density Threshold: 3", "slider 0..100 = 3", "Trim Passes: 2",
                                           "slider 1..5 = 2", QString::fromUtf8("✨ Smart Trim Now")}));

  QStringList items;
  // Other tests rely on this index order: 0 hexagonal, 1 rectangular, 2 Poisson, 3 Voronoi.
  for (int i = 0; i < window->fillMethodCombo->count(); ++i) items << window->fillMethodCombo->itemText(i);
  EXPECT_EQ(items, (QStringList{"Hexagonal Grid", "Rectangular Grid", "Natural Random (Poisson Fill)",
                                "Artistic Voronoi Stippling"}));
}

TEST_F(MainTab, StartsInTheStateOfTheInitialFillMethod) {
  // Index 3 is Voronoi stippling. Its jitter slider is disabled, and shading starts on.
  EXPECT_EQ(window->fillMethodCombo->currentIndex(), 3);
  EXPECT_FALSE(window->jitterSlider->isEnabled());
  EXPECT_TRUE(window->showBgCheck->isChecked());
  EXPECT_TRUE(window->shadingCheck->isChecked());
  // With shading on, the curve rows show and the line aggression rows are hidden. The shading
  // switch test checks the swap.
  EXPECT_FALSE(window->shadingCurveLabel->isHidden());
  EXPECT_FALSE(window->shadingCurveSlider->isHidden());
  EXPECT_TRUE(window->lineAggressionLabel->isHidden());
  EXPECT_TRUE(window->lineAggressionSlider->isHidden());
  EXPECT_TRUE(window->undoStack.empty());
}

TEST_F(MainTab, LabelsFollowTheirSliders) {
  // Selecting a grid method enables jitter, so its label shows a percentage instead of
  // "(Disabled)".
  window->fillMethodCombo->setCurrentIndex(0);  // jitter label live
  struct Case {
    // Pointers to members let one table cover every slider and label pair of the window.
    QSlider* MainWindow::*slider;
    QLabel* MainWindow::*label;
    int value;
    const char* text;
  };
  const Case cases[] = {
      {&MainWindow::toleranceSlider, &MainWindow::toleranceLabel, 73, "Detection Tolerance: 73%"},
      {&MainWindow::jitterSlider, &MainWindow::jitterLabel, 30, "Grid Jitter Amount: 30%"},
      {&MainWindow::shadingCurveSlider, &MainWindow::shadingCurveLabel, 1, "Shading Curve (Exponent): 0.1"},
      {&MainWindow::shadingCurveSlider, &MainWindow::shadingCurveLabel, 25, "Shading Curve (Exponent): 2.5"},
      {&MainWindow::shadingCurveSlider, &MainWindow::shadingCurveLabel, 50, "Shading Curve (Exponent): 5.0"},
      {&MainWindow::lineAggressionSlider, &MainWindow::lineAggressionLabel, 40, "Line Aggression Force: 40%"},
      {&MainWindow::nudgeSlider, &MainWindow::nudgeLabel, 7, "Smoothness / Nudge: 7%"},
      {&MainWindow::attractSlider, &MainWindow::attractLabel, 12, "Attraction Force: 12"},
      {&MainWindow::trimDensitySlider, &MainWindow::trimDensityLabel, 0, "Trim Density Threshold: 0"},
      {&MainWindow::trimPassesSlider, &MainWindow::trimPassesLabel, 5, "Trim Passes: 5"},
  };
  for (const Case& c : cases) {
    (window.get()->*c.slider)->setValue(c.value);
    EXPECT_EQ((window.get()->*c.label)->text(), c.text);
  }
  EXPECT_TRUE(window->undoStack.empty());
}

TEST_F(MainTab, JitterRowFollowsTheFillMethod) {
  ASSERT_TRUE(open(drawingPicture()));
  struct Step {
    // A fillMethod of -1 means this step moves the jitter slider instead of choosing a method.
    int fillMethod;  // -1: set the jitter instead
    int jitter;
    const char* label;
    bool enabled;
  };
  // Grid methods 0 and 1 enable jitter, while 2 and 3 disable it. A jitter of 30 set while
  // disabled still shows "(Disabled)", but the value is kept and appears as 30% once grid method 1
  // is chosen.
  const Step steps[] = {
      {0, 0, "Grid Jitter Amount: 0%", true},
      {2, 0, "Grid Jitter Amount: (Disabled)", false},
      {-1, 30, "Grid Jitter Amount: (Disabled)", false},
      {3, 30, "Grid Jitter Amount: (Disabled)", false},
      {1, 30, "Grid Jitter Amount: 30%", true},
      {0, 30, "Grid Jitter Amount: 30%", true},
  };
  for (const Step& s : steps) {
    // The sentinel is reset every step so that each comparison sees only that step's effect.
    window->stones = sentinelStones();
    if (s.fillMethod >= 0) {
      window->fillMethodCombo->setCurrentIndex(s.fillMethod);
      // Each listed method differs from the one before it, starting from the initial 3, so every
      // choice is a real change and must regenerate.
      EXPECT_NE(window->stones, sentinelStones()) << "fill method " << s.fillMethod << " did not regenerate";
    } else {
      window->jitterSlider->setValue(s.jitter);
      EXPECT_EQ(window->stones, sentinelStones());
    }
    EXPECT_EQ(window->jitterLabel->text(), s.label);
    EXPECT_EQ(window->jitterSlider->isEnabled(), s.enabled);
  }
  EXPECT_TRUE(window->undoStack.empty());
}

TEST_F(MainTab, SameFillMethodDoesNotRegenerate) {
  ASSERT_TRUE(open(drawingPicture()));
  window->stones = sentinelStones();
  // Index 3 is already current, so QComboBox emits no change signal and the stones stay as they
  // were.
  window->fillMethodCombo->setCurrentIndex(3);
  EXPECT_EQ(window->stones, sentinelStones());
}

TEST_F(MainTab, ShadingSwitchSwapsTheRowsWithoutRegenerating) {
  ASSERT_TRUE(open(drawingPicture()));
  window->stones = sentinelStones();
  // Unchecking shading swaps the visible rows only: the curve rows hide, the aggression rows show,
  // and the stones are untouched.
  window->shadingCheck->setChecked(false);
  EXPECT_TRUE(window->shadingCurveLabel->isHidden());
  EXPECT_TRUE(window->shadingCurveSlider->isHidden());
  EXPECT_FALSE(window->lineAggressionLabel->isHidden());
  EXPECT_FALSE(window->lineAggressionSlider->isHidden());
  EXPECT_EQ(window->stones, sentinelStones());
  window->shadingCheck->setChecked(true);
  EXPECT_FALSE(window->shadingCurveSlider->isHidden());
  EXPECT_TRUE(window->lineAggressionSlider->isHidden());
}

// A release regenerates according to the slider, fill method and phase. The shading curve
// regenerates only with method 3 in phase 0. Line aggression regenerates in phase 0 with methods 0
// and 2, but not in phases 1 or 2. Tolerance and jitter regenerate in every listed case, and they
// alone leave one undo entry.
TEST_F(MainTab, ReleaseRegeneratesByFillMethodAndPhase) {
  ASSERT_TRUE(open(drawingPicture()));
  struct Case {
    QSlider* MainWindow::*slider;
    int fillMethod;
    int simPhase;
    bool regenerates;
    size_t undoEntries;
  };
  const Case cases[] = {
      {&MainWindow::shadingCurveSlider, 0, 0, false, 0},
      {&MainWindow::shadingCurveSlider, 3, 0, true, 0},
      {&MainWindow::shadingCurveSlider, 3, 1, false, 0},
      {&MainWindow::shadingCurveSlider, 3, 2, false, 0},
      {&MainWindow::lineAggressionSlider, 0, 0, true, 0},
      {&MainWindow::lineAggressionSlider, 2, 0, true, 0},
      {&MainWindow::lineAggressionSlider, 3, 1, false, 0},
      {&MainWindow::lineAggressionSlider, 1, 2, false, 0},
      {&MainWindow::toleranceSlider, 3, 1, true, 1},
      {&MainWindow::toleranceSlider, 0, 2, true, 1},
      {&MainWindow::jitterSlider, 0, 1, true, 1},
      {&MainWindow::jitterSlider, 1, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fill " << c.fillMethod << " phase " << c.simPhase);
    // The method is chosen before the undo stack is cleared and the phase is set. Any history or
    // regeneration from that choice is therefore gone before the release is measured.
    window->fillMethodCombo->setCurrentIndex(c.fillMethod);
    window->undoStack.clear();
    window->simPhase = c.simPhase;
    window->stones = sentinelStones();
    QSlider* slider = window.get()->*c.slider;
    // setSliderDown(true) stands in for a press. Neither the press nor the move that follows may
    // regenerate.
    slider->setSliderDown(true);
    EXPECT_EQ(window->stones, sentinelStones()) << "regenerated at the press";
    // The new position stays within 1..maximum and never equals the current value. Tolerance at 50
    // with maximum 99 goes to (53 % 99) + 1 = 54, and jitter at 0 with maximum 50 goes to 4.
    slider->setSliderPosition((slider->value() + 3) % slider->maximum() + 1);
    EXPECT_EQ(window->stones, sentinelStones()) << "regenerated while moving";
    slider->setSliderDown(false);
    EXPECT_EQ(window->stones != sentinelStones(), c.regenerates);
    EXPECT_EQ(window->undoStack.size(), c.undoEntries);
    // The phase goes back to 0 so the next case's fill method change runs outside a simulation
    // phase.
    window->simPhase = 0;
  }
}

TEST_F(MainTab, MouseDragOfTheToleranceHandle) {
  ASSERT_TRUE(open(drawingPicture()));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QSlider* slider = window->toleranceSlider;
  // The width must exceed 40 pixels so a quarter-width move shifts the handle far enough to change
  // the value.
  ASSERT_GT(slider->width(), 40);
  window->stones = sentinelStones();

  const QPoint start = handleCentre(slider);
  // Pressing on the handle captures an undo entry at once but does not regenerate yet.
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, start);
  EXPECT_EQ(window->undoStack.size(), 1u);
  EXPECT_EQ(window->stones, sentinelStones());
  // Dragging a quarter of the width to the right raises the value above its start of 50. The
  // release then regenerates without adding a second entry.
  QTest::mouseMove(slider, start + QPoint(slider->width() / 4, 0));
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, start + QPoint(slider->width() / 4, 0));
  EXPECT_GT(slider->value(), 50);
  EXPECT_EQ(window->toleranceLabel->text(), QString("Detection Tolerance: %1%").arg(slider->value()));
  EXPECT_NE(window->stones, sentinelStones());
  EXPECT_EQ(window->undoStack.size(), 1u);

  // A press and release without moving still captures and regenerates.
  window->stones = sentinelStones();
  // The handle has moved, so its centre is computed again before the next press.
  const QPoint here = handleCentre(slider);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, here);
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, here);
  EXPECT_EQ(window->undoStack.size(), 2u);
  EXPECT_NE(window->stones, sentinelStones());
}

TEST_F(MainTab, ArrowKeysOnTheToleranceOnlyRewriteTheLabel) {
  ASSERT_TRUE(open(drawingPicture()));
  window->stones = sentinelStones();
  // One arrow step moves the value from 50 to 51. The label follows, but there is neither a
  // regeneration nor an undo entry.
  QTest::keyClick(window->toleranceSlider, Qt::Key_Right);
  EXPECT_EQ(window->toleranceLabel->text(), "Detection Tolerance: 51%");
  EXPECT_EQ(window->stones, sentinelStones());
  EXPECT_TRUE(window->undoStack.empty());
}

TEST_F(MainTab, ShowBackgroundReachesTheCanvas) {
  window->showBgCheck->setChecked(false);
  EXPECT_FALSE(window->renderWidget->showBackground);
  window->showBgCheck->setChecked(true);
  EXPECT_TRUE(window->renderWidget->showBackground);
}

TEST_F(MainTab, CommandButtonsForward) {
  // Both buttons are found by their visible text. The ASSERT stops the test if either is missing.
  QPushButton* openButton = buttonNamed(*window, "📂 Open Image");
  QPushButton* invertButton = buttonNamed(*window, "Invert Colors");
  ASSERT_TRUE(openButton && invertButton);

  const QString path = dir.filePath("p.png");
  ASSERT_TRUE(drawingPicture().save(path));
  // The queued answer is the path the fake open dialog returns when the button asks for a file.
  fake.openAnswers.push_back(path);
  openButton->click();
  ASSERT_FALSE(window->densityMap.empty());
  // clone() is needed because copying a cv::Mat shares its pixels. Without it, the comparison
  // would see the inverted data on both sides.
  const cv::Mat before = window->densityMap.clone();
  invertButton->click();
  // Inverting records one undo entry and changes the density map.
  EXPECT_EQ(window->undoStack.size(), 1u);
  EXPECT_FALSE(sameMat(window->densityMap, before));
}
