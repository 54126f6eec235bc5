#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "extras/settings_table.h"

// Every setting a preset file holds, with the values the window starts with.
struct PresetSettings {
  double stoneSize = setting::stoneSize.initial;
  double gap = setting::gap.initial;
  double realWidth = setting::realWidth.initial;
  int tolerance = setting::tolerance.initial;
  int fillMethod = setting::fillMethod.initial;
  int jitter = setting::jitter.initial;
  int blurKernel = setting::blurKernel.initial;
  double gapMultiplier = setting::gapMultiplier.initialValue();
  int collisionIter = setting::collisionIter.initial;
  bool shading = setting::shading.initial;
  int shadingCurve = setting::shadingCurve.initial;
  int lineAggression = setting::lineAggression.initial;
  int nudge = setting::nudge.initial;
  int attract = setting::attract.initial;
  int simTime = setting::simTime.initial;
  int easeTime = setting::easeTime.initial;
  bool showBg = setting::showBg.initial;
  int brushSize = setting::brushSize.initial;
  int spacingScale = setting::spacingScale.initial;
  int collisionRep = setting::collisionRep.initial;
  int damping = setting::damping.initial;
  int maxStep = setting::maxStep.initial;
  int gradBoost = setting::gradBoost.initial;
  int densityKill = setting::densityKill.initial;
  int fadeRange = setting::fadeRange.initial;
  int attractBoost = setting::attractBoost.initial;
};

// What a preset file held: a key that was absent stays empty. Values of the wrong type are already
// replaced by 0 or false.
struct PresetValues {
  std::optional<double> stoneSize;
  std::optional<double> gap;
  std::optional<double> realWidth;
  std::optional<int> tolerance;
  std::optional<int> fillMethod;
  std::optional<int> jitter;
  std::optional<int> blurKernel;
  std::optional<double> gapMultiplier;
  std::optional<int> collisionIter;
  std::optional<bool> shading;
  std::optional<int> shadingCurve;
  std::optional<int> lineAggression;
  std::optional<int> nudge;
  std::optional<int> attract;
  std::optional<int> simTime;
  std::optional<int> easeTime;
  std::optional<bool> showBg;
  std::optional<int> brushSize;
  std::optional<int> spacingScale;
  std::optional<int> collisionRep;
  std::optional<int> damping;
  std::optional<int> maxStep;
  std::optional<int> gradBoost;
  std::optional<int> densityKill;
  std::optional<int> fadeRange;
  std::optional<int> attractBoost;
};

// The indented JSON text of a preset file.
QByteArray presetToJson(const PresetSettings& settings);

// Empty when the text is not a JSON document whose top level is an object.
std::optional<PresetValues> presetFromJson(const QByteArray& json);

// Writes the file, replacing it only once the whole content is written; false when it could not be
// written, and then an existing file is left as it was.
bool writePresetJson(const QString& path, const PresetSettings& settings);

// Empty when the file cannot be read or holds no JSON object.
std::optional<PresetValues> readPresetJson(const QString& path);

// Text for a size, gap or width edit: at most six significant digits, no trailing zeros.
QString presetEditText(double value);

// The text such an edit starts with and returns to on a reset: one decimal, as in "500.0".
QString initialEditText(const EntrySetting& entry);

// Slider position for a gap multiplier: value x 100 in single precision, truncated toward zero.
int gapMultiplierSliderValue(float multiplier);

// The gap multiplier as the window keeps it: the file's double narrowed to float, bounded to the float
// range so that a hand-edited huge value cannot make the narrowing undefined.
float presetGapMultiplier(double value);
