/*
 * Mouse presses in mask mode pick one of three tools: Alt+left grows a region over the source
 * picture bounded by its edges, Ctrl+left floods the unpainted area around the click, and plain
 * left or right starts a brush stroke that paints maskValue or erases to 0. Strokes are stamped
 * straight into mask, and only the rectangle they can touch is rebuilt in the overlay through
 * rebuildMaskOverlayArea. Both fills work on a copy of the mask and hand it to replaceMask only
 * when it changed by an acceptable amount. startStroke must run before continueStroke, which draws
 * on from strokeLast.
 */
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "canvas/render_widget.h"

namespace {

// Truncation toward zero, kept inside int range so far-off points cannot overflow the conversion.
int truncToInt(double v) {
  // NaN compares unequal to itself, so it maps to 0 instead of reaching the cast, where it would
  // be undefined.
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

cv::Point truncPoint(const QPointF& p) { return cv::Point(truncToInt(p.x()), truncToInt(p.y())); }

// Nearest whole pixel, halves away from zero.
int roundToInt(double v) { return truncToInt(std::round(v)); }

// Half the size, rounded down: size 1 gives radius 0, a single pixel, and negative sizes also give
// 0.
int brushRadius(int brushSize) { return std::max(0, brushSize / 2); }

// OpenCV rejects line thicknesses outside 1..32767.
int brushThickness(int brushSize) { return std::clamp(brushSize, 1, 32767); }

// Every pixel that a brush of the given size can reach on the way from a to b: a line of the brush's
// thickness with round ends and the stamped circle, with a pixel to spare.
cv::Rect brushArea(cv::Point a, cv::Point b, int brushSize) {
  // Example: brushSize 10 gives thickness 10 and radius 5, so reach is 12; a stroke from (0,0) to
  // (5,0) covers x from -12 to 17, since the rectangle's far corner is exclusive.
  const int reach = std::max(brushThickness(brushSize), brushRadius(brushSize)) + 2;
  return cv::Rect(cv::Point(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach),
                  cv::Point(std::max(a.x, b.x) + reach + 1, std::max(a.y, b.y) + reach + 1));
}

}  // namespace

void RenderWidget::maskPress(QMouseEvent* event, const QPointF& p) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  const Qt::MouseButton button = event->button();
  // Alt is tested before Ctrl, so Alt+Ctrl+left runs the smart fill; the middle button does
  // nothing here.
  if (button == Qt::LeftButton && (mods & Qt::AltModifier)) {
    smartFillAt(p);
  } else if (button == Qt::LeftButton && (mods & Qt::ControlModifier)) {
    floodFillAt(p);
  } else if (button == Qt::LeftButton) {
    startStroke(p, false);
  } else if (button == Qt::RightButton) {
    startStroke(p, true);
  }
}

void RenderWidget::startStroke(const QPointF& p, bool erase) {
  // mouseMoveEvent continues the stroke only while this is set, and mouseReleaseEvent clears it
  // and emits maskEdited.
  painting = true;
  strokeStart = p;
  strokeLast = p;
  if (!mask.empty()) {
    const int value = erase ? 0 : maskValue;
    // A filled circle (thickness -1) leaves a dot even when the mouse never moves.
    cv::circle(mask, truncPoint(p), brushRadius(brushSize), cv::Scalar(value), -1, cv::LINE_8, 0);
    rebuildMaskOverlayArea(brushArea(truncPoint(p), truncPoint(p), brushSize));
  }
  update();
}

void RenderWidget::continueStroke(QMouseEvent* event, QPointF q) {
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Shift keeps the stroke on the start row and Ctrl on the start column; Shift wins when both are
  // held.
  if (mods & Qt::ShiftModifier) {
    q.setY(strokeStart.y());
  } else if (mods & Qt::ControlModifier) {
    q.setX(strokeStart.x());
  }
  // Erasing follows the buttons held now, not the button that began the stroke.
  const bool erase = (event->buttons() & Qt::RightButton) != 0;
  paintMaskStroke(strokeLast, q, erase);
  strokeLast = q;
}

void RenderWidget::paintMaskStroke(const QPointF& from, const QPointF& to, bool erase) {
  if (mask.empty()) return;
  const int value = erase ? 0 : maskValue;
  cv::line(mask, truncPoint(from), truncPoint(to), cv::Scalar(value), brushThickness(brushSize), cv::LINE_8,
           0);
  // The circle at the end point repeats the dot startStroke stamps, so every segment ends in the
  // same disc.
  cv::circle(mask, truncPoint(to), brushRadius(brushSize), cv::Scalar(value), -1, cv::LINE_8, 0);
  rebuildMaskOverlayArea(brushArea(truncPoint(from), truncPoint(to), brushSize));
  update();
}

