#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "extras/settings_table.h"

// One setting as a preset file holds it: a whole number, a double or a boolean.
using PresetValue = std::variant<int, double, bool>;

// One setting under its key in the file.
struct PresetEntry {
  const char* key;
  PresetValue value;
};

// The settings a preset file holds, in the order the window reads and applies them.
using PresetSettings = std::vector<PresetEntry>;

// What a preset file held. Each key is read as the type asked for: a key that is absent gives nothing,
// a value of another type gives 0 or false (likewise a number that is no int for an int).
class PresetValues {
 public:
  explicit PresetValues(QJsonObject object) : object_(std::move(object)) {}

  template <typename T>
  std::optional<T> value(const char* key) const;

 private:
  QJsonObject object_;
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
