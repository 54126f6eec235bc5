#include "canvas/layer_cache.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "canvas/paint_workers.h"

namespace {

bool sameExceptPan(const LayerView& a, const LayerView& b) {
  return a.size == b.size && a.dpr == b.dpr && a.zoom == b.zoom && a.content == b.content && a.flag == b.flag;
}

bool sameExceptContent(const LayerView& a, const LayerView& b) {
  return a.size == b.size && a.dpr == b.dpr && a.zoom == b.zoom && a.panX == b.panX && a.panY == b.panY &&
         a.flag == b.flag;
}

// Whole logical pixels, so that strips start on whole logical coordinates at any device pixel ratio.
bool wholeShift(double delta, int limit, int dpr, int* deviceShift) {
  if (delta != std::round(delta) || std::fabs(delta) * dpr >= limit) return false;
  *deviceShift = static_cast<int>(delta) * dpr;
  return true;
}

// Moves the pixels of image inside area by (dx, dy); what moves out is lost, what is uncovered keeps
// stale pixels.
void scrollPixels(QImage& image, const QRect& area, int dx, int dy) {
  const qsizetype stride = image.bytesPerLine();
  uchar* bits = image.bits();
  const int rowBytes = (area.width() - std::abs(dx)) * 4;
  const int fromX = area.x() + (dx < 0 ? -dx : 0);
  const int toX = area.x() + (dx > 0 ? dx : 0);
  auto moveRow = [&](int y) {
    std::memmove(bits + y * stride + toX * 4, bits + (y - dy) * stride + fromX * 4, rowBytes);
  };
  if (dy > 0) {
    for (int y = area.bottom(); y >= area.y() + dy; --y) moveRow(y);
  } else {
    for (int y = area.y(); y <= area.bottom() + dy; ++y) moveRow(y);
  }
}

// Rows of at least this many device pixels go to one worker; fewer are not worth a thread.
constexpr int kBandRows = 32;

}  // namespace

void LayerCache::update(const LayerView& view, const QRect& panned, QImage::Format format, QRgb fill,
                        const Paint& paint, const LayerChange* change, paint_workers::Batch* batch,
                        const Direct& direct) {
  const QSize deviceSize = view.size * view.dpr;
  const bool sameImage = valid_ && image_.format() == format && image_.size() == deviceSize;
  if (sameImage && view == view_) return;
  paint_workers::Batch ownBatch;
  paint_workers::Batch& tasks = batch ? *batch : ownBatch;
  const Painting painting{fill, paint, direct};

  if (sameImage && change && view_.content == change->from && sameExceptContent(view, view_)) {
    // Whole rows, so that every span the painter fills starts where it starts in a whole layer.
    const QRect rows =
        QRect(change->area.topLeft() * view.dpr, change->area.size() * view.dpr) & image_.rect();
    view_ = view;
    if (!rows.isEmpty()) addRows(tasks, rows.top(), rows.bottom() + 1, painting);
  } else {
    const QRect area = QRect(panned.topLeft() * view.dpr, panned.size() * view.dpr) & image_.rect();
    int dx = 0;
    int dy = 0;
    if (sameImage && sameExceptPan(view, view_) && !area.isEmpty() &&
        wholeShift(double(view.panX) - double(view_.panX), area.width(), view.dpr, &dx) &&
        wholeShift(double(view.panY) - double(view_.panY), area.height(), view.dpr, &dy)) {
      scrollPixels(image_, area, dx, dy);
      view_ = view;
      // The strips must not overlap: their tasks may run at the same time.
      const int stripLeft = area.x() + std::max(dx, 0);
      const int stripWidth = area.width() - std::abs(dx);
      if (dx > 0) addPaint(tasks, QRect(area.x(), area.y(), dx, area.height()), painting);
      if (dx < 0) addPaint(tasks, QRect(area.right() + 1 + dx, area.y(), -dx, area.height()), painting);
      if (dy > 0) addPaint(tasks, QRect(stripLeft, area.y(), stripWidth, dy), painting);
      if (dy < 0) addPaint(tasks, QRect(stripLeft, area.bottom() + 1 + dy, stripWidth, -dy), painting);
    } else {
      if (!sameImage) image_ = QImage(deviceSize, format);
      image_.setDevicePixelRatio(view.dpr);
      view_ = view;
      valid_ = true;
      addRows(tasks, 0, image_.height(), painting);
    }
  }
  if (!batch) paint_workers::run(ownBatch);
}

// Draws the part deviceArea of the layer: the painter works on an image of the layer's own pixels and
// transform, its drawing confined by the engine's system clip to what direct has not filled.
void LayerCache::paintArea(uchar* bits, const QRect& deviceArea, const Painting& painting) const {
  const qsizetype stride = image_.bytesPerLine();
  QImage part(bits, image_.width(), image_.height(), stride, image_.format());
  part.setDevicePixelRatio(image_.devicePixelRatio());
  const QRect direct = painting.direct ? painting.direct(part, deviceArea) : QRect();
  const QRegion rest = QRegion(deviceArea).subtracted(QRegion(direct));
  if (rest.isEmpty()) return;
  for (const QRect& cleared : rest) {
    for (int y = cleared.top(); y <= cleared.bottom(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
      std::fill(row + cleared.left(), row + cleared.right() + 1, painting.fill);
    }
  }
  part.paintEngine()->setSystemClip(rest);
  QPainter painter(&part);
  painting.paint(painter);
}

void LayerCache::addPaint(paint_workers::Batch& batch, const QRect& deviceArea, const Painting& painting) {
  uchar* bits = image_.bits();  // detaches here, before the workers share the pixels
  batch.push_back([this, bits, deviceArea, painting] { paintArea(bits, deviceArea, painting); });
}

void LayerCache::addRows(paint_workers::Batch& batch, int top, int bottom, const Painting& painting) {
  const int rows = bottom - top;
  const int bands = std::clamp(rows / kBandRows, 1, 2 * paint_workers::threads());
  for (int band = 0; band < bands; ++band) {
    const int from = top + rows * band / bands;
    const int to = top + rows * (band + 1) / bands;
    addPaint(batch, QRect(0, from, image_.width(), to - from), painting);
  }
}

void LayerCache::clear() {
  image_ = QImage();
  valid_ = false;
}
