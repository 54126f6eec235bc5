/*
 * Renders stones by drawing each distinct look, radius, scale and sub-pixel offset once into an
 * atlas cell with QPainter, then blending those cells into a frame's raw pixels. blend only
 * records a placement and queues cells still Empty; drawSprites draws the queued cells, texture
 * cells on this thread and disc cells as worker tasks; blendRecorded or flush then copies each
 * placement's covered part into the frame. The calls run beginFrame, blend, drawSprites with its
 * batch run (or flush), blendRecorded, then endFrame. Atlas memory is counted in bytes_ against
 * kBudgetBytes, and images of atlases dropped at endFrame are kept as spares for new atlases of
 * the same side.
 */
#include "canvas/stone_sprites.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Both buffers are read as 4-byte pixels. Zero source pixels, the transparent rest of a cell, are
// skipped.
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
  // Moves the source corner by what the clip cut from the target's top-left; with at.x = -3 and a
  // clip starting at 0, target starts at 0 and from.x is srcRect.x + 3.
  const QPoint from = srcRect.topLeft() + (target.topLeft() - at);
  blendRows(dstBits + target.y() * dstStride + target.x() * 4, dstStride,
            src.constBits() + from.y() * src.bytesPerLine() + from.x() * 4, src.bytesPerLine(),
            target.width(), target.height());
}

