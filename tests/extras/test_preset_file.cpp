#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <climits>
#include <limits>

#include "extras/preset_file.h"

namespace {

QJsonObject parsed(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

TEST(PresetJson, DefaultsAreWrittenWithTheirJsonTypes) {
  const QJsonObject o = parsed(presetToJson(PresetSettings{}));
  ASSERT_EQ(o.size(), 26);
  const struct {
    const char* key;
    int value;
  } ints[] = {{"tolerance", 50},     {"fillMethod", 3},     {"jitter", 0},         {"blurKernel", 15},
              {"collisionIter", 1},  {"shadingCurve", 10},  {"lineAggression", 0}, {"nudge", 100},
              {"attract", 50},       {"simTime", 10},       {"easeTime", 3},       {"brushSize", 20},
              {"spacingScale", 150}, {"collisionRep", 120}, {"damping", 85},       {"maxStep", 80},
              {"gradBoost", 200},    {"densityKill", 5},    {"fadeRange", 85},     {"attractBoost", 300}};
  for (const auto& e : ints) {
    ASSERT_TRUE(o.value(e.key).isDouble()) << e.key;
    EXPECT_EQ(o.value(e.key).toInt(-1), e.value) << e.key;
  }
  EXPECT_DOUBLE_EQ(o.value("stoneSize").toDouble(), 2.2);
  EXPECT_DOUBLE_EQ(o.value("gap").toDouble(), 1.4);
  EXPECT_DOUBLE_EQ(o.value("realWidth").toDouble(), 500.0);
  EXPECT_DOUBLE_EQ(o.value("gapMultiplier").toDouble(), 1.0);
  EXPECT_TRUE(o.value("shading").isBool() && o.value("shading").toBool());
  EXPECT_TRUE(o.value("showBg").isBool() && o.value("showBg").toBool());
}

TEST(PresetJson, IndentedWithSortedKeys) {
  const QByteArray json = presetToJson(PresetSettings{});
  EXPECT_TRUE(json.startsWith("{\n    \"attract\": 50,")) << json.constData();
  EXPECT_LT(json.indexOf("\"stoneSize\""), json.indexOf("\"tolerance\""));
  EXPECT_LT(json.indexOf("\"showBg\""), json.indexOf("\"stoneSize\""));
}

TEST(PresetJson, SinglePrecisionMultiplierIsWrittenWidened) {
  PresetSettings s;
  s.gapMultiplier = static_cast<double>(1.1f);
  EXPECT_TRUE(presetToJson(s).contains("\"gapMultiplier\": 1.100000023841858"))
      << presetToJson(s).constData();
}

TEST(PresetJson, EveryKeyRoundTrips) {
  PresetSettings s;
  s.stoneSize = 3.5;
  s.gap = 1.25;
  s.realWidth = 1234.5;
  s.tolerance = 71;
  s.fillMethod = 1;
  s.jitter = 22;
  s.blurKernel = 31;
  s.gapMultiplier = 1.5;
  s.collisionIter = 7;
  s.shading = false;
  s.shadingCurve = 33;
  s.lineAggression = 44;
  s.nudge = 55;
  s.attract = 12;
  s.simTime = 42;
  s.easeTime = 9;
  s.showBg = false;
  s.brushSize = 77;
  s.spacingScale = 201;
  s.collisionRep = 202;
  s.damping = 33;
  s.maxStep = 150;
  s.gradBoost = 444;
  s.densityKill = 41;
  s.fadeRange = 66;
  s.attractBoost = 123;
  const auto v = presetFromJson(presetToJson(s));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->stoneSize, 3.5);
  EXPECT_EQ(v->gap, 1.25);
  EXPECT_EQ(v->realWidth, 1234.5);
  EXPECT_EQ(v->tolerance, 71);
  EXPECT_EQ(v->fillMethod, 1);
  EXPECT_EQ(v->jitter, 22);
  EXPECT_EQ(v->blurKernel, 31);
  EXPECT_EQ(v->gapMultiplier, 1.5);
  EXPECT_EQ(v->collisionIter, 7);
  EXPECT_EQ(v->shading, false);
  EXPECT_EQ(v->shadingCurve, 33);
  EXPECT_EQ(v->lineAggression, 44);
  EXPECT_EQ(v->nudge, 55);
  EXPECT_EQ(v->attract, 12);
  EXPECT_EQ(v->simTime, 42);
  EXPECT_EQ(v->easeTime, 9);
  EXPECT_EQ(v->showBg, false);
  EXPECT_EQ(v->brushSize, 77);
  EXPECT_EQ(v->spacingScale, 201);
  EXPECT_EQ(v->collisionRep, 202);
  EXPECT_EQ(v->damping, 33);
  EXPECT_EQ(v->maxStep, 150);
  EXPECT_EQ(v->gradBoost, 444);
  EXPECT_EQ(v->densityKill, 41);
  EXPECT_EQ(v->fadeRange, 66);
  EXPECT_EQ(v->attractBoost, 123);
}

TEST(PresetJson, AbsentKeysStayEmpty) {
  const auto v = presetFromJson(R"({"tolerance": 80, "somethingElse": 3})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->tolerance, 80);
  EXPECT_FALSE(v->stoneSize || v->gap || v->realWidth || v->fillMethod || v->jitter || v->blurKernel ||
               v->gapMultiplier || v->collisionIter || v->shading || v->shadingCurve || v->lineAggression ||
               v->nudge || v->attract || v->simTime || v->easeTime || v->showBg || v->brushSize ||
               v->spacingScale || v->collisionRep || v->damping || v->maxStep || v->gradBoost ||
               v->densityKill || v->fadeRange || v->attractBoost);
  const auto empty = presetFromJson("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->tolerance.has_value());
}

struct IntFallback {
  const char* json;
  int value;
};

class PresetIntFallback : public ::testing::TestWithParam<IntFallback> {};

TEST_P(PresetIntFallback, NonWholeNumbersReadAsZero) {
  const auto v = presetFromJson(GetParam().json);
  ASSERT_TRUE(v.has_value());
  ASSERT_TRUE(v->tolerance.has_value());
  EXPECT_EQ(*v->tolerance, GetParam().value) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresetIntFallback,
    ::testing::Values(IntFallback{R"({"tolerance": 80})", 80}, IntFallback{R"({"tolerance": -3})", -3},
                      IntFallback{R"({"tolerance": 80.5})", 0}, IntFallback{R"({"tolerance": "80"})", 0},
                      IntFallback{R"({"tolerance": true})", 0}, IntFallback{R"({"tolerance": null})", 0},
                      IntFallback{R"({"tolerance": [80]})", 0},
                      IntFallback{R"({"tolerance": 3000000000})", 0}));

TEST(PresetJson, DoubleAndBoolFallbacks) {
  const auto v = presetFromJson(R"({"stoneSize": "2.2", "gap": true, "realWidth": 7, "shading": 1,
                                   "showBg": "true"})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->stoneSize, 0.0);
  EXPECT_EQ(v->gap, 0.0);
  EXPECT_EQ(v->realWidth, 7.0);
  EXPECT_EQ(v->shading, false);
  EXPECT_EQ(v->showBg, false);
}

TEST(PresetJson, OnlyAnObjectIsAPreset) {
  for (const char* text : {"[1, 2]", "", "{\"tolerance\": 8", "not json", "42", "\"text\""}) {
    EXPECT_FALSE(presetFromJson(text).has_value()) << text;
  }
}

struct EditTextCase {
  double value;
  const char* text;
};

class PresetEditText : public ::testing::TestWithParam<EditTextCase> {};

TEST_P(PresetEditText, SixSignificantDigits) { EXPECT_EQ(presetEditText(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Table, PresetEditText,
                         ::testing::Values(EditTextCase{500.0, "500"}, EditTextCase{2.25, "2.25"},
                                           EditTextCase{2.2, "2.2"}, EditTextCase{1234567.5, "1.23457e+06"},
                                           EditTextCase{0.0, "0"}, EditTextCase{0.0000123, "1.23e-05"},
                                           EditTextCase{-1.5, "-1.5"}));

TEST(PresetGapMultiplier, SliderPositionTruncatesSinglePrecision) {
  EXPECT_EQ(gapMultiplierSliderValue(1.1f), 110);
  EXPECT_EQ(gapMultiplierSliderValue(0.5f), 50);
  EXPECT_EQ(gapMultiplierSliderValue(2.0f), 200);
  EXPECT_EQ(gapMultiplierSliderValue(1.119f), 111);
  EXPECT_EQ(gapMultiplierSliderValue(1e30f), INT_MAX);
  EXPECT_EQ(gapMultiplierSliderValue(-1e30f), INT_MIN);
}

TEST(PresetGapMultiplier, ReadValueIsHeldToTheSliderRange) {
  EXPECT_EQ(presetGapMultiplier(1.100000023841858), 1.1f);
  EXPECT_EQ(presetGapMultiplier(1.0000001), 1.0000001f);
  EXPECT_EQ(presetGapMultiplier(0.0), 0.0f);
  EXPECT_EQ(presetGapMultiplier(-4.0), -4.0f);
  EXPECT_EQ(presetGapMultiplier(1e300), std::numeric_limits<float>::max());
}

TEST(PresetFile, WritesAndReadsBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("a.qnp");
  PresetSettings s;
  s.brushSize = 64;
  ASSERT_TRUE(writePresetJson(path, s));
  const auto v = readPresetJson(path);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->brushSize, 64);

  // Writing again replaces the old content rather than appending to it.
  s.brushSize = 9;
  ASSERT_TRUE(writePresetJson(path, s));
  EXPECT_EQ(readPresetJson(path)->brushSize, 9);
}

TEST(PresetFile, UnreadableOrUnwritablePaths) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_FALSE(readPresetJson(dir.filePath("missing.qnp")).has_value());
  EXPECT_FALSE(readPresetJson(dir.path()).has_value());
  EXPECT_FALSE(writePresetJson(dir.path(), PresetSettings{}));
  EXPECT_FALSE(writePresetJson(dir.filePath("no/such/folder/a.qnp"), PresetSettings{}));
}

}  // namespace
