#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

#include "core/mask_value.h"
#include "canvas/render_widget.h"
#include "tests/app/test_workflow_support.h"
#include "tests/app/workflow_fixture.h"

namespace {

// What an exported SVG template holds in millimetres.
struct SvgTemplate {
  double mmPerUnit = 0.0;  // width attribute over view box width: millimetres per picture pixel
  std::vector<double> diametersMm;
};

SvgTemplate readSvg(const QString& path) {
  SvgTemplate svg;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return svg;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes a = xml.attributes();
    if (xml.name() == u"svg") {
      const double widthMm = a.value("width").toString().chopped(2).toDouble();  // "125.00mm"
      svg.mmPerUnit = widthMm / a.value("viewBox").toString().split(' ').value(2).toDouble();
    } else if (xml.name() == u"circle") {
      svg.diametersMm.push_back(2.0 * a.value("r").toDouble() * svg.mmPerUnit);
    }
  }
  return svg;
}

// A picture 500 pixels wide, typed in as 250 mm with 2 mm stones before it is opened.
class LayoutEntriesTest : public WindowTest {
 protected:
  static constexpr int kCols = 500;

  void SetUp() override {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    type(window->realWidthEdit, "250");
    type(window->stoneSizeEdit, "2");
    ASSERT_TRUE(open(drawingPicture(kCols, 150)));
    // Picture pixel (x, y) sits at canvas point (x + 20, y + 20).
    window->renderWidget->zoom = 1.0f;
    window->renderWidget->panX = 0.0f;
    window->renderWidget->panY = 0.0f;
  }

  // Replaces the field's text as the user would and confirms it with Enter.
  static void type(QLineEdit* edit, const QString& text) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  void clickButton(const char* text) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
      if (b->text() == QString::fromUtf8(text)) return QTest::mouseClick(b, Qt::LeftButton);
    }
    ADD_FAILURE() << "no button " << text;
  }

  SvgTemplate exportSvg() {
    const QString path = dir.filePath(QString("design%1.svg").arg(++exports));
    fake.saveAnswers.push_back(path);
    invoke("onExportSVG");
    return readSvg(path);
  }

  // Every stone of the window and of its SVG export has the size and gap of the fields, at their width.
  void expectScale(double widthMm, double sizeMm, double gap) {
    const float ppm = static_cast<float>(kCols / widthMm);
    EXPECT_FLOAT_EQ(window->pixelsPerMm, ppm);
    ASSERT_FALSE(window->stones.empty());
    for (size_t i = 0; i < window->stones.size(); i += 4) {
      ASSERT_FLOAT_EQ(window->stones[i + 3], static_cast<float>(sizeMm) * ppm * 0.5f) << i / 4;
      ASSERT_FLOAT_EQ(window->stones[i + 2], window->stones[i + 3] * static_cast<float>(gap)) << i / 4;
    }
    EXPECT_EQ(window->renderWidget->stones, window->stones);
    // The discs' extent in millimetres, from the stones themselves.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (size_t i = 0; i < window->stones.size(); i += 4) {
      const float* s = &window->stones[i];
      left = std::min(left, s[0] - s[3]), right = std::max(right, s[0] + s[3]);
      top = std::min(top, s[1] - s[3]), bottom = std::max(bottom, s[1] + s[3]);
    }
    EXPECT_EQ(window->sizeLabel->text(),
              QString::asprintf("Size: %.1f x %.1f mm", (right - left) / ppm, (bottom - top) / ppm));

    const SvgTemplate svg = exportSvg();
    EXPECT_EQ(window->stoneCountLabel->text(), QString("Stones: %1").arg(svg.diametersMm.size()));
    EXPECT_NEAR(svg.mmPerUnit * kCols, widthMm, widthMm * 1e-3);
    ASSERT_EQ(svg.diametersMm.size(), window->stones.size() / 4);
    for (const double d : svg.diametersMm) ASSERT_NEAR(d, sizeMm, 0.01);
  }

  int exports = 0;
};

