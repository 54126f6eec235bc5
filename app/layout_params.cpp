/*
 * Turns side-panel entry texts into numbers and generator parameters. readNumberEntry reads a
 * comma as the decimal point and maps non-finite values to 0. entryText writes the shortest
 * round-trip text with std::to_chars. buildPatternParams derives pixel radii from Size and the
 * layout scale.
 */
#include "app/layout_params.h"

#include <charconv>
#include <cmath>

QString withDecimalPoint(const QString& text) {
  QString point = text;
  return point.replace(QLatin1Char(','), QLatin1Char('.'));
}

float readNumberEntry(const QString& text) {
  const float value = withDecimalPoint(text).toFloat();
  return std::isfinite(value) ? value : 0.0f;
}

bool isPositiveEntry(const QString& text) { return readNumberEntry(text) > 0.0f; }

QString entryText(float value) {
  char digits[32];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  return QString::fromLatin1(digits, end.ptr - digits);
}

LayoutEntries readLayoutEntries(const QString& widthText, const QString& sizeText, const QString& gapText) {
  return {readNumberEntry(widthText), readNumberEntry(sizeText), readNumberEntry(gapText)};
}

PatternParams buildPatternParams(const LayoutControls& controls, float pixelsPerMm) {
  PatternParams params;
  // Size is a diameter in mm: 4 mm at 10 px per mm gives a 20 px radius, and a Gap of 1.5 then
  // makes the spacing radius 30 px.
  params.stoneRadiusPx = readNumberEntry(controls.stoneSizeText) * pixelsPerMm * 0.5f;
  params.spacingRadiusPx = params.stoneRadiusPx * readNumberEntry(controls.gapText);
  // A higher tolerance gives a lower density threshold.
  params.densityThreshold = 1.0f - setting::tolerance.valueAt(controls.tolerance);
  params.fillMethod = controls.fillMethod;
  params.jitterPx = setting::jitter.valueAt(controls.jitter) * (2.0f * params.spacingRadiusPx);
  params.shading = controls.shading;
  params.shadingCurve = setting::shadingCurve.valueAt(controls.shadingCurve);
  params.lineAggression = setting::lineAggression.valueAt(controls.lineAggression);
  return params;
}
