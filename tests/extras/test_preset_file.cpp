/*
 * Exercises the preset round trip: presetToJson writes a key-to-value map as indented JSON,
 * presetFromJson parses text back into an optional preset whose typed value<T>() lookups each
 * return an optional, and writePresetJson and readPresetJson go through a file. The tests fix how
 * ints, doubles and bools are written, what each typed read falls back to for a mistyped value,
 * and which inputs reject the whole preset. Separate helpers convert the single-precision gap
 * multiplier to a slider position and back from the saved double, and presetEditText formats a
 * number for an edit field.
 */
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

// Text that does not parse gives a null document whose object() is empty, so a broken writer fails
// the size check below.
QJsonObject parsed(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

TEST(PresetJson, ValuesAreWrittenWithTheirJsonTypes) {
  const QJsonObject o = parsed(presetToJson(
      {{"tolerance", 50}, {"stoneSize", 2.2}, {"realWidth", 500.0}, {"shading", true}, {"showBg", false}}));
  ASSERT_EQ(o.size(), 5);
  // JSON has one number type, so an int comes back as a double. toInt(-1) then shows it is the
  // whole number 50 and not the fallback.
  ASSERT_TRUE(o.value("tolerance").isDouble());
  EXPECT_EQ(o.value("tolerance").toInt(-1), 50);
  EXPECT_DOUBLE_EQ(o.value("stoneSize").toDouble(), 2.2);
  EXPECT_DOUBLE_EQ(o.value("realWidth").toDouble(), 500.0);
  EXPECT_TRUE(o.value("shading").isBool() && o.value("shading").toBool());
  EXPECT_TRUE(o.value("showBg").isBool() && !o.value("showBg").toBool());
}

TEST(PresetJson, IndentedWithSortedKeys) {
  const QByteArray json =
      presetToJson({{"stoneSize", 2.2}, {"tolerance", 50}, {"showBg", true}, {"attract", 50}});
  // Keys come out in alphabetical order whatever the insertion order, indented by four spaces.
  EXPECT_TRUE(json.startsWith("{\n    \"attract\": 50,")) << json.constData();
  EXPECT_LT(json.indexOf("\"stoneSize\""), json.indexOf("\"tolerance\""));
  EXPECT_LT(json.indexOf("\"showBg\""), json.indexOf("\"stoneSize\""));
}

// A float passed as a double is written with all the digits of the widened value, not as 1.1.
TEST(PresetJson, SinglePrecisionMultiplierIsWrittenWidened) {
  const QByteArray json = presetToJson({{"gapMultiplier", static_cast<double>(1.1f)}});
  EXPECT_TRUE(json.contains("\"gapMultiplier\": 1.100000023841858")) << json.constData();
}

TEST(PresetJson, EveryTypeRoundTrips) {
  const auto v = presetFromJson(presetToJson({{"stoneSize", 3.5},
                                              {"realWidth", 1234.5},
                                              {"tolerance", 71},
                                              {"jitter", -22},
                                              {"gapMultiplier", 1.5},
                                              {"shading", false},
                                              {"showBg", true}}));
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->value<double>("stoneSize"), 3.5);
  EXPECT_EQ(v->value<double>("realWidth"), 1234.5);
  EXPECT_EQ(v->value<int>("tolerance"), 71);
  EXPECT_EQ(v->value<int>("jitter"), -22);
  EXPECT_EQ(v->value<double>("gapMultiplier"), 1.5);
  EXPECT_EQ(v->value<bool>("shading"), false);
  EXPECT_EQ(v->value<bool>("showBg"), true);
}

