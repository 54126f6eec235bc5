#include "canvas/stone_sprites.h"

#include <QPainter>
#include <cmath>
#include <vector>

namespace {

void blendRows(uchar* dst, qsizetype dstStride, const uchar* src, qsizetype srcStride, int width,
               int height) {
  for (int row = 0; row < height; ++row) {
    auto* d = reinterpret_cast<QRgb*>(dst + row * dstStride);
    const auto* s = reinterpret_cast<const QRgb*>(src + row * srcStride);
    for (int x = 0; x < width; ++x) {
      if (s[x] != 0) d[x] = blendPremultiplied(d[x], s[x]);
    }
  }
}

}  // namespace

void blendImage(QImage& dst, const QImage& src, const QRect& srcRect, QPoint at, const QRect& clip) {
  const QRect target = QRect(at, srcRect.size()) & clip & dst.rect();
  if (target.isEmpty()) return;
  const QPoint from = srcRect.topLeft() + (target.topLeft() - at);
  uchar* d = dst.bits() + target.y() * dst.bytesPerLine() + target.x() * 4;
  const uchar* s = src.constBits() + from.y() * src.bytesPerLine() + from.x() * 4;
  blendRows(d, dst.bytesPerLine(), s, src.bytesPerLine(), target.width(), target.height());
}

struct StoneSprites::Atlas {
  int half = 0;  // distance from a cell's corner to its centre at offset 0, in whole pixels
  int cell = 0;
  QImage image;
  std::vector<bool> drawn;
  std::unique_ptr<QPainter> painter;  // open while a frame draws new cells
  bool used = false;
};

StoneSprites::StoneSprites() = default;
StoneSprites::~StoneSprites() { clear(); }

bool StoneSprites::blend(QImage& frame, const QRect& clip, const QColor& colour, const QPixmap* texture,
                         double cx, double cy, double radius, double scale) {
  const double deviceRadius = radius * scale;
  if (!(radius > 0.0 && scale > 0.0 && deviceRadius <= kMaxRadius) || !std::isfinite(cx) ||
      !std::isfinite(cy))
    return false;
  const Key key{texture ? texture->cacheKey() : 0, texture ? 0 : quint64(colour.rgba64()), radius, scale};
  auto found = atlases_.find(key);
  if (found == atlases_.end()) {
    if (atlases_.size() >= kMaxAtlases) return false;
    auto atlas = std::make_unique<Atlas>();
    atlas->half = static_cast<int>(std::ceil(deviceRadius)) + 1;
    atlas->cell = 2 * atlas->half + 1;
    atlas->image = QImage(atlas->cell * kSteps, atlas->cell * kSteps, QImage::Format_ARGB32_Premultiplied);
    atlas->image.fill(Qt::transparent);
    atlas->drawn.assign(kSteps * kSteps, false);
    found = atlases_.emplace(key, std::move(atlas)).first;
  }
  Atlas& atlas = *found->second;
  atlas.used = true;

  double wholeX = std::floor(cx);
  double wholeY = std::floor(cy);
  int stepX = static_cast<int>(std::lround((cx - wholeX) * kSteps));
  int stepY = static_cast<int>(std::lround((cy - wholeY) * kSteps));
  if (stepX == kSteps) {
    stepX = 0;
    wholeX += 1.0;
  }
  if (stepY == kSteps) {
    stepY = 0;
    wholeY += 1.0;
  }
  const QRect cellRect(stepX * atlas.cell, stepY * atlas.cell, atlas.cell, atlas.cell);
  if (!atlas.drawn[stepY * kSteps + stepX]) {
    if (!atlas.painter) {
      atlas.painter = std::make_unique<QPainter>(&atlas.image);
      atlas.painter->setRenderHint(QPainter::Antialiasing);
      atlas.painter->setRenderHint(QPainter::SmoothPixmapTransform);
      atlas.painter->setPen(Qt::NoPen);
      atlas.painter->setBrush(colour);
    }
    atlas.painter->resetTransform();
    atlas.painter->setClipRect(cellRect);
    atlas.painter->translate(cellRect.x() + atlas.half + double(stepX) / kSteps,
                             cellRect.y() + atlas.half + double(stepY) / kSteps);
    atlas.painter->scale(scale, scale);
    if (texture) {
      atlas.painter->drawPixmap(QRectF(-radius, -radius, 2 * radius, 2 * radius), *texture,
                                QRectF(texture->rect()));
    } else {
      atlas.painter->drawEllipse(QPointF(0, 0), radius, radius);
    }
    atlas.drawn[stepY * kSteps + stepX] = true;
  }
  const QPoint at(static_cast<int>(wholeX) - atlas.half, static_cast<int>(wholeY) - atlas.half);
  blendImage(frame, atlas.image, cellRect, at, clip);
  return true;
}

void StoneSprites::endFrame() {
  for (auto& [key, atlas] : atlases_) atlas->painter.reset();
  if (atlases_.size() > kMaxAtlases / 2) {
    std::erase_if(atlases_, [](const auto& entry) { return !entry.second->used; });
  }
  for (auto& [key, atlas] : atlases_) atlas->used = false;
}

void StoneSprites::clear() {
  for (auto& [key, atlas] : atlases_) atlas->painter.reset();
  atlases_.clear();
}