// The smallest rectangle of cell that holds a pixel that is not transparent (empty when there is none).
QRect coveredPart(const QImage& image, const QRect& cell) {
  // The bounds start inverted so the first opaque pixel sets them; with none, right stays below
  // left and the returned QRect is empty.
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
  // blend places a cell's corner at the rounded-down centre minus half, so the disc plus one pixel
  // of slack fits on each side.
  int half = 0;  // distance from a cell's corner to its centre at offset 0, in whole pixels
  int cell = 0;
  QImage image;
  // Wanted marks a cell already queued in missing_, so a second stone at the same offset does not
  // queue it again.
  enum Cell : uchar { Empty, Wanted, Drawn };
  std::vector<uchar> cells;
  std::vector<QRect> covered;  // per cell, in atlas pixels
  bool used = false;
  // What a cell shows, set by each frame that uses the atlas.
  QColor colour;
  const QPixmap* texture = nullptr;
  double radius = 0.0;
  double scale = 1.0;

  // The atlas holds kSteps cells per row; with cell 9, index 33 is column 1, row 1, at (9, 9).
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
      // The sub-pixel offset of cell index is step / kSteps on each axis; index 33 centres its
      // disc 1/32 pixel right and down of (half, half).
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
    // The painter must end before its pixels are read for coverage.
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

// Returns null when a new atlas would exceed kBudgetBytes; blend then refuses the stone.
StoneSprites::Atlas* StoneSprites::atlasFor(const Key& key, double deviceRadius) {
  for (const auto& [recentKey, atlas] : recent_) {
    if (atlas && recentKey == key) return atlas;
  }
  auto found = atlases_.find(key);
  if (found == atlases_.end()) {
    auto atlas = std::make_unique<Atlas>();
    // For a device radius of 5.3: half 7, cell 15, atlas side 480 pixels, 921,600 bytes.
    atlas->half = static_cast<int>(std::ceil(deviceRadius)) + 1;
    atlas->cell = 2 * atlas->half + 1;
    const qsizetype side = qsizetype(atlas->cell) * kSteps;
    if (bytes_ + side * side * 4 > kBudgetBytes) return nullptr;
    bytes_ += side * side * 4;
    // Spares are matched by width alone, which is enough because atlases are square.
    const auto spare = std::find_if(spares_.begin(), spares_.end(),
                                    [side](const QImage& image) { return image.width() == side; });
    if (spare != spares_.end()) {
      spareBytes_ -= spare->sizeInBytes();
      atlas->image = std::move(*spare);
      spares_.erase(spare);
    } else {
      atlas->image = QImage(int(side), int(side), QImage::Format_ARGB32_Premultiplied);
    }
    // Transparent is all zero bytes; the toolkit's fill would wake its worker threads for this.
    std::memset(atlas->image.bits(), 0, atlas->image.sizeInBytes());
    atlas->cells.assign(kSteps * kSteps, Atlas::Empty);
    atlas->covered.assign(kSteps * kSteps, QRect());
    found = atlases_.emplace(key, std::move(atlas)).first;
  }
  Atlas* atlas = found->second.get();
  atlas->used = true;
  // recent_ is a ring of the last kRecent atlases looked up, replaced oldest first.
  recent_[nextRecent_] = {key, atlas};
  nextRecent_ = (nextRecent_ + 1) % kRecent;
  return atlas;
}

bool StoneSprites::blend(const QColor& colour, const QPixmap* texture, double cx, double cy, double radius,
                         double scale) {
  const double deviceRadius = radius * scale;
  // Written as negated comparisons so a NaN radius or scale is also rejected.
  if (!(radius > 0.0 && scale > 0.0 && deviceRadius <= kMaxRadius) || !std::isfinite(cx) ||
      !std::isfinite(cy))
    return false;
  // A textured stone is keyed by its pixmap's cache key with colour 0; a disc by its colour with
  // texture key 0.
  Atlas* atlas =
      atlasFor(Key{texture ? texture->cacheKey() : 0, texture ? 0 : quint64(colour.rgba64()), radius, scale},
               deviceRadius);
  if (!atlas) return false;
  // These are what drawCells reads when the cell is drawn later, so the last stone recorded for
  // the atlas decides the texture pointer used.
  atlas->colour = colour;
  atlas->texture = texture;
  atlas->radius = radius;
  atlas->scale = scale;

  double wholeX = std::floor(cx);
  double wholeY = std::floor(cy);
  // The fraction is rounded to the nearest step: cx = 10.4 gives step 13; cx = 10.99 rounds to 32,
  // which wraps to step 0 of pixel 11.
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
  // cellAt is the whole pixel minus half, so the cell's centre at half + step / kSteps lands on
  // (cx, cy).
  placements_.push_back(
      {atlas, index, atlas->cell,
       QPoint(static_cast<int>(wholeX) - atlas->half, static_cast<int>(wholeY) - atlas->half)});
  return true;
}

void StoneSprites::drawSprites(paint_workers::Batch& batch) {
  // drawing_ is kept after the previous call because that call's tasks point into it; it may only
  // be cleared once they have run.
  drawing_.clear();
  if (missing_.empty()) return;
  drawing_.swap(missing_);
  // Cells of one atlas side by side; disc cells in runs that the workers draw, each on an image of its
  // own over the atlas's pixels. Textures are pixmaps, which belong to this thread.
  std::stable_sort(drawing_.begin(), drawing_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  constexpr size_t kRunCells = 24;
  for (size_t begin = 0; begin < drawing_.size();) {
    Atlas* atlas = drawing_[begin].first;
    size_t end = begin;
    while (end < drawing_.size() && drawing_[end].first == atlas) ++end;
    if (atlas->texture) {
      atlas->drawCells(atlas->image, drawing_.data() + begin, drawing_.data() + end);
    } else {
      uchar* bits = atlas->image.bits();
      for (size_t from = begin; from < end; from += kRunCells) {
        const auto* first = drawing_.data() + from;
        const auto* last = drawing_.data() + std::min(end, from + kRunCells);
        // Each task wraps the same atlas bits in its own QImage, so every painter has its own
        // target while cells stay disjoint rectangles.
        batch.push_back([atlas, bits, first, last] {
          const QImage& image = atlas->image;
          QImage target(bits, image.width(), image.height(), image.bytesPerLine(), image.format());
          atlas->drawCells(target, first, last);
        });
      }
    }
    begin = end;
  }
}

void StoneSprites::blendRecorded(size_t from, size_t to, int top, int bottom) const {
  // Limits the blend to the rows from top up to bottom, exclusive, inside the frame's clip.
  const QRect rows = clip_ & QRect(clip_.left(), top, clip_.width(), bottom - top);
  if (rows.isEmpty()) return;
  const int firstRow = rows.top();
  const int lastRow = rows.bottom();
  for (size_t i = from; i < to; ++i) {
    const Placement& p = placements_[i];
    // Bands of rows blend at once, each passing over all stones: most are another band's.
    if (p.cellAt.y() > lastRow || p.cellAt.y() + p.cell <= firstRow) continue;
    const QRect& covered = p.atlas->covered[p.index];
    if (covered.isEmpty()) continue;
    const QRect cell = p.atlas->cellRect(p.index);
    // The covered part is placed at the same offset from the placement's corner as it has from its
    // cell's corner.
    blendInto(frameBits_, frameStride_, rows, p.atlas->image, covered,
              p.cellAt + (covered.topLeft() - cell.topLeft()));
  }
}

void StoneSprites::flush() {
  paint_workers::Batch batch;
  drawSprites(batch);
  paint_workers::run(batch);
  // Blends only placements recorded since the last flush, over the whole clip.
  blendRecorded(blended_, placements_.size(), clip_.top(), clip_.bottom() + 1);
  blended_ = placements_.size();
}

void StoneSprites::endFrame() {
  placements_.clear();
  blended_ = 0;
  drawing_.clear();
  // recent_ is emptied because the atlases it points to may be erased below.
  recent_.fill({});
  // Half the budget stays for the next frame's new looks (after a zoom step, say).
  if (bytes_ > kBudgetBytes / 2) {
    std::erase_if(atlases_, [this](auto& entry) {
      if (entry.second->used) return false;
      QImage& image = entry.second->image;
      bytes_ -= image.sizeInBytes();
      // Spares are capped at an eighth of the budget; an image beyond that is freed with its
      // atlas.
      if (spareBytes_ + image.sizeInBytes() <= kBudgetBytes / 8) {
        spareBytes_ += image.sizeInBytes();
        spares_.push_back(std::move(image));
      }
      return true;
    });
  }
  // used is reset after the erase so next frame's atlasFor calls mark afresh what that frame uses.
  for (auto& [key, atlas] : atlases_) atlas->used = false;
  frameBits_ = nullptr;
}

void StoneSprites::clear() {
  placements_.clear();
  blended_ = 0;
  missing_.clear();
  drawing_.clear();
  spares_.clear();
  spareBytes_ = 0;
  recent_.fill({});
  atlases_.clear();
  bytes_ = 0;
}
