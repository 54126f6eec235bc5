#include "canvas/layer_cache.h"

#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool sameExceptPan(const LayerView& a, const LayerView& b) {
  return a.size == b.size && a.dpr == b.dpr && a.zoom == b.zoom && a.content == b.content && a.flag == b.flag;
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

}  // namespace

void LayerCache::update(const LayerView& view, const QRect& panned, QImage::Format format, QRgb fill,
                        const Paint& paint) {
  const QSize deviceSize = view.size * view.dpr;
  const bool sameImage = valid_ && image_.format() == format && image_.size() == deviceSize;
  if (sameImage && view == view_) return;

  const QRect area = QRect(panned.topLeft() * view.dpr, panned.size() * view.dpr) & image_.rect();
  int dx = 0;
  int dy = 0;
  if (sameImage && sameExceptPan(view, view_) && !area.isEmpty() &&
      wholeShift(double(view.panX) - double(view_.panX), area.width(), view.dpr, &dx) &&
      wholeShift(double(view.panY) - double(view_.panY), area.height(), view.dpr, &dy)) {
    scrollPixels(image_, area, dx, dy);
    view_ = view;
    if (dx > 0) paintArea(QRect(area.x(), area.y(), dx, area.height()), fill, paint);
    if (dx < 0) paintArea(QRect(area.right() + 1 + dx, area.y(), -dx, area.height()), fill, paint);
    if (dy > 0) paintArea(QRect(area.x(), area.y(), area.width(), dy), fill, paint);
    if (dy < 0) paintArea(QRect(area.x(), area.bottom() + 1 + dy, area.width(), -dy), fill, paint);
    return;
  }

  if (!sameImage) image_ = QImage(deviceSize, format);
  image_.setDevicePixelRatio(view.dpr);
  image_.fill(fill);
  {
    QPainter painter(&image_);
    paint(painter);
  }
  view_ = view;
  valid_ = true;
}

void LayerCache::paintArea(const QRect& deviceArea, QRgb fill, const Paint& paint) {
  QImage area(deviceArea.size(), image_.format());
  area.setDevicePixelRatio(image_.devicePixelRatio());
  area.fill(fill);
  {
    QPainter painter(&area);
    const double dpr = image_.devicePixelRatio();
    painter.translate(-deviceArea.x() / dpr, -deviceArea.y() / dpr);
    paint(painter);
  }
  const qsizetype rowBytes = qsizetype(deviceArea.width()) * 4;
  for (int y = 0; y < deviceArea.height(); ++y) {
    std::memcpy(image_.scanLine(deviceArea.y() + y) + deviceArea.x() * 4, area.constScanLine(y), rowBytes);
  }
}

void LayerCache::clear() {
  image_ = QImage();
  valid_ = false;
}
