#include "app/delete_mask.h"

#include <cmath>
#include <cstddef>

#include "core/mask_value.h"

int clampedPixel(float v, int size) {
  const float r = std::round(v);
  if (!(r >= 0.0f)) return 0;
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
  const std::size_t whole = in.size() / 4 * 4;
  for (std::size_t i = 0; i < whole; i += 4) {
    const float x = in[i];
    if (x > -50.0f) {
      const int col = clampedPixel(x, mask.cols);
      const int row = clampedPixel(in[i + 1], mask.rows);
      if (mask.at<unsigned char>(row, col) == static_cast<unsigned char>(MaskValue::Delete)) {
        ++removed;
        continue;
      }
    }
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(i),
               in.begin() + static_cast<std::ptrdiff_t>(i + 4));
  }
  return removed;
}
