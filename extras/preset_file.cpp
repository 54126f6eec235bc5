/*
 * Turns preset settings into indented JSON and back. Writing puts the entries into one object in
 * list order and saves the file through QSaveFile. Reading wraps the top-level object in
 * PresetValues, which converts each key on request. Small helpers format edit text and carry the
 * gap multiplier between slider, file and float.
 */
#include "extras/preset_file.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

template <typename T>
std::optional<T> PresetValues::value(const char* key) const {
  const auto it = object_.constFind(QLatin1String(key));
  if (it == object_.constEnd()) return std::nullopt;
  if constexpr (std::is_same_v<T, bool>) {
    return it->toBool(false);
  } else if constexpr (std::is_same_v<T, int>) {
    return it->toInt(0);
  } else {
    return it->toDouble(0.0);
  }
}

// The template is defined only here, so these three types are the only ones other files can ask
// for.
template std::optional<int> PresetValues::value<int>(const char*) const;
template std::optional<double> PresetValues::value<double>(const char*) const;
template std::optional<bool> PresetValues::value<bool>(const char*) const;

QByteArray presetToJson(const PresetSettings& settings) {
  QJsonObject o;
  for (const PresetEntry& entry : settings) {
    // The visitor hands each alternative to QJsonValue as its own type, so an int stays a JSON
    // integer and a bool a JSON boolean; a repeated key keeps its last value, since insert
    // replaces.
    std::visit([&](auto value) { o.insert(QLatin1String(entry.key), value); }, entry.value);
  }
  return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<PresetValues> presetFromJson(const QByteArray& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  // Invalid text and a top-level array both give nothing; an empty object still gives values, with
  // every key absent.
  if (!document.isObject()) return std::nullopt;
  return PresetValues(document.object());
}

bool writePresetJson(const QString& path, const PresetSettings& settings) {
  // Written aside: a write that fails part way (a full disk) leaves the old preset as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray json = presetToJson(settings);
  if (file.write(json) != json.size()) return false;
  // commit() would not see a write error of the final flush, so the flush is checked first.
  if (!file.flush() || file.error() != QFileDevice::NoError) return false;
  return file.commit();
}

std::optional<PresetValues> readPresetJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray content = file.readAll();
  file.close();
  return presetFromJson(content);
}

// Example: 2.2 gives "2.2", while 1234567.0 gives "1.23457e+06".
QString presetEditText(double value) { return QString::number(value, 'g', 6); }

QString initialEditText(const EntrySetting& entry) { return QString::number(entry.initial, 'f', 1); }

int gapMultiplierSliderValue(float multiplier) {
  // Example: 1.5 gives 150; 0.999 gives 99, because the fraction of 99.9 is dropped.
  const float scaled = multiplier * 100.0f;
  if (std::isnan(scaled)) return 0;
  // Converting a float outside the int range is undefined, so bound it first.
  if (scaled >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (scaled <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<int>(scaled);
}

float presetGapMultiplier(double value) {
  if (std::isnan(value)) return 0.0f;
  const double limit = static_cast<double>(std::numeric_limits<float>::max());
  // Example: 1e40 gives the largest float, and infinity clamps to it too.
  return static_cast<float>(std::clamp(value, -limit, limit));
}
