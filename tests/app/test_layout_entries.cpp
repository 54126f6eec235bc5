#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "app/layout_params.h"
#include "canvas/render_widget.h"
#include "core/mask_value.h"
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

  // The fields read as these values, and every stone of the window and of its SVG export has the size of
  // the fields (x 1.45 for a large one placed by hand), at their width; with `gapOnEveryStone` each also
  // has their gap, as a generated layout without frozen stones does.
  void expectScale(double widthMm, double sizeMm, double gap, bool gapOnEveryStone = true) {
    EXPECT_FLOAT_EQ(readNumberEntry(window->realWidthEdit->text()), static_cast<float>(widthMm));
    EXPECT_FLOAT_EQ(readNumberEntry(window->stoneSizeEdit->text()), static_cast<float>(sizeMm));
    EXPECT_FLOAT_EQ(readNumberEntry(window->gapEdit->text()), static_cast<float>(gap));
    const float ppm = static_cast<float>(kCols / widthMm);
    EXPECT_FLOAT_EQ(window->pixelsPerMm, ppm);
    ASSERT_FALSE(window->stones.empty());
    const float small = static_cast<float>(sizeMm) * ppm * 0.5f;
    for (size_t i = 0; i < window->stones.size(); i += 4) {
      const float r = window->stones[i + 3];
      ASSERT_TRUE(std::abs(r - small) < small * 1e-4f || std::abs(r - small * 1.45f) < small * 1e-4f)
          << "stone " << i / 4 << " radius " << r << ", small ones " << small;
      if (gapOnEveryStone) {
        ASSERT_FLOAT_EQ(window->stones[i + 2], r * static_cast<float>(gap)) << i / 4;
      }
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
    const std::string cost = costTexts();
    invoke("recalculateCost");
    EXPECT_EQ(cost, costTexts());

    const SvgTemplate svg = exportSvg();
    EXPECT_EQ(window->stoneCountLabel->text(), QString("Stones: %1").arg(svg.diametersMm.size()));
    EXPECT_NEAR(svg.mmPerUnit * kCols, widthMm, widthMm * 1e-3);
    ASSERT_EQ(svg.diametersMm.size(), window->stones.size() / 4);
    // The file's radii have two decimals in picture pixels.
    const double tolerance = 0.01 + 0.01 / ppm;
    for (const double d : svg.diametersMm) {
      ASSERT_TRUE(std::abs(d - sizeMm) < tolerance || std::abs(d - sizeMm * 1.45) < tolerance) << d << " mm";
    }
  }

  std::string costTexts() const {
    return QStringList{window->costStoneCountLabel->text(), window->paperCostLabel->text(),
                       window->totalCostLabel->text()}
        .join(" | ")
        .toStdString();
  }

  // Ctrl+Z or Ctrl+Y on the canvas, as the user presses them after an entry.
  void pressUndoKey(Qt::Key key) { QTest::keyClick(window->renderWidget, key, Qt::ControlModifier); }

  void chooseMenuEntry(const char* text) {
    for (QAction* a : window->menuBar()->findChildren<QAction*>()) {
      if (a->text() == QString::fromUtf8(text)) return a->trigger();
    }
    ADD_FAILURE() << "no menu entry " << text;
  }

  // A preset file with these contents, in the test's folder.
  QString presetFile(const char* name, const char* json) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) ADD_FAILURE() << "cannot write " << name;
    file.write(json);
    return path;
  }

  void loadPreset(const QString& path) {
    fake.openAnswers.push_back(path);
    clickButton("📂 Load Preset");
  }

  int exports = 0;
};

TEST_F(LayoutEntriesTest, ConfirmedWidthSizeAndGapRebuildTheLayoutAfterAnUndoEntry) {
  expectScale(250, 2, 1.4);
  struct Case {
    QLineEdit* edit;
    const char* typed;
    float widthMm, sizeMm, gap;
  };
  const Case cases[] = {{window->realWidthEdit, "125", 125, 2, 1.4f},
                        {window->stoneSizeEdit, "3,5", 125, 3.5, 1.4f},
                        {window->gapEdit, "2", 125, 3.5, 2},
                        {window->realWidthEdit, "62,5", 62.5, 3.5, 2}};
  // The same gap in other words: no change, and undos and redos of the others leave its text alone.
  type(window->gapEdit, "1,40");
  ASSERT_TRUE(window->undoStack.empty());
  LayoutEntries previous{250, 2, 1.4f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::vector<float> before = window->stones;
    std::map<QLineEdit*, QString> textsBefore;
    for (QLineEdit* edit : {window->realWidthEdit, window->stoneSizeEdit, window->gapEdit}) {
      textsBefore[edit] = edit->text();
    }
    const size_t entries = window->undoStack.size();
    type(c.edit, c.typed);
    EXPECT_EQ(c.edit->text(), c.typed);
    ASSERT_EQ(window->undoStack.size(), entries + 1);
    EXPECT_EQ(window->undoStack.back().stones, before);
    EXPECT_EQ(window->undoStack.back().layout, previous);
    expectScale(c.widthMm, c.sizeMm, c.gap);

    // Undo brings the earlier stones back with the entries and the scale they were made at; redo the
    // new ones with theirs.
    const std::vector<float> rebuilt = window->stones;
    invoke("performUndo");
    EXPECT_EQ(window->stones, before);
    expectScale(previous.widthMm, previous.sizeMm, previous.gap);
    for (QLineEdit* other : {window->realWidthEdit, window->stoneSizeEdit, window->gapEdit}) {
      if (other != c.edit) {
        EXPECT_EQ(other->text(), textsBefore[other]) << "the text as typed stays";
      }
    }
    invoke("performRedo");
    EXPECT_EQ(window->stones, rebuilt);
    expectScale(c.widthMm, c.sizeMm, c.gap);
    previous = {c.widthMm, c.sizeMm, c.gap};
  }
}

