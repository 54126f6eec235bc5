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

// Blends the part srcRect of src, placed with its top-left at at, into the pixels of a frame inside clip.
void blendInto(uchar* dstBits, qsizetype dstStride, const QRect& clip, const QImage& src,
               const QRect& srcRect, QPoint at) {
  const QRect target = QRect(at, srcRect.size()) & clip;
  if (target.isEmpty()) return;
  const QPoint from = srcRect.topLeft() + (target.topLeft() - at);
  blendRows(dstBits + target.y() * dstStride + target.x() * 4, dstStride,
            src.constBits() + from.y() * src.bytesPerLine() + from.x() * 4, src.bytesPerLine(),
            target.width(), target.height());
}

// The smallest rectangle of cell that holds a pixel that is not transparent (empty when there is none).
QRect coveredPart(const QImage& image, const QRect& cell) {
  int left = cell.right() + 1;
  int right = cell.left() - 1;
  int top = cell.bottom() + 1;
  int bottom = cell.top() - 1;
  for (int y = cell.top(); y <= cell.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = cell.left(); x <= cell.right(); ++x) {
      if (row[x] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

struct StoneSprites::Atlas {
  int half = 0;  // distance from a cell's corner to its centre at offset 0, in whole pixels
  int cell = 0;
  QImage image;
  std::vector<bool> drawn;
  std::vector<QRect> covered;         // per cell, in atlas pixels
  std::unique_ptr<QPainter> painter;  // open while a frame draws new cells
  bool used = false;
};

StoneSprites::StoneSprites() = default;
StoneSprites::~StoneSprites() { clear(); }

void StoneSprites::beginFrame(QImage& frame, const QRect& clip) {
  frameBits_ = frame.bits();
  frameStride_ = frame.bytesPerLine();
  clip_ = clip & frame.rect();
}

StoneSprites::Atlas* StoneSprites::atlasFor(const Key& key, double deviceRadius) {
  for (const auto& [recentKey, atlas] : recent_) {
    if (atlas && recentKey == key) return atlas;
  }
  auto found = atlases_.find(key);
  if (found == atlases_.end()) {
    auto atlas = std::make_unique<Atlas>();
    atlas->half = static_cast<int>(std::ceil(deviceRadius)) + 1;
    atlas->cell = 2 * atlas->half + 1;
    const qsizetype side = qsizetype(atlas->cell) * kSteps;
    if (bytes_ + side * side * 4 > kBudgetBytes) return nullptr;
    bytes_ += side * side * 4;
    atlas->image = QImage(int(side), int(side), QImage::Format_ARGB32_Premultiplied);
    atlas->image.fill(Qt::transparent);
    atlas->drawn.assign(kSteps * kSteps, false);
    atlas->covered.assign(kSteps * kSteps, QRect());
    found = atlases_.emplace(key, std::move(atlas)).first;
  }
  Atlas* atlas = found->second.get();
  atlas->used = true;
  recent_[nextRecent_] = {key, atlas};
  nextRecent_ = (nextRecent_ + 1) % kRecent;
  return atlas;
}

bool StoneSprites::blend(const QColor& colour, const QPixmap* texture, double cx, double cy, double radius,
                         double scale) {
  const double deviceRadius = radius * scale;
  if (!(radius > 0.0 && scale > 0.0 && deviceRadius <= kMaxRadius) || !std::isfinite(cx) ||
      !std::isfinite(cy))
    return false;
  Atlas* atlas =
      atlasFor(Key{texture ? texture->cacheKey() : 0, texture ? 0 : quint64(colour.rgba64()), radius, scale},
               deviceRadius);
  if (!atlas) return false;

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
  const int index = stepY * kSteps + stepX;
  const QRect cellRect(stepX * atlas->cell, stepY * atlas->cell, atlas->cell, atlas->cell);
  if (!atlas->drawn[index]) {
    if (!atlas->painter) {
      atlas->painter = std::make_unique<QPainter>(&atlas->image);
      atlas->painter->setRenderHint(QPainter::Antialiasing);
      atlas->painter->setRenderHint(QPainter::SmoothPixmapTransform);
      atlas->painter->setPen(Qt::NoPen);
      atlas->painter->setBrush(colour);
    }
    QPainter& painter = *atlas->painter;
    painter.resetTransform();
    painter.setClipRect(cellRect);
    painter.translate(cellRect.x() + atlas->half + double(stepX) / kSteps,
                      cellRect.y() + atlas->half + double(stepY) / kSteps);
    painter.scale(scale, scale);
    if (texture) {
      painter.drawPixmap(QRectF(-radius, -radius, 2 * radius, 2 * radius), *texture, QRectF(texture->rect()));
    } else {
      painter.drawEllipse(QPointF(0, 0), radius, radius);
    }
    atlas->drawn[index] = true;
    atlas->covered[index] = coveredPart(atlas->image, cellRect);
  }
  const QRect& covered = atlas->covered[index];
  const QPoint at(static_cast<int>(wholeX) - atlas->half + (covered.x() - cellRect.x()),
                  static_cast<int>(wholeY) - atlas->half + (covered.y() - cellRect.y()));
  if (!covered.isEmpty()) blendInto(frameBits_, frameStride_, clip_, atlas->image, covered, at);
  return true;
}

void StoneSprites::endFrame() {
  for (auto& [key, atlas] : atlases_) atlas->painter.reset();
  recent_.fill({});
  // Half the budget stays for the next frame's new looks (after a zoom step, say).
  if (bytes_ > kBudgetBytes / 2) {
    std::erase_if(atlases_, [this](const auto& entry) {
      if (entry.second->used) return false;
      bytes_ -= entry.second->image.sizeInBytes();
      return true;
    });
  }
  for (auto& [key, atlas] : atlases_) atlas->used = false;
  frameBits_ = nullptr;
}

void StoneSprites::clear() {
  for (auto& [key, atlas] : atlases_) atlas->painter.reset();
  recent_.fill({});
  atlases_.clear();
  bytes_ = 0;
}
