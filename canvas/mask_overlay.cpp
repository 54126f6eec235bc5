#include "canvas/mask_overlay.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "canvas/mask_value.h"

void renderMaskOverlay(const cv::Mat& mask, QImage& overlay, const cv::Rect& area) {
  std::array<QRgb, 256> lut;
  lut.fill(qRgba(0, 0, 0, 0));
  lut[static_cast<int>(MaskValue::Freeze)] = qRgba(0, 100, 255, 120);
  lut[static_cast<int>(MaskValue::Active)] = qRgba(0, 255, 0, 120);
  lut[static_cast<int>(MaskValue::Delete)] = qRgba(255, 0, 0, 120);
  for (int y = area.y; y < area.y + area.height; ++y) {
    const uchar* src = mask.ptr<uchar>(y);
    auto* dst = reinterpret_cast<QRgb*>(overlay.scanLine(y));
    for (int x = area.x; x < area.x + area.width; ++x) dst[x] = lut[src[x]];
  }
}

cv::Rect changedArea(const cv::Mat& before, const cv::Mat& after) {
  const int cols = before.cols;
  int top = -1;
  int bottom = -1;
  int left = cols;
  int right = -1;
  for (int y = 0; y < before.rows; ++y) {
    const uchar* a = before.ptr<uchar>(y);
    const uchar* b = after.ptr<uchar>(y);
    if (std::memcmp(a, b, cols) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
    int x = 0;
    while (x < std::min(left, cols) && a[x] == b[x]) ++x;
    left = std::min(left, x);
    x = cols - 1;
    while (x > right && a[x] == b[x]) --x;
    right = std::max(right, x);
  }
  if (top < 0) return cv::Rect();
  return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}
