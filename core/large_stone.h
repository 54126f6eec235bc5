#pragma once

// The two places that tell large stones from small ones use different rules on purpose.

// The canvas colours a stone by its drawn radius against the stone diameter in pixels: half the
// diameter plus a tenth of a pixel, so that rounding in a small stone's radius never colours it large.
inline bool isLargeOnCanvas(float visualRadius, float stoneDiameterPx) {
  return visualRadius > stoneDiameterPx * 0.5f + 0.1f;
}

// The writers compare against the small stone radius with a 20% margin, so that a large stone (1.45
// times the small size) is told apart whatever the scale. The product is taken in single precision on
// purpose: the same stone must classify the same in every format.
inline bool isLargeInFiles(float visualRadius, float smallStoneRadiusPx) {
  return visualRadius > 1.2f * smallStoneRadiusPx;
}
