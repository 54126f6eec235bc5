#pragma once

#include <QString>

#include "generator/pattern_params.h"

// Reads a number entry of the side panel: a full stop as decimal separator; a text that is not a
// number, and an infinite or NaN value ("inf", "nan"), reads as 0.
float readNumberEntry(const QString& text);

// The control values that one layout generation reads.
struct LayoutControls {
  QString stoneSizeText;  // Size (mm)
  QString gapText;        // Gap, a multiple of the stone size
  int tolerance = 50;     // percent
  int fillMethod = 3;     // combo index, a FillMethod
  int jitter = 0;         // percent of the spacing diameter
  bool shading = true;
  int shadingCurve = 10;   // exponent x 10
  int lineAggression = 0;  // percent
};

// Turns the controls and the layout scale into the generator's parameters.
PatternParams buildPatternParams(const LayoutControls& controls, float pixelsPerMm);
