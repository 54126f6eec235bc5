/*
 * Tests for saving, loading and resetting the window's presets, all driven through one MainWindow
 * per test. snapshot and untouched turn widget and member state into string maps, so a whole set
 * of settings can be compared in one EXPECT_EQ. changeEverything moves settings off their start
 * values, which makes round trips and resets observable. The Presets fixture supplies a fresh
 * window and temporary folder; writeFile plants raw preset text and saved() parses what the window
 * writes. Table-driven suites cover number formatting, type and range fallbacks and malformed
 * files, and the dialog tests run through FakeDialogs with QStandardPaths test mode switched on
 * and then off again.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <string>

#include "app_test_support.h"
#include "canvas/render_widget.h"
#include "tests/export/file_size_limit.h"
#include "workflow_fixture.h"

namespace {

// Every setting a preset or the reset may touch, plus some they must leave alone, as text.
std::map<std::string, QString> snapshot(MainWindow& w) {
  // Line edits are captured as their raw text, so formatting differences such as "500.0" against
  // "500" count as changes.
  std::map<std::string, QString> s;
  s["stoneSize"] = w.stoneSizeEdit->text();
  s["gap"] = w.gapEdit->text();
  s["realWidth"] = w.realWidthEdit->text();
  s["tolerance"] = QString::number(w.toleranceSlider->value());
  s["fillMethod"] = QString::number(w.fillMethodCombo->currentIndex());
  s["jitter"] = QString::number(w.jitterSlider->value());
  // A slider and the member that mirrors it go in as one "slider/member" pair, for example
  // "15/15", so the two drifting apart shows up as a difference.
  s["blurKernel"] = QString("%1/%2").arg(w.blurKernelSlider->value()).arg(w.blurKernel);
  s["gapMultiplier"] = QString("%1/%2").arg(w.gapMultiplierSlider->value()).arg(w.gapMultiplier);
  s["collisionIter"] = QString("%1/%2").arg(w.collisionIterSlider->value()).arg(w.collisionIter);
  s["shading"] = QString::number(w.shadingCheck->isChecked());
  s["shadingCurve"] = QString::number(w.shadingCurveSlider->value());
  s["lineAggression"] = QString::number(w.lineAggressionSlider->value());
  s["nudge"] = QString::number(w.nudgeSlider->value());
  s["attract"] = QString::number(w.attractSlider->value());
  s["simTime"] = QString::number(w.simTimeSpin->value());
  s["easeTime"] = QString::number(w.easeTimeSpin->value());
  s["showBg"] = QString::number(w.showBgCheck->isChecked());
  s["brushSize"] = QString::number(w.brushSizeSlider->value());
  s["spacingScale"] = QString::number(w.spacingScaleSlider->value());
  s["collisionRep"] = QString::number(w.collisionRepSlider->value());
  s["damping"] = QString::number(w.dampingSlider->value());
  s["maxStep"] = QString::number(w.maxStepSlider->value());
  s["gradBoost"] = QString::number(w.gradBoostSlider->value());
  s["densityKill"] = QString::number(w.densityKillSlider->value());
  s["fadeRange"] = QString::number(w.fadeRangeSlider->value());
  s["attractBoost"] = QString::number(w.attractBoostSlider->value());
  return s;
}

// Settings that presets neither hold nor reset.
std::map<std::string, QString> untouched(MainWindow& w) {
  std::map<std::string, QString> s;
  // These cost, currency, trim and colour settings must survive both a preset load and a reset
  // unchanged.
  s["packCost"] = QString::number(w.packCostSpin->value());
  s["qtyPerPack"] = QString::number(w.qtyPerPackSpin->value());
  s["pricePerRoll"] = QString::number(w.pricePerRollSpin->value());
  s["yardsPerRoll"] = QString::number(w.yardsPerRollSpin->value());
  s["paperWidth"] = QString::number(w.paperWidthSpin->value());
  s["pressCost"] = QString::number(w.pressCostSpin->value());
  s["currency"] = QString::number(w.currencyCombo->currentIndex());
  s["smartRemove"] = QString::number(w.smartRemoveCheck->isChecked());
  s["trimOnFinish"] = QString::number(w.trimOnFinishCheck->isChecked());
  s["trimDensity"] = QString::number(w.trimDensitySlider->value());
  s["trimErosion"] = QString::number(w.trimErosionSlider->value());
  s["trimPasses"] = QString::number(w.trimPassesSlider->value());
  // Colours are compared by their name() string, so only the RGB value matters.
  s["smallColor"] = w.renderWidget->smallColor.name();
  s["largeColor"] = w.renderWidget->largeColor.name();
  return s;
}

// Moves every setting away from its start value.
void changeEverything(MainWindow& w) {
  // Each value differs from the start value that SavingRightAfterStartWritesTheStartValues lists,
  // for example stoneSize 2.2 to 3.1 and tolerance 50 to 70.
  w.stoneSizeEdit->setText("3.1");
  w.gapEdit->setText("1.9");
  w.realWidthEdit->setText("720");
  w.toleranceSlider->setValue(70);
  w.fillMethodCombo->setCurrentIndex(1);
  w.jitterSlider->setValue(30);
  w.blurKernelSlider->setValue(31);
  w.gapMultiplierSlider->setValue(150);
  w.collisionIterSlider->setValue(6);
  w.shadingCheck->setChecked(false);
  w.shadingCurveSlider->setValue(25);
  w.lineAggressionSlider->setValue(40);
  w.nudgeSlider->setValue(60);
  w.attractSlider->setValue(20);
  w.simTimeSpin->setValue(30);
  w.easeTimeSpin->setValue(7);
  w.showBgCheck->setChecked(false);
  w.brushSizeSlider->setValue(55);
  w.spacingScaleSlider->setValue(200);
  w.collisionRepSlider->setValue(250);
  w.dampingSlider->setValue(40);
  w.maxStepSlider->setValue(150);
  w.gradBoostSlider->setValue(400);
  w.densityKillSlider->setValue(20);
  w.fadeRangeSlider->setValue(60);
  w.attractBoostSlider->setValue(450);
  // Settings outside presets are moved as well, so the reset test can tell a value that was kept
  // from one put back to its start; only the small colour is changed, not the large one.
  w.packCostSpin->setValue(99);
  w.currencyCombo->setCurrentIndex(4);
  w.smartRemoveCheck->setChecked(false);
  w.trimOnFinishCheck->setChecked(false);
  w.trimDensitySlider->setValue(50);
  w.trimErosionSlider->setValue(6);
  w.trimPassesSlider->setValue(4);
  w.renderWidget->setSmallColor(QColor(1, 2, 3));
}

// Each test gets its own window and temporary folder; the folder and every file written into it go
// away with the fixture.
class Presets : public ::testing::Test {
 protected:
  MainWindow w;
  QTemporaryDir dir;

  // The path is returned even when the open fails; the EXPECT only records the failure and the
  // test carries on.
  QString writeFile(const QByteArray& content, const QString& name = "p.qnp") {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }
  // Writes through the window's own writer and parses the result; text that is not a JSON object
  // parses to an empty object, so a broken write shows up as a size of 0.
  QJsonObject saved() {
    const QString path = dir.filePath("saved.qnp");
    w.writePresetFile(path);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
  }
};

// The group is found by its title, and the last match wins; buttons are read in findChildren
// order, so the expected list also fixes their order.
TEST_F(Presets, GroupHoldsThreeButtons) {
  QGroupBox* group = nullptr;
  for (QGroupBox* g : w.findChildren<QGroupBox*>()) {
    if (g->title() == "Presets") group = g;
  }
  ASSERT_NE(group, nullptr);
  QStringList texts;
  for (QPushButton* b : group->findChildren<QPushButton*>()) texts << b->text();
  EXPECT_EQ(texts, (QStringList{QString::fromUtf8("💾 Save Preset"), QString::fromUtf8("📂 Load Preset"),
                                QString::fromUtf8("⟳ Reset Defaults")}));
}

TEST_F(Presets, SavingRightAfterStartWritesTheStartValues) {
  const QJsonObject o = saved();
  // The 26 keys are the 24 numbers below plus the two booleans shading and showBg.
  EXPECT_EQ(o.size(), 26);
  const std::map<std::string, double> numbers = {
      {"stoneSize", 2.2},    {"gap", 1.4},          {"realWidth", 500},    {"tolerance", 50},
      {"fillMethod", 3},     {"jitter", 0},         {"blurKernel", 15},    {"gapMultiplier", 1},
      {"collisionIter", 1},  {"shadingCurve", 10},  {"lineAggression", 0}, {"nudge", 100},
      {"attract", 50},       {"simTime", 10},       {"easeTime", 3},       {"brushSize", 20},
      {"spacingScale", 150}, {"collisionRep", 120}, {"damping", 85},       {"maxStep", 80},
      {"gradBoost", 200},    {"densityKill", 5},    {"fadeRange", 85},     {"attractBoost", 300}};
  for (const auto& [key, value] : numbers) {
    ASSERT_TRUE(o.value(key.c_str()).isDouble()) << key;
    EXPECT_DOUBLE_EQ(o.value(key.c_str()).toDouble(), value) << key;
  }
  EXPECT_EQ(o.value("shading"), QJsonValue(true));
  EXPECT_EQ(o.value("showBg"), QJsonValue(true));
}

TEST_F(Presets, EverySettingRoundTrips) {
  // The file is loaded into a second window, so nothing left over in the first one can make the
  // comparison pass.
  changeEverything(w);
  const auto changed = snapshot(w);
  const QString path = dir.filePath("all.qnp");
  w.writePresetFile(path);

  MainWindow other;
  other.readPresetFile(path);
  auto loaded = snapshot(other);
  // realWidth is checked on its own first and then copied over, so a short-form rewrite of that
  // entry cannot hide behind the whole-map comparison.
  EXPECT_EQ(loaded["realWidth"], "720");
  loaded["realWidth"] = changed.at("realWidth");
  EXPECT_EQ(loaded, changed);
  // Loading must also reach the render widget, not only the slider and checkbox that feed it.
  EXPECT_EQ(other.renderWidget->brushSize, 55);
  EXPECT_FALSE(other.renderWidget->showBackground);
}

// The whole file, byte for byte, as the window writes it right after start and once every setting has
// changed: keys sorted, four spaces of indent, whole numbers without a fraction, a comma in an entry read
// as the decimal point and the multiplier widened from single precision.
TEST_F(Presets, FilesAreWrittenByteForByte) {
  // Each call overwrites the same window's output into a new file and returns it as bytes, so
  // whitespace and number formatting are compared exactly.
  const auto written = [&](const char* name) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(w.writePresetFile(path));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
  };
  // The expected text ends in a newline after the closing brace, and realWidth appears as 500 even
  // though its entry at start may hold other text.
  EXPECT_EQ(written("start.qnp"), R"({
    "attract": 50,
    "attractBoost": 300,
    "blurKernel": 15,
    "brushSize": 20,
    "collisionIter": 1,
    "collisionRep": 120,
    "damping": 85,
    "densityKill": 5,
    "easeTime": 3,
    "fadeRange": 85,
    "fillMethod": 3,
    "gap": 1.4,
    "gapMultiplier": 1,
    "gradBoost": 200,
    "jitter": 0,
    "lineAggression": 0,
    "maxStep": 80,
    "nudge": 100,
    "realWidth": 500,
    "shading": true,
    "shadingCurve": 10,
    "showBg": true,
    "simTime": 10,
    "spacingScale": 150,
    "stoneSize": 2.2,
    "tolerance": 50
}
)");

  changeEverything(w);
  // 110 on the slider is the multiplier 1.1 held in single precision; widened to double it prints
  // as 1.100000023841858.
  w.gapMultiplierSlider->setValue(110);
  // A comma in the entry is taken as the decimal point, so "2,75" is written as 2.75.
  w.stoneSizeEdit->setText("2,75");
  EXPECT_EQ(written("changed.qnp"), R"({
    "attract": 20,
    "attractBoost": 450,
    "blurKernel": 31,
    "brushSize": 55,
    "collisionIter": 6,
    "collisionRep": 250,
    "damping": 40,
    "densityKill": 20,
    "easeTime": 7,
    "fadeRange": 60,
    "fillMethod": 1,
    "gap": 1.9,
    "gapMultiplier": 1.100000023841858,
    "gradBoost": 400,
    "jitter": 30,
    "lineAggression": 40,
    "maxStep": 150,
    "nudge": 60,
    "realWidth": 720,
    "shading": false,
    "shadingCurve": 25,
    "showBg": false,
    "simTime": 30,
    "spacingScale": 200,
    "stoneSize": 2.75,
    "tolerance": 70
}
)");
}

// typed goes into all three number entries; readBack is what realWidth shows after loading.
struct EditCase {
  const char* typed;
  const char* readBack;
  const char* sizeReadBack;  // a size that is no positive number gives way to the previous one
  const char* gapReadBack;   // likewise a gap
};

class PresetEdits : public Presets, public ::testing::WithParamInterface<EditCase> {};

TEST_P(PresetEdits, NumberEntriesComeBackInShortForm) {
  QLineEdit* const edits[] = {w.stoneSizeEdit, w.gapEdit, w.realWidthEdit};
  // The same text goes into every entry, so one row exercises all three conversions at once.
  for (QLineEdit* edit : edits) edit->setText(GetParam().typed);
  const QString path = dir.filePath("edits.qnp");
  w.writePresetFile(path);
  // "9" overwrites the entries, so the texts checked below can only have come from the file.
  for (QLineEdit* edit : edits) edit->setText("9");
  w.readPresetFile(path);
  EXPECT_EQ(w.stoneSizeEdit->text(), GetParam().sizeReadBack);
  EXPECT_EQ(w.gapEdit->text(), GetParam().gapReadBack);
  EXPECT_EQ(w.realWidthEdit->text(), GetParam().readBack);
}

// Expected forms: "500.0" comes back as "500", "1234567.5" as six significant digits
// "1.23457e+06", and "abc" as the start values 500, 2.2 and 1.4 rather than the "9" typed before
// loading.
INSTANTIATE_TEST_SUITE_P(
    Table, PresetEdits,
    ::testing::Values(EditCase{"500.0", "500", "500", "500"}, EditCase{"2.25", "2.25", "2.25", "2.25"},
                      EditCase{"1234567.5", "1.23457e+06", "1.23457e+06", "1.23457e+06"},
                      EditCase{"2,2", "2.2", "2.2", "2.2"}, EditCase{"1,6", "1.6", "1.6", "1.6"},
                      EditCase{"abc", "500", "2.2", "1.4"},
                      EditCase{"0.000012345678", "1.23457e-05", "1.23457e-05", "1.23457e-05"}));

// Checks both directions: the file holds the single-precision value widened to double, and reading
// it puts the slider back at 110.
TEST_F(Presets, GapMultiplierIsWrittenInSinglePrecisionAndReadBackToTheSlider) {
  w.gapMultiplierSlider->setValue(110);
  const QString path = dir.filePath("gap.qnp");
  w.writePresetFile(path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The exact text is searched for, so a value rounded to 1.1 when written would fail here.
  EXPECT_TRUE(f.readAll().contains("\"gapMultiplier\": 1.100000023841858"));

  w.gapMultiplierSlider->setValue(100);
  w.readPresetFile(path);
  EXPECT_EQ(w.gapMultiplierSlider->value(), 110);
  // The member is checked against 1.1f, not 1.1, because it holds the value in single precision.
  EXPECT_FLOAT_EQ(w.gapMultiplier, 1.1f);
}

TEST_F(Presets, GapMultiplierThatLeavesTheSliderKeepsTheValueRead) {
  // 1.004 lands the slider on 100, yet the member keeps the 1.004 it read instead of the slider's
  // 1.0.
  w.readPresetFile(writeFile(R"({"gapMultiplier": 1.004})"));
  EXPECT_EQ(w.gapMultiplierSlider->value(), 100);
  EXPECT_FLOAT_EQ(w.gapMultiplier, 1.004f);
}

TEST_F(Presets, OnlyTheKeysPresentChange) {
  const auto before = snapshot(w);
  // Only tolerance is in the file, so every other snapshot entry must stay as it was.
  w.readPresetFile(writeFile(R"({"tolerance": 80})"));
  auto after = snapshot(w);
  EXPECT_EQ(after["tolerance"], "80");
  // The label is updated along with the slider, in the form "Detection Tolerance: 80%".
  EXPECT_EQ(w.toleranceLabel->text(), "Detection Tolerance: 80%");
  after["tolerance"] = before.at("tolerance");
  EXPECT_EQ(after, before);
}

TEST_F(Presets, LoadRecalculatesAndRegenerates) {
  // Even an empty object makes the load recompute sizes and regenerate the stones, replacing the
  // single stone and clearing the undo stack.
  loadDesign(w, 80, 60, stoneList({stone(3, 3)}));
  w.readPresetFile(writeFile("{}"));
  EXPECT_NE(w.stones, stoneList({stone(3, 3)}));
  EXPECT_GT(w.stones.size(), 4u);
  EXPECT_GT(w.stoneDiameterPx, 0.0f);
  EXPECT_TRUE(w.undoStack.empty());
}

struct ConversionCase {
  const char* json;
  std::function<void(MainWindow&)> check;
};

class PresetConversions : public Presets, public ::testing::WithParamInterface<ConversionCase> {};

// Each case loads a one-line file and then runs its own check on the window.
TEST_P(PresetConversions, WrongTypesAndRangesFallBack) {
  w.readPresetFile(writeFile(GetParam().json));
  GetParam().check(w);
}

// Each case pairs a value of the wrong type or out of range with where it is expected to land;
// 80.5 for tolerance lands on 1, not 80 or 81, and 500 is capped at 99.
INSTANTIATE_TEST_SUITE_P(
    Table, PresetConversions,
    ::testing::Values(ConversionCase{R"({"tolerance": 80.5})",
                                     [](MainWindow& m) { EXPECT_EQ(m.toleranceSlider->value(), 1); }},
                      ConversionCase{R"({"tolerance": 500})",
                                     [](MainWindow& m) { EXPECT_EQ(m.toleranceSlider->value(), 99); }},
                      ConversionCase{R"({"shading": 1})",
                                     [](MainWindow& m) { EXPECT_FALSE(m.shadingCheck->isChecked()); }},
                      ConversionCase{R"({"showBg": false})",
                                     [](MainWindow& m) {
                                       // false for showBg is a real bool, so it unchecks the box
                                       // and also turns off the render widget's background.
                                       EXPECT_FALSE(m.showBgCheck->isChecked());
                                       EXPECT_FALSE(m.renderWidget->showBackground);
                                     }},
                      ConversionCase{R"({"blurKernel": 100})",
                                     [](MainWindow& m) {
                                       // 100 is capped at 49, and the mirrored member follows the
                                       // slider.
                                       EXPECT_EQ(m.blurKernelSlider->value(), 49);
                                       EXPECT_EQ(m.blurKernel, 49);
                                     }},
                      ConversionCase{R"({"blurKernel": 16})",
                                     [](MainWindow& m) {
                                       // An even size of 16 moves up to the odd value 17.
                                       EXPECT_EQ(m.blurKernelSlider->value(), 17);
                                       EXPECT_EQ(m.blurKernel, 17);
                                     }},
                      ConversionCase{R"({"blurKernel": "31"})",
                                     [](MainWindow& m) {
                                       // A number inside a string is not read as the number; the
                                       // kernel ends at 1.
                                       EXPECT_EQ(m.blurKernelSlider->value(), 1);
                                       EXPECT_EQ(m.blurKernel, 1);
                                     }},
                      ConversionCase{R"({"collisionIter": 0})",
                                     [](MainWindow& m) {
                                       // 0 rises to the lower end, 1, for both slider and member.
                                       EXPECT_EQ(m.collisionIterSlider->value(), 1);
                                       EXPECT_EQ(m.collisionIter, 1);
                                     }},
                      ConversionCase{R"({"collisionIter": 12})",
                                     [](MainWindow& m) {
                                       // 12 is capped at 10.
                                       EXPECT_EQ(m.collisionIterSlider->value(), 10);
                                       EXPECT_EQ(m.collisionIter, 10);
                                     }},
                      ConversionCase{R"({"gapMultiplier": 0})",
                                     [](MainWindow& m) {
                                       // 0 rises to slider 50, which is a multiplier of 0.5.
                                       EXPECT_EQ(m.gapMultiplierSlider->value(), 50);
                                       EXPECT_FLOAT_EQ(m.gapMultiplier, 0.5f);
                                     }},
                      ConversionCase{R"({"gapMultiplier": 1e300})",
                                     [](MainWindow& m) {
                                       // A huge double is capped at slider 200, multiplier 2.0,
                                       // with no overflow of the int slider.
                                       EXPECT_EQ(m.gapMultiplierSlider->value(), 200);
                                       EXPECT_FLOAT_EQ(m.gapMultiplier, 2.0f);
                                     }},
                      ConversionCase{R"({"fillMethod": 7})",
                                     [](MainWindow& m) { EXPECT_EQ(m.fillMethodCombo->currentIndex(), -1); }},
                      ConversionCase{R"({"fillMethod": 0, "jitter": 30})",
                                     [](MainWindow& m) {
                                       // With fillMethod 0 the jitter slider stays enabled and
                                       // takes the loaded value.
                                       EXPECT_EQ(m.jitterSlider->value(), 30);
                                       EXPECT_TRUE(m.jitterSlider->isEnabled());
                                     }},
                      ConversionCase{R"({"brushSize": 2})",
                                     [](MainWindow& m) {
                                       // 2 rises to 5, on both the slider and the render widget.
                                       EXPECT_EQ(m.brushSizeSlider->value(), 5);
                                       EXPECT_EQ(m.renderWidget->brushSize, 5);
                                     }},
                      ConversionCase{R"({"simTime": 99, "easeTime": 0})",
                                     [](MainWindow& m) {
                                       // simTime 99 is capped at 60 and easeTime 0 rises to 1.
                                       EXPECT_EQ(m.simTimeSpin->value(), 60);
                                       EXPECT_EQ(m.easeTimeSpin->value(), 1);
                                     }},
                      ConversionCase{R"({"stoneSize": "3"})",  // 0, no size: the previous one stays
                                     [](MainWindow& m) { EXPECT_EQ(m.stoneSizeEdit->text(), "2.2"); }}));

class PresetBadFiles : public Presets, public ::testing::WithParamInterface<const char*> {};

// Each bad file must change no setting and must not regenerate the stones that loadDesign put in.
TEST_P(PresetBadFiles, ChangeNothing) {
  loadDesign(w, 80, 60, stoneList({stone(3, 3)}));
  const auto before = snapshot(w);
  w.readPresetFile(writeFile(GetParam()));
  EXPECT_EQ(snapshot(w), before);
  EXPECT_EQ(w.stones, stoneList({stone(3, 3)}));  // nothing regenerated
}

// The cases are an array root, an object cut off before its brace, an empty file and text that is
// not JSON.
INSTANTIATE_TEST_SUITE_P(Table, PresetBadFiles,
                         ::testing::Values("[{\"tolerance\": 80}]", "{\"tolerance\": 80", "",
                                           "tolerance = 80"));

TEST_F(Presets, MissingFileChangesNothing) {
  loadDesign(w, 80, 60, stoneList({stone(3, 3)}));
  const auto before = snapshot(w);
  // A path that does not exist behaves like a bad file: no setting changes and nothing is
  // regenerated.
  w.readPresetFile(dir.filePath("missing.qnp"));
  EXPECT_EQ(snapshot(w), before);
  EXPECT_EQ(w.stones, stoneList({stone(3, 3)}));
}

TEST_F(Presets, ResetRestoresPresetSettingsOnly) {
  // start is taken before any change, so reset must bring back the exact start texts.
  const auto start = snapshot(w);
  changeEverything(w);
  const auto kept = untouched(w);
  invokeSlot(w, "resetDefaults");
  auto after = snapshot(w);
  // After reset realWidth shows "500.0", the same text it has at start, unlike the "500" a load
  // gives.
  EXPECT_EQ(after["realWidth"], "500.0");
  EXPECT_EQ(after, start);
  // Reset must leave the cost, trim and colour settings where changeEverything moved them.
  EXPECT_EQ(untouched(w), kept);
  EXPECT_EQ(w.renderWidget->brushSize, 20);
  EXPECT_TRUE(w.renderWidget->showBackground);
  // With no picture loaded, reset leaves the source image empty.
  EXPECT_TRUE(w.sourceImage.empty());
}

// The members that mirror a slider come back even where the slider is already at its initial position
// and so runs no reaction of its own.
TEST_F(Presets, ResetRestoresTheMirroredMembersWhileTheirSlidersStay) {
  // Loading 1.004 leaves the member out of step with its slider, which still sits at 100.
  w.readPresetFile(writeFile(R"({"gapMultiplier": 1.004})"));
  ASSERT_EQ(w.gapMultiplierSlider->value(), 100);
  ASSERT_FLOAT_EQ(w.gapMultiplier, 1.004f);
  // Out of step with their sliders, which stay at the initial values.
  w.blurKernel = 31;
  // The sliders already sit at their start values, so setting them again could not trigger any
  // update; only reset itself can put these members back.
  w.collisionIter = 6;

  invokeSlot(w, "resetDefaults");
  EXPECT_EQ(w.gapMultiplier, 1.0f);
  EXPECT_EQ(w.blurKernel, 15);
  EXPECT_EQ(w.collisionIter, 1);
  // Spacing is recomputed from the start gap 1.4 and the multiplier 1.0, giving 1.4 stone
  // diameters.
  EXPECT_FLOAT_EQ(w.spacingPx, 1.4f * w.stoneDiameterPx);
}

TEST_F(Presets, ResetWithAPictureRebuildsTheDensityMap) {
  // The design carries a uniform density of 0.25, so a rebuilt map is one whose values are not all
  // 0.25.
  loadDesign(w, 80, 60, stoneList({stone(3, 3)}), 0.25f);
  // Moving the slider changes the kernel, so reset has a real difference to undo.
  w.blurKernelSlider->setValue(31);
  invokeSlot(w, "resetDefaults");
  EXPECT_EQ(w.blurKernel, 15);
  ASSERT_FALSE(w.densityMap.empty());
  double lo = 0, hi = 0;
  cv::minMaxLoc(w.densityMap, &lo, &hi);
  EXPECT_FALSE(lo == 0.25 && hi == 0.25);  // rebuilt from the picture, not the one put in
  EXPECT_NE(w.stones, stoneList({stone(3, 3)}));
  // Reset regenerates the stones and empties the undo stack.
  EXPECT_TRUE(w.undoStack.empty());
}

TEST_F(Presets, SaveAndLoadGoThroughTheDialogsAndThePresetFolder) {
  // Test mode keeps the Documents location away from the user's real folders; the preset folder is
  // removed first so its creation can be observed.
  QStandardPaths::setTestModeEnabled(true);
  const QString folder =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/QuarnelPresets";
  QDir(folder).removeRecursively();
  FakeDialogs fake;

  // No answer is queued, so the dialog counts as cancelled, yet the preset folder is still created
  // and offered as the default.
  buttonNamed(w, "💾 Save Preset")->click();  // cancelled
  EXPECT_TRUE(QDir(folder).exists());
  EXPECT_EQ(fake.saveCaptions, QStringList{"Save Preset"});
  EXPECT_EQ(fake.saveDefaults, QStringList{folder + "/preset.qnp"});

  // The chosen path is used as given: no ".qnp" is added.
  const QString path = dir.filePath("chosen");  // no extension is added
  fake.saveAnswers.push_back(path);
  w.brushSizeSlider->setValue(66);
  buttonNamed(w, "💾 Save Preset")->click();
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_FALSE(QFile::exists(path + ".qnp"));

  w.brushSizeSlider->setValue(20);
  // A cancelled load leaves the slider at 20; only the second click, which has an answer, restores
  // 66.
  buttonNamed(w, "📂 Load Preset")->click();  // cancelled
  EXPECT_EQ(w.brushSizeSlider->value(), 20);
  fake.openAnswers.push_back(path);
  buttonNamed(w, "📂 Load Preset")->click();
  EXPECT_EQ(fake.openCaptions, (QStringList{"Load Preset", "Load Preset"}));
  EXPECT_EQ(w.brushSizeSlider->value(), 66);
  // Both open dialogs start in the preset folder, and every dialog offers the same single filter.
  EXPECT_EQ(fake.openDirs, (QStringList{folder, folder}));
  const QString filter = "Quarnel Presets (*.qnp)";
  EXPECT_EQ(fake.saveFilters, (QStringList{filter, filter}));
  EXPECT_EQ(fake.openFilters, (QStringList{filter, filter}));

  QDir(folder).removeRecursively();
  // Test mode is switched off again so later tests see the normal standard paths.
  QStandardPaths::setTestModeEnabled(false);
}

TEST_F(Presets, FailedSaveKeepsTheOldPresetAndSaysSo) {
  // Test mode is on here as well, and FakeDialogs answers the save dialogs and records the message
  // boxes.
  QStandardPaths::setTestModeEnabled(true);
  FakeDialogs fake;
  const QString path = dir.filePath("kept.qnp");
  w.brushSizeSlider->setValue(66);
  ASSERT_TRUE(w.writePresetFile(path));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  const QByteArray content = old.readAll();
  old.close();
  // The saved file must be longer than 128 bytes, so a 128-byte size limit is certain to stop the
  // rewrite part way through.
  ASSERT_GT(content.size(), 128);
  w.brushSizeSlider->setValue(20);

  struct Case {
    const char* what;
    QString target;
    rlim_t limit;
  };
  // One case fails part way through writing over the existing file; the other fails at once
  // because the folder does not exist.
  const Case cases[] = {{"disk full part way", path, 128},
                        {"missing folder", dir.filePath("no/such/folder/p.qnp"), RLIM_INFINITY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake.messages.clear();
    fake.saveAnswers.push_back(c.target);
    {
      // The limit is held only for the click and lifted when the block ends, before the checks and
      // before any later writes.
      const FileSizeLimit limit(c.limit);
      QTest::mouseClick(buttonNamed(w, "💾 Save Preset"), Qt::LeftButton);
    }
    // Each failure must produce exactly one critical message with the text checked below.
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_EQ(fake.messages[0].kind, "critical");
    EXPECT_EQ(fake.messages[0].title, "Save Preset Failed");
    EXPECT_EQ(fake.messages[0].text, "Could not write the preset file. Check the path and permissions.");
  }
  // The old file must be byte for byte intact, and the folder listing, hidden files included, must
  // show no partial or leftover file beside it.
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), content);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.qnp"});

  // Without the limit the same save replaces it and says nothing.
  fake.messages.clear();
  // The same target with no size limit must succeed silently.
  fake.saveAnswers.push_back(path);
  QTest::mouseClick(buttonNamed(w, "💾 Save Preset"), Qt::LeftButton);
  EXPECT_TRUE(fake.messages.empty());
  // The slider is set to 66 before loading, so reading back 20 proves the file was replaced by the
  // last save.
  w.brushSizeSlider->setValue(66);
  w.readPresetFile(path);
  EXPECT_EQ(w.brushSizeSlider->value(), 20);
  // Test mode is switched off again before the test ends.
  QStandardPaths::setTestModeEnabled(false);
}

}  // namespace
