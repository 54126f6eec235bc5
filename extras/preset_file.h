#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Every setting a preset file holds, with the values the window starts with.
struct PresetSettings {
  double stoneSize = 2.2;
  double gap = 1.4;
  double realWidth = 500.0;
  int tolerance = 50;
  int fillMethod = 3;
  int jitter = 0;
  int blurKernel = 15;
  double gapMultiplier = 1.0;
  int collisionIter = 1;
  bool shading = true;
  int shadingCurve = 10;
  int lineAggression = 0;
  int nudge = 100;
  int attract = 50;
  int simTime = 10;
  int easeTime = 3;
  bool showBg = true;
  int brushSize = 20;
  int spacingScale = 150;
  int collisionRep = 120;
  int damping = 85;
  int maxStep = 80;
  int gradBoost = 200;
  int densityKill = 5;
  int fadeRange = 85;
  int attractBoost = 300;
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

// Slider position for a gap multiplier: value x 100 in single precision, truncated toward zero.
int gapMultiplierSliderValue(float multiplier);

// The gap multiplier as the window keeps it: the file's double narrowed to float, bounded to the float
// range so that a hand-edited huge value cannot make the narrowing undefined.
float presetGapMultiplier(double value);
