/*
 * Holds the setters and state upkeep of the canvas widget: each setter stores its value and, where
 * the picture on screen changes, schedules a repaint with update(). A new mask goes through
 * replaceMask, which compares it with the current overlay and redraws only the stale rectangle. It
 * also passes the overlay's cache keys from before and after to the paint cache, so the overlay
 * layer redraws only that area. A change of size or type rebuilds the whole overlay. setStones
 * also moves the ruler origin to the top-left corner of the present stones' discs.
 */
#include "canvas/render_widget.h"

#include <QCursor>
#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "canvas/mask_overlay.h"
#include "canvas/render_widget_paint_cache.h"
#include "core/own_buffer.h"
#include "core/stone.h"

RenderWidget::RenderWidget(QWidget* parent) : QWidget(parent), paintCache(std::make_unique<PaintCache>()) {
  std::random_device seedSource;
  rng.seed(seedSource());
  // Qt skips clearing the background before paint events, and mouse tracking delivers moves
  // without a pressed button.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_MouseTracking);
  setFocusPolicy(Qt::StrongFocus);
}

RenderWidget::~RenderWidget() = default;

void RenderWidget::setBackgroundImage(const cv::Mat& bgr) {
  if (bgr.empty()) return;
  // Only 8-bit BGR or BGRA pictures convert; anything else would throw inside the conversion.
  if (bgr.depth() != CV_8U || (bgr.channels() != 3 && bgr.channels() != 4)) return;
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  // The wrapper borrows rgb's pixels; copy() gives the widget its own pixels before rgb is freed
  // on return.
  const QImage wrapped(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888);
  backgroundImage = wrapped.copy();
  update();
}

void RenderWidget::setSourceImage(const cv::Mat& bgr) {
  if (bgr.empty()) return;
  sourceImage = bgr.clone();
}

void RenderWidget::setMask(const cv::Mat& newMask) {
  if (newMask.empty()) return;
  // Into the canvas's own buffer where it can: an undo on a large picture would otherwise page-fault in a
  // fresh picture-sized one. The overlay then follows as for the tools' fills.
  prepareOwnBuffer(mask, newMask.rows, newMask.cols, newMask.type());
  newMask.copyTo(mask);
  replaceMask(mask);
  update();
}

void RenderWidget::replaceMask(const cv::Mat& next) {
  // An undo hands back the mask of one stroke ago: only where the overlay does not show the new mask
  // yet does it change.
  const bool sameSize = next.type() == CV_8UC1 && maskOverlay.width() == next.cols &&
                        maskOverlay.height() == next.rows && maskOverlay.format() == QImage::Format_ARGB32;
  mask = next;
  if (!sameSize) {
    rebuildMaskOverlay();
    return;
  }
  const cv::Rect stale = staleArea(mask, maskOverlay);
  if (!stale.empty()) rebuildMaskOverlayArea(stale);
}

void RenderWidget::setStones(const std::vector<float>& newStones) {
  // The selection is kept only when the stone count is unchanged.
  if (newStones.size() != stones.size()) selectedStones.clear();
  stones = newStones;

  float minX = 1e9f;
  float minY = 1e9f;
  for (std::size_t i = 0; i < stoneCount(stones); ++i) {
    const Stone s = stoneAt(stones, i);
    if (!isPresent(s.x)) continue;
    minX = std::min(minX, s.x - s.visual_radius);
    minY = std::min(minY, s.y - s.visual_radius);
  }
  // A value below 1e8 means some stone was present; with none, the ruler origin stays where it
  // was.
  if (minX < 1e8f) {
    rulerOriginX = minX;
    rulerOriginY = minY;
  }
  update();
}

void RenderWidget::setStoneDiameter(float px) {
  stoneDiameterPx = px;
  update();
}

void RenderWidget::setPixelsPerMm(float ppm) {
  // A non-finite scale would stall the ruler's tick search, so it falls back to 1 like a non-positive one.
  pixelsPerMm = (ppm > 0.0f && std::isfinite(ppm)) ? ppm : 1.0f;
  update();
}

void RenderWidget::setMaskMode(bool on) {
  maskMode = on;
  setCursor((on && mouseInside) ? Qt::BlankCursor : Qt::ArrowCursor);
  update();
}

