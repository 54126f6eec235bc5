#include "canvas/stone_sprites.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "canvas/paint_workers.h"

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
  enum Cell : uchar { Empty, Wanted, Drawn };
  std::vector<uchar> cells;
  std::vector<QRect> covered;  // per cell, in atlas pixels
  bool used = false;
  // What a cell shows, set by each frame that uses the atlas.
  QColor colour;
  const QPixmap* texture = nullptr;
  double radius = 0.0;
  double scale = 1.0;

  QRect cellRect(int index) const { return QRect(index % kSteps * cell, index / kSteps * cell, cell, cell); }
  // Draws the given cells with a painter on target, an image over the atlas's pixels.
  void drawCells(QImage& target, const std::pair<Atlas*, int>* from, const std::pair<Atlas*, int>* to) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (auto it = from; it != to; ++it) {
      const int index = it->second;
      const QRect rect = cellRect(index);
      painter.resetTransform();
      painter.setClipRect(rect);
      painter.translate(rect.x() + half + double(index % kSteps) / kSteps,
                        rect.y() + half + double(index / kSteps) / kSteps);
      painter.scale(scale, scale);
      if (texture) {
        painter.drawPixmap(QRectF(-radius, -radius, 2 * radius, 2 * radius), *texture,
                           QRectF(texture->rect()));
      } else {
        painter.drawEllipse(QPointF(0, 0), radius, radius);
      }
    }
    painter.end();
    for (auto it = from; it != to; ++it) {
      covered[it->second] = coveredPart(image, cellRect(it->second));
      cells[it->second] = Drawn;
    }
  }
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
    // Transparent is all zero bytes; the toolkit's fill would wake its worker threads for this.
    std::memset(atlas->image.bits(), 0, atlas->image.sizeInBytes());
    atlas->cells.assign(kSteps * kSteps, Atlas::Empty);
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
  atlas->colour = colour;
  atlas->texture = texture;
  atlas->radius = radius;
  atlas->scale = scale;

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
  if (atlas->cells[index] == Atlas::Empty) {
    atlas->cells[index] = Atlas::Wanted;
    missing_.emplace_back(atlas, index);
  }
  placements_.push_back(
      {atlas, index, QPoint(static_cast<int>(wholeX) - atlas->half, static_cast<int>(wholeY) - atlas->half)});
  return true;
}

void StoneSprites::drawMissingCells() {
  if (missing_.empty()) return;
  // Cells of one atlas side by side; disc cells in runs that the workers draw, each on an image of its
  // own over the atlas's pixels. Textures are pixmaps, which belong to this thread.
  std::stable_sort(missing_.begin(), missing_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  struct Run {
    Atlas* atlas;
    uchar* bits;
    size_t from, to;
  };
  constexpr size_t kRunCells = 24;
  std::vector<Run> runs;
  for (size_t begin = 0; begin < missing_.size();) {
    Atlas* atlas = missing_[begin].first;
    size_t end = begin;
    while (end < missing_.size() && missing_[end].first == atlas) ++end;
    if (atlas->texture) {
      atlas->drawCells(atlas->image, &missing_[begin], missing_.data() + end);
    } else {
      uchar* bits = atlas->image.bits();
      for (size_t from = begin; from < end; from += kRunCells)
        runs.push_back({atlas, bits, from, std::min(end, from + kRunCells)});
    }
    begin = end;
  }
  paint_workers::run(static_cast<int>(runs.size()), [&](int i) {
    const Run& run = runs[i];
    const QImage& image = run.atlas->image;
    QImage target(run.bits, image.width(), image.height(), image.bytesPerLine(), image.format());
    run.atlas->drawCells(target, &missing_[run.from], missing_.data() + run.to);
  });
  missing_.clear();
}

void StoneSprites::flush() {
  drawMissingCells();
  for (const Placement& p : placements_) {
    const QRect& covered = p.atlas->covered[p.index];
    if (covered.isEmpty()) continue;
    const QRect cell = p.atlas->cellRect(p.index);
    blendInto(frameBits_, frameStride_, clip_, p.atlas->image, covered,
              p.cellAt + (covered.topLeft() - cell.topLeft()));
  }
  placements_.clear();
}

void StoneSprites::endFrame() {
  flush();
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
  placements_.clear();
  missing_.clear();
  recent_.fill({});
  atlases_.clear();
  bytes_ = 0;
}
