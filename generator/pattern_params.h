#pragma once

#include <cstdint>

// Order of the fill-method combo box.
enum class FillMethod : std::int32_t {
  HexagonalGrid = 0,
  RectangularGrid = 1,
  PoissonFill = 2,
  VoronoiStippling = 3,
};

// The eight layout parameters of one generation (all lengths in source-picture pixels).
struct PatternParams {
  float stoneRadiusPx = 0.0f;
  float spacingRadiusPx = 0.0f;
  float densityThreshold = 0.0f;
  std::int32_t fillMethod = static_cast<std::int32_t>(FillMethod::VoronoiStippling);
  float jitterPx = 0.0f;
  bool shading = true;
  float shadingCurve = 1.0f;
  float lineAggression = 0.0f;
};
