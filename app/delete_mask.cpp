/*
 * Drops the stones whose rounded, clamped pixel on an 8-bit mask holds the Delete value, and
 * copies the rest to out in their order.
 */
#include "app/delete_mask.h"

#include <cmath>
#include <cstddef>

#include "core/mask_value.h"
#include "core/stone.h"

int clampedPixel(float v, int size) {
  const float r = std::round(v);
  if (!(r >= 0.0f)) return 0;
  // A coordinate of 9.6 on a 10-column mask rounds to 10 and is clamped to 9.
  if (r >= static_cast<float>(size)) return size - 1;
  return static_cast<int>(r);
}

int removeStonesOnDelete(const std::vector<float>& in, const cv::Mat& mask, std::vector<float>& out) {
  out.clear();
  if (mask.empty() || mask.type() != CV_8UC1) {
    out = in;
    return 0;
  }
  out.reserve(in.size());
  int removed = 0;
  for (std::size_t i = 0; i < stoneCount(in); ++i) {
    const Stone s = stoneAt(in, i);
    if (isPresent(s.x)) {
      const int col = clampedPixel(s.x, mask.cols);
      const int row = clampedPixel(s.y, mask.rows);
      if (mask.at<unsigned char>(row, col) == static_cast<unsigned char>(MaskValue::Delete)) {
        ++removed;
        continue;
      }
    }
    appendStone(out, s);
  }
  return removed;
}