TEST_F(LayoutEntriesTest, ConfirmedWidthSizeAndGapRebuildTheLayoutAfterAnUndoEntry) {
  expectScale(250, 2, 1.4);
  struct Case {
    QLineEdit* edit;
    const char* typed;
    double widthMm, sizeMm, gap;
  };
  const Case cases[] = {{window->realWidthEdit, "125", 125, 2, 1.4},
                        {window->stoneSizeEdit, "3,5", 125, 3.5, 1.4},
                        {window->gapEdit, "2", 125, 3.5, 2},
                        {window->realWidthEdit, "62,5", 62.5, 3.5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::vector<float> before = window->stones;
    const size_t entries = window->undoStack.size();
    type(c.edit, c.typed);
    EXPECT_EQ(c.edit->text(), c.typed);
    ASSERT_EQ(window->undoStack.size(), entries + 1);
    EXPECT_EQ(window->undoStack.back().stones, before);
    expectScale(c.widthMm, c.sizeMm, c.gap);

    // Undo brings the earlier stones back while the field keeps its value, as after a slider drag.
    const std::vector<float> rebuilt = window->stones;
    invoke("performUndo");
    EXPECT_EQ(window->stones, before);
    invoke("performRedo");
    EXPECT_EQ(window->stones, rebuilt);
  }
}

TEST_F(LayoutEntriesTest, UnchangedValuesAndSizesOrGapsThatAreNoPositiveNumberChangeNothing) {
  struct Case {
    QLineEdit* edit;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {{window->stoneSizeEdit, "abc", "2"},     {window->stoneSizeEdit, "0", "2"},
                        {window->stoneSizeEdit, "-2.2", "2"},    {window->stoneSizeEdit, "", "2"},
                        {window->stoneSizeEdit, "2,00", "2,00"}, {window->realWidthEdit, "250.0", "250.0"},
                        {window->gapEdit, "1,4", "1,4"},         {window->gapEdit, "0", "1.4"},
                        {window->gapEdit, "-1", "1.4"},          {window->gapEdit, "x", "1.4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    window->stones = sentinelStones();
    type(c.edit, c.typed);
    EXPECT_EQ(c.edit->text(), c.shown);
    EXPECT_EQ(window->stones, sentinelStones());
    EXPECT_TRUE(window->undoStack.empty());
  }
  window->stones = window->renderWidget->stones;
  expectScale(250, 2, 1.4);
}

// Stones clicked in after a size change match the layout's, also just left of the picture, where they
// are shown, counted and exported like any other.
TEST_F(LayoutEntriesTest, StonesAddedAfterASizeChangeHaveTheNewSize) {
  type(window->stoneSizeEdit, "3");
  const size_t generated = window->stones.size() / 4;
  QTest::keyClick(window->renderWidget, Qt::Key_F);  // large stones
  QTest::mouseClick(window->renderWidget, Qt::LeftButton, Qt::NoModifier, QPoint(20 - 4, 20 + 20));
  QTest::keyClick(window->renderWidget, Qt::Key_N);  // small stones
  QTest::mouseClick(window->renderWidget, Qt::LeftButton, Qt::NoModifier, QPoint(20 - 4, 20 + 90));
  ASSERT_EQ(window->stones.size() / 4, generated + 2);
  EXPECT_FLOAT_EQ(window->stones[4 * generated], -4.0f);
  EXPECT_EQ(window->stoneCountLabel->text(), QString("Stones: %1").arg(generated + 2));

  const SvgTemplate svg = exportSvg();
  ASSERT_EQ(svg.diametersMm.size(), generated + 2);
  for (size_t i = 0; i < generated; ++i) ASSERT_NEAR(svg.diametersMm[i], 3.0, 0.01) << i;
  EXPECT_NEAR(svg.diametersMm[generated], 3.0 * 1.45, 0.01);
  EXPECT_NEAR(svg.diametersMm[generated + 1], 3.0, 0.01);
}

// Generation keeps a frozen area's stones where they are; they take the new size all the same.
TEST_F(LayoutEntriesTest, FrozenStonesTakeTheNewSizeInPlace) {
  window->maskImage(cv::Rect(0, 0, kCols / 2, 150)).setTo(static_cast<int>(MaskValue::Freeze));
  window->renderWidget->setMask(window->maskImage);
  const auto frozenPositions = [this]() {
    std::vector<std::pair<float, float>> kept;
    for (size_t i = 0; i < window->stones.size(); i += 4) {
      if (window->stones[i] < kCols / 2) kept.emplace_back(window->stones[i], window->stones[i + 1]);
    }
    return kept;
  };
  const auto before = frozenPositions();
  ASSERT_FALSE(before.empty());
  type(window->stoneSizeEdit, "3");
  expectScale(250, 3, 1.4);
  type(window->realWidthEdit, "125");
  expectScale(125, 3, 1.4);
  const auto after = frozenPositions();
  for (const auto& p : before) EXPECT_NE(std::find(after.begin(), after.end(), p), after.end());
}

TEST_F(LayoutEntriesTest, PresetLoadAndResetTakeTheirScale) {
  QStandardPaths::setTestModeEnabled(true);
  const QString preset = dir.filePath("p.qnp");
  QFile file(preset);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"realWidth": 125, "stoneSize": 3, "gap": 1.6})");
  file.close();

  struct Case {
    const char* button;
    double widthMm, sizeMm, gap;
    size_t undoEntries;
  };
  const Case cases[] = {{"📂 Load Preset", 125, 3, 1.6, 1},
                        {"📂 Load Preset", 125, 3, 1.6, 1},  // nothing of the three changes
                        {"⟳ Reset Defaults", 500, 2.2, 1.4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    if (QString::fromUtf8(c.button).contains("Load")) fake.openAnswers.push_back(preset);
    clickButton(c.button);
    EXPECT_EQ(window->undoStack.size(), c.undoEntries);
    expectScale(c.widthMm, c.sizeMm, c.gap);
  }
  QStandardPaths::setTestModeEnabled(false);
}

}  // namespace
