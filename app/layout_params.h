#pragma once

#include <QString>

#include "extras/preset_file.h"
#include "generator/pattern_params.h"

// A number entry's text with each comma read as the decimal point, as many keyboards type it.
QString withDecimalPoint(const QString& text);

// Reads a number entry of the side panel: a full stop or a comma as decimal separator; a text that is
// not a number, and an infinite or NaN value ("inf", "nan"), reads as 0.
float readNumberEntry(const QString& text);

// True for an entry that reads as a number above 0; any other keeps the value the entry had before.
bool isPositiveEntry(const QString& text);

// The shortest text that reads back as exactly this value, for an entry that shows a value again.
QString entryText(float value);

// Width (mm), Size (mm) and Gap as the layout is built from them.
struct LayoutEntries {
  float widthMm = 0.0f;
  float sizeMm = 0.0f;
  float gap = 0.0f;
  bool operator==(const LayoutEntries&) const = default;
};

// The three entries' texts read as numbers.
LayoutEntries readLayoutEntries(const QString& widthText, const QString& sizeText, const QString& gapText);

// The control values that one layout generation reads.
struct LayoutControls {
  QString stoneSizeText = initialEditText(setting::stoneSize);  // Size (mm)
  QString gapText = initialEditText(setting::gap);              // Gap, a multiple of the stone size
  int tolerance = setting::tolerance.initial;                   // percent
  int fillMethod = setting::fillMethod.initial;                 // combo index, a FillMethod
  int jitter = setting::jitter.initial;                         // percent of the spacing diameter
  bool shading = setting::shading.initial;
  int shadingCurve = setting::shadingCurve.initial;      // exponent x 10
  int lineAggression = setting::lineAggression.initial;  // percent
};

// Turns the controls and the layout scale into the generator's parameters.
PatternParams buildPatternParams(const LayoutControls& controls, float pixelsPerMm);