// A key missing from the text gives an empty optional, keys nobody asks for are ignored, and an
// empty object is still a preset.
TEST(PresetJson, AbsentKeysStayEmpty) {
  const auto v = presetFromJson(R"({"tolerance": 80, "somethingElse": 3})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->value<int>("tolerance"), 80);
  EXPECT_FALSE(v->value<double>("stoneSize").has_value());
  EXPECT_FALSE(v->value<int>("jitter").has_value());
  EXPECT_FALSE(v->value<bool>("shading").has_value());
  const auto empty = presetFromJson("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->value<int>("tolerance").has_value());
}

struct IntFallback {
  const char* json;
  int value;
};

class PresetIntFallback : public ::testing::TestWithParam<IntFallback> {};

// An int read that is not a whole number within int range still yields a value, 0. This holds for
// 80.5, a string, a bool, null, an array, and 3000000000, which is above INT_MAX (2147483647).
TEST_P(PresetIntFallback, NonWholeNumbersReadAsZero) {
  const auto v = presetFromJson(GetParam().json);
  ASSERT_TRUE(v.has_value());
  ASSERT_TRUE(v->value<int>("tolerance").has_value());
  EXPECT_EQ(*v->value<int>("tolerance"), GetParam().value) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresetIntFallback,
    ::testing::Values(IntFallback{R"({"tolerance": 80})", 80}, IntFallback{R"({"tolerance": -3})", -3},
                      IntFallback{R"({"tolerance": 80.5})", 0}, IntFallback{R"({"tolerance": "80"})", 0},
                      IntFallback{R"({"tolerance": true})", 0}, IntFallback{R"({"tolerance": null})", 0},
                      IntFallback{R"({"tolerance": [80]})", 0},
                      IntFallback{R"({"tolerance": 3000000000})", 0}));

// Double reads accept only numbers: "2.2" and true give 0, while the integer 7 gives 7.0. Bool
// reads accept only JSON booleans, so 1 and "true" give false.
TEST(PresetJson, DoubleAndBoolFallbacks) {
  const auto v = presetFromJson(R"({"stoneSize": "2.2", "gap": true, "realWidth": 7, "shading": 1,
                                   "showBg": "true"})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->value<double>("stoneSize"), 0.0);
  EXPECT_EQ(v->value<double>("gap"), 0.0);
  EXPECT_EQ(v->value<double>("realWidth"), 7.0);
  EXPECT_EQ(v->value<bool>("shading"), false);
  EXPECT_EQ(v->value<bool>("showBg"), false);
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

// Six significant digits in %g style: 1234567.5 becomes 1.23457e+06, and 0.0000123 switches to
// 1.23e-05.
TEST_P(PresetEditText, SixSignificantDigits) { EXPECT_EQ(presetEditText(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Table, PresetEditText,
                         ::testing::Values(EditTextCase{500.0, "500"}, EditTextCase{2.25, "2.25"},
                                           EditTextCase{2.2, "2.2"}, EditTextCase{1234567.5, "1.23457e+06"},
                                           EditTextCase{0.0, "0"}, EditTextCase{0.0000123, "1.23e-05"},
                                           EditTextCase{-1.5, "-1.5"}));

// The position is the value times 100, truncated, so 1.119f gives 111, not 112. Values past the
// int range saturate at INT_MAX or INT_MIN.
TEST(PresetGapMultiplier, SliderPositionTruncatesSinglePrecision) {
  EXPECT_EQ(gapMultiplierSliderValue(1.1f), 110);
  EXPECT_EQ(gapMultiplierSliderValue(0.5f), 50);
  EXPECT_EQ(gapMultiplierSliderValue(2.0f), 200);
  EXPECT_EQ(gapMultiplierSliderValue(1.119f), 111);
  EXPECT_EQ(gapMultiplierSliderValue(1e30f), INT_MAX);
  EXPECT_EQ(gapMultiplierSliderValue(-1e30f), INT_MIN);
}

// Reading narrows the saved double to float, so the widened 1.100000023841858 returns exactly
// 1.1f. A value beyond float's range stops at its largest finite value rather than becoming
// infinity.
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
  ASSERT_TRUE(writePresetJson(path, {{"brushSize", 64}}));
  const auto v = readPresetJson(path);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->value<int>("brushSize"), 64);

  // Writing again replaces the old content rather than appending to it.
  ASSERT_TRUE(writePresetJson(path, {{"brushSize", 9}}));
  EXPECT_EQ(readPresetJson(path)->value<int>("brushSize"), 9);
}

TEST(PresetFile, UnreadableOrUnwritablePaths) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_FALSE(readPresetJson(dir.filePath("missing.qnp")).has_value());
  // A directory path can be neither read as a preset nor written over, and writing does not create
  // missing parent folders.
  EXPECT_FALSE(readPresetJson(dir.path()).has_value());
  EXPECT_FALSE(writePresetJson(dir.path(), {{"brushSize", 9}}));
  EXPECT_FALSE(writePresetJson(dir.filePath("no/such/folder/a.qnp"), {{"brushSize", 9}}));
}

}  // namespace
