/*
 * Helpers shared by the generator tests. They build the float density maps, byte masks and
 * PatternParams the generator takes, and regroup its flat output of four floats per stone into
 * Stone records. designDensity gives a repeatable picture that mixes hard edges, shading, a
 * blurred blob and faint lines.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/mask_value.h"
#include "generator/pattern_generator.h"

namespace gentest {

struct Stone {
  float x;
  float y;
  float collision;
  float visual;
};

inline std::vector<Stone> asStones(const std::vector<float>& list) {
  std::vector<Stone> out;
  // Testing k + 4 <= size keeps a size below 4 from wrapping, as size - 4 would. A trailing
  // partial group is dropped.
  for (std::size_t k = 0; k + 4 <= list.size(); k += 4)
    out.push_back({list[k], list[k + 1], list[k + 2], list[k + 3]});
  return out;
}

// The stone radius is fixed at 2 px, with no jitter, a shading curve of 1 and no line aggression,
// so only method, spacing and threshold vary per caller.
inline PatternParams makeParams(FillMethod method, float spacing, float threshold = 0.5f) {
  PatternParams p;
  p.stoneRadiusPx = 2.0f;
  p.spacingRadiusPx = spacing;
  p.densityThreshold = threshold;
  p.fillMethod = static_cast<std::int32_t>(method);
  p.jitterPx = 0.0f;
  p.shading = true;
  p.shadingCurve = 1.0f;
  p.lineAggression = 0.0f;
  return p;
}

inline cv::Mat flatDensity(int w, int h, float value) { return cv::Mat(h, w, CV_32F, cv::Scalar(value)); }
inline cv::Mat emptyMask(int w, int h) { return cv::Mat(h, w, CV_8U, cv::Scalar(0)); }
inline std::uint8_t maskByte(MaskValue v) { return static_cast<std::uint8_t>(v); }

// A small design: hard-edged shapes with shading inside, a soft blob and thin strokes below 0.45.
inline cv::Mat designDensity(int w, int h) {
  cv::Mat shapes(h, w, CV_8U, cv::Scalar(0));
  cv::ellipse(shapes, {w / 3, h / 3}, {w / 5, h / 6}, 25, 0, 360, cv::Scalar(255), cv::FILLED);
  cv::circle(shapes, {3 * w / 4, h / 2}, h / 4, cv::Scalar(255), cv::FILLED);
  // Zeros over the centre of the larger circle leave a ring.
  cv::circle(shapes, {3 * w / 4, h / 2}, h / 9, cv::Scalar(0), cv::FILLED);
  cv::rectangle(shapes, cv::Rect(w / 10, 2 * h / 3, w / 3, h / 5), cv::Scalar(255), cv::FILLED);
  cv::Mat density;
  shapes.convertTo(density, CV_32F, 1.0 / 255.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The factor spans 0.2 to 1.0, so shape pixels keep values in that range and the background
      // stays 0.
      density.at<float>(y, x) *= 0.6f + 0.4f * std::sin(x / 17.0f) * std::cos(y / 13.0f);
    }
  }
  cv::Mat blob(h, w, CV_32F, cv::Scalar(0));
  cv::circle(blob, {w / 2, h / 6}, h / 8, cv::Scalar(0.9), cv::FILLED);
  cv::GaussianBlur(blob, blob, cv::Size(0, 0), h / 20.0);
  cv::Mat strokes(h, w, CV_32F, cv::Scalar(0));
  cv::line(strokes, {5, h - 5}, {w - 5, h / 2}, cv::Scalar(0.35), 1);
  cv::line(strokes, {w / 2, 3}, {w / 2 + 20, h - 3}, cv::Scalar(0.3), 2);
  density = cv::max(density, blob);
  density = cv::max(density, strokes);
  return density;
}

}  // namespace gentest
