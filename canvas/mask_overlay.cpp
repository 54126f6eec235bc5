/*
 * Keeps a colour overlay in step with a mask of byte labels. renderMaskOverlay maps each label in
 * a rectangle through a 256-entry colour table. staleArea returns the bounding box of the pixels
 * where the overlay does not show its label's colour, so a caller can redraw just that box.
 */
#include "canvas/mask_overlay.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/mask_value.h"

namespace {

std::array<QRgb, 256> overlayColours() {
  std::array<QRgb, 256> lut;
  // Labels other than the three set below stay fully transparent.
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
  // A picture-sized overlay is read in stripes on several threads, each with its own box.
  struct Box {
    int top = -1;
    int bottom = -1;
    int left = 0;
    int right = -1;
  };
  constexpr int kStripeRows = 256;
  const int stripes = (mask.rows + kStripeRows - 1) / kStripeRows;
  // Each box starts empty, with left at cols and right at -1, so the first mismatch sets both; 600
  // rows make 3 stripes.
  std::vector<Box> boxes(static_cast<size_t>(std::max(stripes, 0)), Box{-1, -1, cols, -1});
  // Each stripe writes only its own box, so the threads share nothing that they write.
  cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
    for (int s = range.start; s < range.end; ++s) {
      Box& box = boxes[static_cast<size_t>(s)];
      for (int y = s * kStripeRows; y < std::min(mask.rows, (s + 1) * kStripeRows); ++y) {
        const uchar* labels = mask.ptr<uchar>(y);
        const auto* shown = reinterpret_cast<const QRgb*>(overlay.constScanLine(y));
        int x = 0;
        while (x < cols && shown[x] == lut[labels[x]]) ++x;
        if (x == cols) continue;
        if (box.top < 0) box.top = y;
        box.bottom = y;
        box.left = std::min(box.left, x);
        x = cols - 1;
        while (x > box.right && shown[x] == lut[labels[x]]) --x;
        box.right = std::max(box.right, x);
      }
    }
  });
  Box all{-1, -1, cols, -1};
  for (const Box& box : boxes) {
    if (box.top < 0) continue;
    if (all.top < 0) all.top = box.top;
    // Boxes come in stripe order, so the first non-empty one gives the top and the last gives the
    // bottom.
    all.bottom = box.bottom;
    all.left = std::min(all.left, box.left);
    all.right = std::max(all.right, box.right);
  }
  if (all.top < 0) return cv::Rect();
  return cv::Rect(all.left, all.top, all.right - all.left + 1, all.bottom - all.top + 1);
}
