/*
 * Checks the Editing Tools page of the main window: the Freeze, Active and Delete tool buttons,
 * Clear Masks, the brush slider, and the colour and texture buttons. Each test drives the real
 * widgets by their label text and reads the canvas widget and the window's design to see the
 * effect. Dialogs are answered by a FakeDialogs object, which records each dialog's title or
 * caption and initial colour and replays queued answers. Two parameterised suites replay click
 * sequences and colour entry points from tables.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"
#include "workflow_fixture.h"

namespace {

// The labels must match the button texts exactly, emoji included; if a label changes, the lookup
// finds no button and the fixture's pointers are null.
const char* const kFreeze = "❄🏏 Freeze";
const char* const kActive = "⚡ Active";
const char* const kDelete = "❌ Delete";
const char* const kClearMasks = "🗑🏏 Clear Masks";

class ToolsTab : public ::testing::Test {
 protected:
  MainWindow w;
  // These initialisers run after w in declaration order, so the buttons are looked up in a window
  // that already exists.
  QPushButton* freeze = buttonNamed(w, kFreeze);
  QPushButton* active = buttonNamed(w, kActive);
  QPushButton* del = buttonNamed(w, kDelete);

  // Which tools are lit, in tool order, as "FAD" letters or "-".
  std::string lit() const {
    std::string s;
    s += freeze->isChecked() ? 'F' : '-';
    s += active->isChecked() ? 'A' : '-';
    s += del->isChecked() ? 'D' : '-';
    return s;
  }
};

// The slider's range is 5 to 100, and its start value of 20 is already mirrored into the canvas
// brush before any user change.
TEST_F(ToolsTab, StartsWithEveryToolOffAndBrushTwenty) {
  EXPECT_EQ(lit(), "---");
  EXPECT_TRUE(freeze->isCheckable() && active->isCheckable() && del->isCheckable());
  EXPECT_FALSE(buttonNamed(w, kClearMasks)->isCheckable());
  EXPECT_FALSE(w.renderWidget->maskMode);
  EXPECT_EQ(w.renderWidget->maskValue, 1);
  ASSERT_NE(w.brushSizeSlider, nullptr);
  EXPECT_EQ(w.brushSizeSlider->orientation(), Qt::Horizontal);
  EXPECT_EQ(w.brushSizeSlider->minimum(), 5);
  EXPECT_EQ(w.brushSizeSlider->maximum(), 100);
  EXPECT_EQ(w.brushSizeSlider->value(), 20);
  EXPECT_EQ(w.renderWidget->brushSize, 20);
}

// The group ids 1, 2 and 3 are the mask values the canvas takes in ToolClicks. The group is not
// exclusive, so a lit tool can be clicked off again.
TEST_F(ToolsTab, ToolButtonsShareANonExclusiveGroupKeyedByMaskValue) {
  QButtonGroup* group = nullptr;
  for (QButtonGroup* g : w.findChildren<QButtonGroup*>()) {
    if (g->buttons().contains(freeze)) group = g;
  }
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->parent(), &w);
  EXPECT_FALSE(group->exclusive());
  EXPECT_EQ(group->id(freeze), 1);
  EXPECT_EQ(group->id(active), 2);
  EXPECT_EQ(group->id(del), 3);
}

TEST_F(ToolsTab, GroupsOfThePage) {
  QStringList titles;
  for (QGroupBox* g : w.findChildren<QGroupBox*>()) titles << g->title();
  EXPECT_TRUE(titles.contains("Visualization"));
  EXPECT_TRUE(titles.contains("Editing Tools"));
}

// One row holds the click sequence, the expected lit string, and the canvas mask mode and mask
// value after the last click.
struct ClickCase {
  std::vector<char> clicks;  // 'F', 'A', 'D'
  const char* lit;
  bool maskMode;
  int maskValue;
};

class ToolClicks : public ToolsTab, public ::testing::WithParamInterface<ClickCase> {};

// Traced from the table: "A", "A" lights nothing and turns mask mode off, but the mask value stays
// 2. So switching a tool off keeps the last tool's value, as "F", "D", "D" ending on 3 also shows.
TEST_P(ToolClicks, AtMostOneToolIsLit) {
  for (char c : GetParam().clicks) {
    (c == 'F' ? freeze : c == 'A' ? active : del)->click();
  }
  EXPECT_EQ(lit(), GetParam().lit);
  EXPECT_EQ(w.renderWidget->maskMode, GetParam().maskMode);
  EXPECT_EQ(w.renderWidget->maskValue, GetParam().maskValue);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolClicks,
    ::testing::Values(ClickCase{{'F'}, "F--", true, 1}, ClickCase{{'A'}, "-A-", true, 2},
                      ClickCase{{'D'}, "--D", true, 3}, ClickCase{{'F', 'A'}, "-A-", true, 2},
                      ClickCase{{'A', 'A'}, "---", false, 2}, ClickCase{{'D', 'F'}, "F--", true, 1},
                      ClickCase{{'A', 'D', 'F'}, "F--", true, 1}, ClickCase{{'F', 'D', 'D'}, "---", false, 3},
                      ClickCase{{'F', 'F', 'A'}, "-A-", true, 2}));

// The Delete rectangle covers x 40 to 59 and y 40 to 89, so stones (50,50) and (52,80) lie on it
// and (10,10) and (90,90) do not. A fresh window per case keeps one case's removal out of the
// next.
TEST_F(ToolsTab, OnlyTheDeleteToolRemovesStonesOnDeletePixels) {
  struct Case {
    char tool;
    bool removes;
  };
  for (const Case c : {Case{'D', true}, Case{'F', false}, Case{'A', false}}) {
    SCOPED_TRACE(c.tool);
    MainWindow fresh;
    const std::vector<float> design = stoneList({stone(10, 10), stone(50, 50), stone(52, 80), stone(90, 90)});
    loadDesign(fresh, 100, 100, design);
    fresh.maskImage(cv::Rect(40, 40, 20, 50)).setTo(static_cast<int>(MaskValue::Delete));
    buttonNamed(fresh, c.tool == 'D' ? kDelete : c.tool == 'F' ? kFreeze : kActive)->click();
    EXPECT_TRUE(fresh.renderWidget->maskMode);
    if (!c.removes) {
      EXPECT_EQ(fresh.stones, design);
      EXPECT_TRUE(fresh.undoStack.empty());
      continue;
    }
    EXPECT_EQ(fresh.stones, stoneList({stone(10, 10), stone(90, 90)}));
    EXPECT_EQ(fresh.renderWidget->stones, fresh.stones);
    EXPECT_EQ(fresh.undoStack.size(), 1u);
    EXPECT_EQ(fresh.costStoneCountLabel->text(), "Stones: 2");  // the cost follows the removal
    // Removing the stones is one undo entry, and the Delete tool stays selected afterwards.
    EXPECT_EQ(fresh.renderWidget->maskValue, 3);
  }
}

// With nothing under Delete pixels, clicking the tool changes no stones and pushes no undo entry.
TEST_F(ToolsTab, DeleteToolWithoutStonesOnDeletePixelsOnlySelectsTheTool) {
  const std::vector<float> design = stoneList({stone(10, 10), stone(50, 50), stone(52, 80), stone(90, 90)});
  loadDesign(w, 100, 100, design);
  del->click();
  EXPECT_EQ(w.stones, design);
  EXPECT_TRUE(w.undoStack.empty());
  EXPECT_EQ(lit(), "--D");
}

// Clear Masks zeroes every mask pixel but leaves the chosen tool and the canvas mask mode as they
// were.
TEST_F(ToolsTab, ClearMasksKeepsTheToolOn) {
  loadDesign(w, 60, 40, stoneList({stone(10, 10)}));
  w.maskImage(cv::Rect(0, 0, 30, 20)).setTo(static_cast<int>(MaskValue::Freeze));
  active->click();
  buttonNamed(w, kClearMasks)->click();
  EXPECT_EQ(cv::countNonZero(w.maskImage), 0);
  EXPECT_EQ(lit(), "-A-");
  EXPECT_TRUE(w.renderWidget->maskMode);
  EXPECT_EQ(w.renderWidget->maskValue, 2);
}

enum class ColorEntry { Button, SmallSlot, LargeSlot };

struct ColorCase {
  ColorEntry entry;
  const char* title;
  bool large;
};

class ToolColors : public ToolsTab, public ::testing::WithParamInterface<ColorCase> {
 protected:
  // The three entries lead to dialogs with different titles; the button edits the small colour.
  void choose() {
    switch (GetParam().entry) {
      case ColorEntry::Button:
        buttonNamed(w, "🎨 Color")->click();
        break;
      case ColorEntry::SmallSlot:
        invokeSlot(w, "onChooseSmallColor");
        break;
      case ColorEntry::LargeSlot:
        invokeSlot(w, "onChooseLargeColor");
        break;
    }
  }
};

// The first call has no queued answer and acts as a cancel, so both colours stay. The second call
// applies the queued pick to only one colour.
TEST_P(ToolColors, CancelKeepsAndPickSetsTheColour) {
  FakeDialogs fake;
  const QColor small(1, 2, 3), large(4, 5, 6);
  w.renderWidget->setSmallColor(small);
  w.renderWidget->setLargeColor(large);
  const QColor own = GetParam().large ? large : small;

  choose();
  ASSERT_EQ(fake.colorTitles, QStringList{GetParam().title});
  EXPECT_EQ(w.renderWidget->smallColor, small);
  EXPECT_EQ(w.renderWidget->largeColor, large);

  fake.colorAnswers.push_back(QColor(200, 10, 20));
  choose();
  EXPECT_EQ(GetParam().large ? w.renderWidget->largeColor : w.renderWidget->smallColor, QColor(200, 10, 20));
  EXPECT_EQ(GetParam().large ? w.renderWidget->smallColor : w.renderWidget->largeColor,
            GetParam().large ? small : large);

  choose();
  // Each dialog opens on the colour it edits, as it stands at that moment.
  EXPECT_EQ(fake.colorInitials, (std::vector<QColor>{own, own, QColor(200, 10, 20)}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolColors,
    ::testing::Values(ColorCase{ColorEntry::Button, "Select Small Stone Color", false},
                      ColorCase{ColorEntry::SmallSlot, "Select Small Filler Stone Color", false},
                      ColorCase{ColorEntry::LargeSlot, "Select Large Feature Stone Color", true}));

// The first click runs before any texture is loaded, so clearing an empty canvas must not fail.
TEST_F(ToolsTab, ClearTextureDropsALoadedTextureAndIsHarmlessWithout) {
  buttonNamed(w, "❌ Clear")->click();
  EXPECT_FALSE(w.renderWidget->hasTexture);

  QImage texture(8, 8, QImage::Format_ARGB32);
  texture.fill(Qt::red);
  w.renderWidget->setTexture(texture);
  ASSERT_TRUE(w.renderWidget->hasTexture);
  buttonNamed(w, "❌ Clear")->click();
  EXPECT_FALSE(w.renderWidget->hasTexture);
}

// The dialog opens once; with no answer queued, no texture is loaded.
TEST_F(ToolsTab, TextureButtonAsksForAPicture) {
  FakeDialogs fake;
  buttonNamed(w, "💎 Texture")->click();
  EXPECT_EQ(fake.openCaptions.size(), 1);
  EXPECT_FALSE(w.renderWidget->hasTexture);
}

TEST_F(ToolsTab, BrushSliderDrivesTheCanvasBrush) {
  for (int size : {5, 100, 37}) {
    w.brushSizeSlider->setValue(size);
    EXPECT_EQ(w.renderWidget->brushSize, size);
  }
  // A value beyond the slider's maximum is clamped by the slider, and the canvas receives the
  // clamped 100.
  w.brushSizeSlider->setValue(400);
  EXPECT_EQ(w.renderWidget->brushSize, 100);
}

}  // namespace
