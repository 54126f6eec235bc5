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

}  // namespace

QByteArray presetToJson(const PresetSettings& s) {
  QJsonObject o;
  o.insert("stoneSize", s.stoneSize);
  o.insert("gap", s.gap);
  o.insert("realWidth", s.realWidth);
  o.insert("tolerance", s.tolerance);
  o.insert("fillMethod", s.fillMethod);
  o.insert("jitter", s.jitter);
  o.insert("blurKernel", s.blurKernel);
  o.insert("gapMultiplier", s.gapMultiplier);
  o.insert("collisionIter", s.collisionIter);
  o.insert("shading", s.shading);
  o.insert("shadingCurve", s.shadingCurve);
  o.insert("lineAggression", s.lineAggression);
  o.insert("nudge", s.nudge);
  o.insert("attract", s.attract);
  o.insert("simTime", s.simTime);
  o.insert("easeTime", s.easeTime);
  o.insert("showBg", s.showBg);
  o.insert("brushSize", s.brushSize);
  o.insert("spacingScale", s.spacingScale);
  o.insert("collisionRep", s.collisionRep);
  o.insert("damping", s.damping);
  o.insert("maxStep", s.maxStep);
  o.insert("gradBoost", s.gradBoost);
  o.insert("densityKill", s.densityKill);
  o.insert("fadeRange", s.fadeRange);
  o.insert("attractBoost", s.attractBoost);
  return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

std::optional<PresetValues> presetFromJson(const QByteArray& json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  if (!document.isObject()) return std::nullopt;
  const QJsonObject o = document.object();
  PresetValues v;
  take(o, "stoneSize", v.stoneSize);
  take(o, "gap", v.gap);
  take(o, "realWidth", v.realWidth);
  take(o, "tolerance", v.tolerance);
  take(o, "fillMethod", v.fillMethod);
  take(o, "jitter", v.jitter);
  take(o, "blurKernel", v.blurKernel);
  take(o, "gapMultiplier", v.gapMultiplier);
  take(o, "collisionIter", v.collisionIter);
  take(o, "shading", v.shading);
  take(o, "shadingCurve", v.shadingCurve);
  take(o, "lineAggression", v.lineAggression);
  take(o, "nudge", v.nudge);
  take(o, "attract", v.attract);
  take(o, "simTime", v.simTime);
  take(o, "easeTime", v.easeTime);
  take(o, "showBg", v.showBg);
  take(o, "brushSize", v.brushSize);
  take(o, "spacingScale", v.spacingScale);
  take(o, "collisionRep", v.collisionRep);
  take(o, "damping", v.damping);
  take(o, "maxStep", v.maxStep);
  take(o, "gradBoost", v.gradBoost);
  take(o, "densityKill", v.densityKill);
  take(o, "fadeRange", v.fadeRange);
  take(o, "attractBoost", v.attractBoost);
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
