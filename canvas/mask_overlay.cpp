#include "canvas/mask_overlay.h"

#include <algorithm>
#include <array>

#include "core/mask_value.h"

namespace {

std::array<QRgb, 256> overlayColours() {
  std::array<QRgb, 256> lut;
  lut.fill(qRgba(0, 0, 0, 0));
  lut[static_cast<int>(MaskValue::Freeze)] = qRgba(0, 100, 255, 120);
  lut[static_cast<int>(MaskValue::Active)] = qRgba(0, 255, 0, 120);
  lut[static_cast<int>(MaskValue::Delete)] = qRgba(255, 0, 0, 120);
  return lut;
}

}  // namespace

void renderMaskOverlay(const cv::Mat& mask, QImage& overlay, const cv::Rect& area) {
  const std::array<QRgb, 256> lut = overlayColours();
  for (int y = area.y; y < area.y + area.height; ++y) {
    const uchar* src = mask.ptr<uchar>(y);
    auto* dst = reinterpret_cast<QRgb*>(overlay.scanLine(y));
    for (int x = area.x; x < area.x + area.width; ++x) dst[x] = lut[src[x]];
  }
}

cv::Rect staleArea(const cv::Mat& mask, const QImage& overlay) {
  const std::array<QRgb, 256> lut = overlayColours();
  const int cols = mask.cols;
  int top = -1;
  int bottom = -1;
  int left = cols;
  int right = -1;
  for (int y = 0; y < mask.rows; ++y) {
    const uchar* labels = mask.ptr<uchar>(y);
    const auto* shown = reinterpret_cast<const QRgb*>(overlay.constScanLine(y));
    int x = 0;
    while (x < cols && shown[x] == lut[labels[x]]) ++x;
    if (x == cols) continue;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, x);
    x = cols - 1;
    while (x > right && shown[x] == lut[labels[x]]) --x;
    right = std::max(right, x);
  }
  if (top < 0) return cv::Rect();
  return cv::Rect(left, top, right - left + 1, bottom - top + 1);
}