void RenderWidget::setMaskValue(int value) { maskValue = value; }

void RenderWidget::setBrushSize(int px) {
  brushSize = px;
  update();
}

void RenderWidget::setShowBackground(bool show) {
  showBackground = show;
  update();
}

void RenderWidget::setSmallColor(const QColor& color) {
  smallColor = color;
  update();
}

void RenderWidget::setLargeColor(const QColor& color) {
  largeColor = color;
  update();
}

void RenderWidget::setTexture(const QImage& image) {
  texture = image;
  hasTexture = !image.isNull();
  // The pixmap is made once per texture, here.
  if (hasTexture) texturePixmap = QPixmap::fromImage(image);
  update();
}

void RenderWidget::clearTexture() {
  hasTexture = false;
  texture = QImage();
  texturePixmap = QPixmap();
  update();
}

void RenderWidget::clearStones() {
  stones.clear();
  // shrink_to_fit also hands the list's memory back.
  stones.shrink_to_fit();
  selectedStones.clear();
  update();
}

void RenderWidget::rebuildMaskOverlay() {
  if (mask.empty()) return;
  if (mask.type() != CV_8UC1) return;  // labels are single bytes; other layouts have no overlay colours
  // The overlay is reallocated only when its size differs; all its pixels are then rewritten
  // below.
  if (maskOverlay.width() != mask.cols || maskOverlay.height() != mask.rows) {
    maskOverlay = QImage(mask.cols, mask.rows, QImage::Format_ARGB32);
  }
  renderMaskOverlay(mask, maskOverlay, cv::Rect(0, 0, mask.cols, mask.rows));
}

void RenderWidget::rebuildMaskOverlayArea(const cv::Rect& area) {
  if (mask.empty() || mask.type() != CV_8UC1) return;
  if (maskOverlay.width() != mask.cols || maskOverlay.height() != mask.rows) {
    rebuildMaskOverlay();
    return;
  }
  const cv::Rect inside = area & cv::Rect(0, 0, mask.cols, mask.rows);
  if (inside.empty()) return;
  // Writing the pixels changes the overlay's cache key. Passing the keys from before and after,
  // with the area, lets the paint cache redraw only that part.
  const qint64 before = maskOverlay.cacheKey();
  renderMaskOverlay(mask, maskOverlay, inside);
  paintCache->noteOverlayEdit(before, maskOverlay.cacheKey(),
                              QRect(inside.x, inside.y, inside.width, inside.height));
}

QRectF RenderWidget::stoneBounds() const {
  float minX = std::numeric_limits<float>::max();
  float minY = std::numeric_limits<float>::max();
  float maxX = std::numeric_limits<float>::lowest();
  float maxY = std::numeric_limits<float>::lowest();
  bool any = false;
  for (std::size_t i = 0; i < stoneCount(stones); ++i) {
    const Stone s = stoneAt(stones, i);
    if (!isPresent(s.x)) continue;
    const float x = s.x;
    const float y = s.y;
    const float r = s.visual_radius;
    minX = std::min(minX, x - r);
    minY = std::min(minY, y - r);
    maxX = std::max(maxX, x + r);
    maxY = std::max(maxY, y + r);
    any = true;
  }
  // With no present stone, the result is an empty rectangle at the origin.
  if (!any) return QRectF(0, 0, 0, 0);
  return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

QPointF RenderWidget::widgetToPicture(const QPointF& widgetPos) const {
  return viewTransform().toPicture(widgetPos);
}

QPointF RenderWidget::pictureToWidget(const QPointF& picturePoint) const {
  return viewTransform().toWidget(picturePoint);
}

// The device pixel ratio of view is not kept; viewTransform takes it as an argument instead.
void RenderWidget::setViewTransform(const ViewTransform& view) {
  zoom = view.zoom();
  panX = view.panX();
  panY = view.panY();
}

void RenderWidget::applyCursorRule() {
  // The cursor hides in mask or spray mode, unlike setMaskMode, which also checks whether the
  // mouse is inside.
  setCursor((maskMode || sprayMode) ? Qt::BlankCursor : Qt::ArrowCursor);
}
