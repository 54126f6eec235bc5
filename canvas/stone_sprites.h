#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QRgb>
#include <array>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "canvas/paint_workers.h"

class QPainter;

// Source-over blend of premultiplied pixels, rounded exactly as QPainter's raster engine rounds, so that
// a pixel drawn first onto transparency and then blended here equals the pixel drawn straight on.
inline QRgb blendPremultiplied(QRgb dst, QRgb src) {
  const uint alpha = qAlpha(src);
  if (alpha == 255) return src;
  const uint inverse = 255 - alpha;
  quint64 t = ((quint64(dst) | (quint64(dst) << 24)) & 0x00ff00ff00ff00ffULL) * inverse;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return src + (uint(t) | uint(t >> 24));
}

// Stones drawn once by QPainter into small sprites, one per look (colour or texture), radius, scale and
// sub-pixel offset, then blended into a frame in list order. The offset is rounded to 1/kSteps of a pixel.
// Only the sprites that a frame's stones need are drawn, together before they are blended, and those of
// plain discs on the paint workers: so a new scale (a zoom step) costs a fraction of a frame.
class StoneSprites {
 public:
  static constexpr int kSteps = 32;
  // Larger discs cost more to keep than to draw; so do looks beyond the memory budget.
  static constexpr double kMaxRadius = 16.0;
  static constexpr qsizetype kBudgetBytes = qsizetype(48) << 20;

  StoneSprites();
  ~StoneSprites();

  // Starts a frame: stones are blended into frame (RGB32 or premultiplied ARGB32), inside clip.
  void beginFrame(QImage& frame, const QRect& clip);
  // Records a stone of radius radius, drawn through a painter scaled by scale (picture to device pixels),
  // centred at device point (cx, cy): a disc of the colour, or the whole texture scaled into the disc's
  // square when texture is not null. The scale is part of the sprite because the painter flattens curves
  // by it. Returns false, recording nothing, when the stone is not one for sprites. The stone reaches the
  // frame when it is blended (flush or blendRecorded); texture must stay valid until its sprite is drawn.
  bool blend(const QColor& colour, const QPixmap* texture, double cx, double cy, double radius, double scale);
  // Stones recorded so far in this frame.
  size_t recorded() const { return placements_.size(); }
  // Draws the sprites that the recorded stones need: those of textures at once, those of discs as tasks
  // added to batch, which must run before any recorded stone is blended.
  void drawSprites(paint_workers::Batch& batch);
  // Blends the recorded stones from, up to to, in their order, into the rows top to bottom (exclusive) of
  // the frame. Their sprites must be drawn; stones of other rows may be blended at the same time.
  void blendRecorded(size_t from, size_t to, int top, int bottom) const;
  // Draws the sprites the recorded stones need and blends every stone not yet blended by flush, in order.
  void flush();
  // Ends the frame, forgetting the recorded stones, and drops sprites the frame did not use once there are
  // many.
  void endFrame();
  void clear();

 private:
  struct Atlas;
  struct Placement {
    Atlas* atlas;
    int index;      // cell
    int cell;       // the cell's side
    QPoint cellAt;  // frame position of the cell's top-left corner
  };
  using Key = std::tuple<qint64, quint64, double, double>;  // texture key (0: colour), colour, radius, scale
  Atlas* atlasFor(const Key& key, double deviceRadius);

  std::map<Key, std::unique_ptr<Atlas>> atlases_;
  qsizetype bytes_ = 0;
  // The looks of a frame come in runs, so the last few atlases are looked up first.
  static constexpr int kRecent = 4;
  std::array<std::pair<Key, Atlas*>, kRecent> recent_{};
  int nextRecent_ = 0;
  std::vector<Placement> placements_;
  size_t blended_ = 0;  // placements that flush has blended
  std::vector<std::pair<Atlas*, int>> missing_;
  std::vector<std::pair<Atlas*, int>> drawing_;  // the cells of the last drawSprites' tasks
  // Images of dropped atlases, kept for new ones of the same size: fresh memory costs a page fault
  // for every 4 KB touched, which is most of a new atlas's cost.
  std::vector<QImage> spares_;
  qsizetype spareBytes_ = 0;
  uchar* frameBits_ = nullptr;
  qsizetype frameStride_ = 0;
  QRect clip_;
};