// Whatever the order of layout changes, undos and redos, the entries show the scale of the stones,
// frozen ones and a large one among them.
TEST_F(LayoutEntriesTest, UndoAndRedoOfALayoutChangeBringBackItsEntriesAndScale) {
  QStandardPaths::setTestModeEnabled(true);
  const QString preset = presetFile("p.qnp", R"({"realWidth": 100, "stoneSize": 2.5, "gap": 1.6})");
  window->maskImage(cv::Rect(0, 0, kCols / 3, 150)).setTo(static_cast<int>(MaskValue::Freeze));
  window->renderWidget->setMask(window->maskImage);
  QTest::keyClick(window->renderWidget, Qt::Key_F);  // large stones
  const size_t generated = window->stones.size();
  QTest::mouseClick(window->renderWidget, Qt::LeftButton, Qt::NoModifier, QPoint(20 + 40, 20 + 75));
  ASSERT_EQ(window->stones.size(), generated + 4);
  window->undoStack.clear();

  struct Step {
    const char* what;
    std::function<void()> act;
    double widthMm, sizeMm, gap;
  };
  const Step steps[] = {
      {"Size 3", [&] { type(window->stoneSizeEdit, "3"); }, 250, 3, 1.4},
      {"Ctrl+Z", [&] { pressUndoKey(Qt::Key_Z); }, 250, 2, 1.4},
      {"Size 2 again", [&] { type(window->stoneSizeEdit, "2"); }, 250, 2, 1.4},
      {"Redo entry", [&] { chooseMenuEntry("&Redo\tCtrl+Y"); }, 250, 3, 1.4},
      {"Width 125", [&] { type(window->realWidthEdit, "125"); }, 125, 3, 1.4},
      {"Gap 2", [&] { type(window->gapEdit, "2"); }, 125, 3, 2},
      {"Undo entry", [&] { chooseMenuEntry("&Undo\tCtrl+Z"); }, 125, 3, 1.4},
      {"Ctrl+Z again", [&] { pressUndoKey(Qt::Key_Z); }, 250, 3, 1.4},
      {"Ctrl+Y", [&] { pressUndoKey(Qt::Key_Y); }, 125, 3, 1.4},
      {"Reset Defaults", [&] { clickButton("⟳ Reset Defaults"); }, 500, 2.2, 1.4},
      {"Ctrl+Z after the reset", [&] { pressUndoKey(Qt::Key_Z); }, 125, 3, 1.4},
      {"Load Preset", [&] { loadPreset(preset); }, 100, 2.5, 1.6},
      {"Ctrl+Z after the preset", [&] { pressUndoKey(Qt::Key_Z); }, 125, 3, 1.4},
      {"Ctrl+Y to the preset", [&] { pressUndoKey(Qt::Key_Y); }, 100, 2.5, 1.6},
      {"Width abc", [&] { type(window->realWidthEdit, "abc"); }, 100, 2.5, 1.6},
      {"Ctrl+Z from the preset", [&] { pressUndoKey(Qt::Key_Z); }, 125, 3, 1.4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    expectScale(step.widthMm, step.sizeMm, step.gap, false);
    if (HasFatalFailure()) break;
  }
  QStandardPaths::setTestModeEnabled(false);
}

TEST_F(LayoutEntriesTest, UnchangedValuesAndEntriesThatAreNoPositiveNumberChangeNothing) {
  struct Case {
    QLineEdit* edit;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {{window->stoneSizeEdit, "abc", "2"},     {window->stoneSizeEdit, "0", "2"},
                        {window->stoneSizeEdit, "-2.2", "2"},    {window->stoneSizeEdit, "", "2"},
                        {window->stoneSizeEdit, "2,00", "2,00"}, {window->realWidthEdit, "250.0", "250.0"},
                        {window->gapEdit, "1,4", "1,4"},         {window->gapEdit, "0", "1.4"},
                        {window->gapEdit, "-1", "1.4"},          {window->gapEdit, "x", "1.4"},
                        {window->realWidthEdit, "0", "250"},     {window->realWidthEdit, "abc", "250"},
                        {window->realWidthEdit, "-5", "250"},    {window->realWidthEdit, "1e-40", "250"}};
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
  const QString preset = presetFile("p.qnp", R"({"realWidth": 125, "stoneSize": 3, "gap": 1.6})");
  // Values that are no positive number keep the ones before, as typed ones do.
  const QString unusable = presetFile("bad.qnp", R"({"realWidth": -5, "stoneSize": 0, "gap": "x"})");

  struct Case {
    const char* what;
    QString file;  // empty: Reset Defaults
    double widthMm, sizeMm, gap;
    size_t undoEntries;
  };
  const Case cases[] = {{"preset", preset, 125, 3, 1.6, 1},
                        {"same preset", preset, 125, 3, 1.6, 1},  // nothing of the three changes
                        {"unusable preset", unusable, 125, 3, 1.6, 1},
                        {"reset", QString(), 500, 2.2, 1.4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file.isEmpty()) {
      clickButton("⟳ Reset Defaults");
    } else {
      loadPreset(c.file);
    }
    EXPECT_EQ(window->undoStack.size(), c.undoEntries);
    expectScale(c.widthMm, c.sizeMm, c.gap);
  }
  EXPECT_EQ(window->realWidthEdit->text(), "500.0");
  QStandardPaths::setTestModeEnabled(false);
}

}  // namespace