void RenderWidget::floodFillAt(const QPointF& p) {
  if (mask.empty() || mask.type() != CV_8UC1) return;
  // A click outside the mask is moved to the nearest edge pixel.
  const cv::Point seed(std::clamp(roundToInt(p.x()), 0, mask.cols - 1),
                       std::clamp(roundToInt(p.y()), 0, mask.rows - 1));
  // Only unpainted (zero) areas are filled.
  if (mask.at<uchar>(seed) != 0) return;

  cv::Mat filled = mask.clone();
  // Zero tolerances with a fixed range fill just the pixels that are exactly 0 and 4-connected to
  // the seed.
  cv::floodFill(filled, seed, cv::Scalar(maskValue), nullptr, cv::Scalar(0), cv::Scalar(0),
                4 | cv::FLOODFILL_FIXED_RANGE);
  const int added = cv::countNonZero(filled) - cv::countNonZero(mask);
  // Example: a 1000x1000 mask allows 600000 new pixels; a larger fill, such as leaking into open
  // background, is dropped. added is 0 when maskValue is 0.
  const int limit = static_cast<int>(mask.rows * mask.cols * 0.6);
  if (added <= 0 || added > limit) return;

  replaceMask(filled);
  update();
  emit maskEdited();
}

void RenderWidget::smartFillAt(const QPointF& p) {
  const int px = roundToInt(p.x());
  const int py = roundToInt(p.y());
  if (sourceImage.empty() || mask.empty() || mask.type() != CV_8UC1) return;
  const cv::Point seed(std::clamp(px, 0, mask.cols - 1), std::clamp(py, 0, mask.rows - 1));
  // The seed is clamped to the mask, but the source can be smaller, so it must also lie inside the
  // source.
  if (seed.y >= sourceImage.rows || seed.x >= sourceImage.cols) return;
  // Edge detection needs 8-bit grey, reachable only from grey, BGR or BGRA pictures.
  const int channels = sourceImage.channels();
  if (sourceImage.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4)) return;

  cv::Mat grey;
  if (sourceImage.channels() > 1) {
    cv::cvtColor(sourceImage, grey, cv::COLOR_BGR2GRAY);
  } else {
    grey = sourceImage.clone();
  }
  cv::Mat greyF;
  grey.convertTo(greyF, CV_32F, 1.0, 0.0);
  cv::Mat edges;
  // Edge pixels act as walls the region cannot enter.
  cv::Canny(grey, edges, 40, 120, 3, false);

  // Each pixel is compared with the seed, not its neighbour, so a gradual ramp stops 28 levels
  // away: seed 100 accepts 72 to 128.
  const float seedGrey = greyF.at<float>(seed);
  cv::Mat visited = cv::Mat::zeros(grey.size(), CV_8UC1);
  visited.at<uchar>(seed) = 1;
  // An explicit stack bounds the region by memory rather than by call depth.
  std::vector<cv::Point> stack{seed};
  int count = 1;
  const int limit = static_cast<int>(grey.rows * grey.cols * 0.6);

  const cv::Point offsets[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  while (!stack.empty()) {
    const cv::Point at = stack.back();
    stack.pop_back();
    for (const cv::Point& d : offsets) {
      const cv::Point n = at + d;
      if (n.x < 0 || n.y < 0 || n.x >= grey.cols || n.y >= grey.rows) continue;
      if (visited.at<uchar>(n) != 0 || edges.at<uchar>(n) != 0) continue;
      if (std::fabs(greyF.at<float>(n) - seedGrey) > 28.0f) continue;
      visited.at<uchar>(n) = 1;
      // count includes the seed.
      if (++count > limit) return;  // runaway region: give up without painting
      stack.push_back(n);
    }
  }

  // visited has the source's size, so a mask of another size cannot take it.
  if (mask.size() != grey.size()) return;
  cv::Mat filled = mask.clone();
  const uchar value = static_cast<uchar>(maskValue & 0xFF);
  bool changed = false;
  for (int y = 0; y < filled.rows; ++y) {
    const uchar* seen = visited.ptr<uchar>(y);
    uchar* label = filled.ptr<uchar>(y);
    for (int x = 0; x < filled.cols; ++x) {
      // Pixels already painted keep their value; only zero pixels take the new one.
      if (seen[x] != 0 && label[x] == 0) {
        label[x] = value;
        changed = changed || value != 0;
      }
    }
  }
  // maskValue with a zero low byte changes nothing, so nothing is emitted.
  if (!changed) return;

  replaceMask(filled);
  update();
  emit maskEdited();
}
