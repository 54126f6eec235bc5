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

namespace {

template <typename T>
void take(const QJsonObject& object, const char* key, std::optional<T>& target) {
  const auto it = object.constFind(QLatin1String(key));
  if (it == object.constEnd()) return;
  if constexpr (std::is_same_v<T, bool>) {
    target = it->toBool(false);
  } else if constexpr (std::is_same_v<T, int>) {
    target = it->toInt(0);
  } else {
    target = it->toDouble(0.0);
  }
}

// Calls visit(key, PresetSettings member, PresetValues member) for every preset key, in the order
// the window applies them.
template <typename Visit>
void forEachField(Visit&& visit) {
  visit(setting::stoneSize.key, &PresetSettings::stoneSize, &PresetValues::stoneSize);
  visit(setting::gap.key, &PresetSettings::gap, &PresetValues::gap);
  visit(setting::realWidth.key, &PresetSettings::realWidth, &PresetValues::realWidth);
  visit(setting::tolerance.key, &PresetSettings::tolerance, &PresetValues::tolerance);
  visit(setting::fillMethod.key, &PresetSettings::fillMethod, &PresetValues::fillMethod);
  visit(setting::jitter.key, &PresetSettings::jitter, &PresetValues::jitter);
  visit(setting::blurKernel.key, &PresetSettings::blurKernel, &PresetValues::blurKernel);
  visit(setting::gapMultiplier.key, &PresetSettings::gapMultiplier, &PresetValues::gapMultiplier);
  visit(setting::collisionIter.key, &PresetSettings::collisionIter, &PresetValues::collisionIter);
  visit(setting::shading.key, &PresetSettings::shading, &PresetValues::shading);
  visit(setting::shadingCurve.key, &PresetSettings::shadingCurve, &PresetValues::shadingCurve);
  visit(setting::lineAggression.key, &PresetSettings::lineAggression, &PresetValues::lineAggression);
  visit(setting::nudge.key, &PresetSettings::nudge, &PresetValues::nudge);
  visit(setting::attract.key, &PresetSettings::attract, &PresetValues::attract);
  visit(setting::simTime.key, &PresetSettings::simTime, &PresetValues::simTime);
  visit(setting::easeTime.key, &PresetSettings::easeTime, &PresetValues::easeTime);
  visit(setting::showBg.key, &PresetSettings::showBg, &PresetValues::showBg);
  visit(setting::brushSize.key, &PresetSettings::brushSize, &PresetValues::brushSize);
  visit(setting::spacingScale.key, &PresetSettings::spacingScale, &PresetValues::spacingScale);
  visit(setting::collisionRep.key, &PresetSettings::collisionRep, &PresetValues::collisionRep);
  visit(setting::damping.key, &PresetSettings::damping, &PresetValues::damping);
  visit(setting::maxStep.key, &PresetSettings::maxStep, &PresetValues::maxStep);
  visit(setting::gradBoost.key, &PresetSettings::gradBoost, &PresetValues::gradBoost);
  visit(setting::densityKill.key, &PresetSettings::densityKill, &PresetValues::densityKill);
  visit(setting::fadeRange.key, &PresetSettings::fadeRange, &PresetValues::fadeRange);
  visit(setting::attractBoost.key, &PresetSettings::attractBoost, &PresetValues::attractBoost);
}

}  // namespace

QByteArray presetToJson(const PresetSettings& s) {
  QJsonObject o;
  forEachField([&](const char* key, auto field, auto) { o.insert(QLatin1String(key), s.*field); });
  return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<PresetValues> presetFromJson(const QByteArray& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  if (!document.isObject()) return std::nullopt;
  const QJsonObject o = document.object();
  PresetValues v;
  forEachField([&](const char* key, auto, auto field) { take(o, key, v.*field); });
  return v;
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

QString presetEditText(double value) { return QString::number(value, 'g', 6); }

QString initialEditText(const EntrySetting& entry) { return QString::number(entry.initial, 'f', 1); }

int gapMultiplierSliderValue(float multiplier) {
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
  return static_cast<float>(std::clamp(value, -limit, limit));
}
