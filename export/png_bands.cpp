#include "export/png_bands.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace export_detail {

namespace {

constexpr int kScale = kPngScale;

// Above this many image rows a disc is drawn faster in one call than in row pieces, each of which
// rasterises it from its top down. A ring costs a stroke per call, so smaller ones already count.
constexpr int kBigDiscRows = 256;
constexpr int kBigRingRows = 48;
constexpr int kRingRows = 8;
// A band grows over big shapes while its picture, with the rows above it, stays within four times the
// tallest of them or within 8 MB: few shapes are then cut, the memory stays in proportion to them,
// and a small picture is drawn in one band.
constexpr int kTallBandShapes = 4;
constexpr qint64 kTallBandBytes = qint64(8) << 20;

// Image rows of a shape reaching `reach` picture pixels around row y: the painter's antialiasing
// touches one image pixel beyond, rounding one more. False when the shape's place or size is no
// finite number.
bool shapeRows(float x, float y, double reach, int height, Shape& shape) {
  const double first = std::floor(kScale * (double(y) - reach)) - 2.0;
  const double last = std::ceil(kScale * (double(y) + reach)) + 2.0;
  if (!std::isfinite(first) || !std::isfinite(last) || !std::isfinite(x)) return false;
  shape.first = static_cast<int>(std::max(first, -1.0));
  shape.last = static_cast<int>(std::min(last, double(height)));
  return true;
}

}  // namespace

Drawing planDrawing(const ExportSettings& settings, WriteMode mode) {
  Drawing d;
  const std::size_t n = stoneCount(settings);
  d.large.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Stone s = stoneAt(settings, i);
    d.large[i] = isLarge(settings, s.visual_radius);
    if (isIncluded(mode, s.x, d.large[i])) d.stones.push_back(static_cast<std::uint32_t>(i));
  }
  d.useTexture = settings.hasTexture && !settings.texture.isNull();
  d.holes = settings.addVacuumHoles;
  d.holeRadius = settings.vacuumHoleSize * settings.pixelsPerMm * 0.5f;
  // A size whose radius overflows counts as 0, like a size that is no number.
  if (!std::isfinite(d.holeRadius)) d.holeRadius = 0.0f;
  d.largeBrush = QBrush(settings.largeColor);
  d.smallBrush = QBrush(settings.smallColor);
  return d;
}

bool planBands(const ExportSettings& settings, const Drawing& d, int width, int height, int bandRows,
               BandPlan& plan) {
  const std::size_t n = d.stones.size();
  plan.discs.resize(n);
  plan.rings.resize(d.holes ? n : 0);
  // A flipped disc or ring, of negative radius, is drawn as large as its unflipped one.
  const double ringReach = std::fabs(double(d.holeRadius)) + 0.5;  // half the pen beyond the radius
  int tallestBig = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Stone s = stoneAt(settings, d.stones[k]);
    Shape& disc = plan.discs[k];
    if (!shapeRows(s.x, s.y, std::fabs(double(s.visual_radius)), height, disc)) return false;
    disc.big = disc.last - disc.first + 1 > kBigDiscRows;
    if (disc.big) tallestBig = std::max(tallestBig, disc.last - disc.first + 1);
    if (!d.holes) continue;
    Shape& ring = plan.rings[k];
    if (!shapeRows(s.x, s.y, ringReach, height, ring)) return false;
    ring.big = ring.last - ring.first + 1 > kBigRingRows;
    if (ring.big) tallestBig = std::max(tallestBig, ring.last - ring.first + 1);
  }

  // Per line between two row pieces: how many big shapes a cut there goes through. And how far above
  // a line the shapes reaching across it begin: every band picture starts that many rows above its
  // band, so that the band's own rows always lie at the same place in it and stay in the cache.
  const int pieceRows = kPngBandRows;
  const int lines = (height + pieceRows - 1) / pieceRows + 1;
  std::vector<int> crossing(lines + 1, 0);
  int& margin = plan.margin;
  auto mark = [&](const Shape& shape) {
    if (shape.last < 0 || shape.first >= height) return;
    // Lines c with first < c * pieceRows <= last.
    const int from = std::max(0, shape.first) / pieceRows + 1;
    const int to = std::min(shape.last, height - 1) / pieceRows;
    if (from > to) return;
    if (shape.big) {
      crossing[from] += 1;
      crossing[to + 1] -= 1;
    }
    margin = std::max(margin, to * pieceRows - std::max(0, shape.first));
  };
  for (const Shape& shape : plan.discs) mark(shape);
  for (const Shape& shape : plan.rings) mark(shape);
  for (int c = 1; c < lines; ++c) crossing[c] += crossing[c - 1];

  const qint64 budget =
      std::max(kTallBandBytes / (qint64(width) * 4), qint64(kTallBandShapes) * tallestBig + pieceRows);
  std::vector<int> bandOfPiece((height + pieceRows - 1) / pieceRows);
  for (int top = 0; top < height;) {
    const int start = std::max(0, top - margin);
    int bottom = int(std::min(qint64(top) + std::max(bandRows, pieceRows), qint64(height)));
    while (bottom < height && crossing[bottom / pieceRows] > 0 &&
           std::min(bottom + pieceRows, height) - start <= budget) {
      bottom = std::min(bottom + pieceRows, height);
    }
    for (int p = top / pieceRows; p * pieceRows < bottom; ++p)
      bandOfPiece[p] = static_cast<int>(plan.bands.size());
    Band band;
    band.top = top;
    band.rows = bottom - top;
    band.start = start;
    plan.pictureRows = std::max(plan.pictureRows, bottom - start);
    plan.bands.push_back(std::move(band));
    top = bottom;
  }

  auto assign = [&](const std::vector<Shape>& shapes, std::vector<std::uint32_t> Band::*list) {
    for (std::size_t k = 0; k < shapes.size(); ++k) {
      const Shape& shape = shapes[k];
      if (shape.last < 0 || shape.first >= height) continue;
      const int from = bandOfPiece[std::max(0, shape.first) / pieceRows];
      const int to = bandOfPiece[std::min(shape.last, height - 1) / pieceRows];
      for (int b = from; b <= to; ++b) (plan.bands[b].*list).push_back(static_cast<std::uint32_t>(k));
    }
  };
  assign(plan.discs, &Band::discs);
  assign(plan.rings, &Band::rings);
  return true;
}

BandPlan wholePicturePlan(const Drawing& d, int height) {
  BandPlan plan;
  const std::size_t n = d.stones.size();
  Band band;
  band.rows = height;
  plan.pictureRows = height;
  Shape whole{0, height - 1, true};
  plan.discs.assign(n, whole);
  if (d.holes) plan.rings.assign(n, whole);
  for (std::size_t k = 0; k < n; ++k) band.discs.push_back(static_cast<std::uint32_t>(k));
  if (d.holes) band.rings = band.discs;
  plan.bands.push_back(std::move(band));
  return plan;
}

namespace {

// Paints on image rows [from, to) of a band picture whose first row is image row `pictureTop`, only
// on the rows from `clipFrom` on. The rows are a picture of their own to the painter, so that it
// rasterises no shape beyond them.
class RowPainter {
 public:
  RowPainter(QImage& picture, int pictureTop, int from, int to, int clipFrom)
      : rows_(picture.scanLine(from - pictureTop), picture.width(), to - from, picture.bytesPerLine(),
              QImage::Format_ARGB32),
        painter_(&rows_) {
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (clipFrom > from) painter_.setClipRect(QRect(0, clipFrom - from, rows_.width(), to - clipFrom));
    if (from != 0) painter_.translate(0, -from);
    painter_.scale(kScale, kScale);
  }

  QPainter& painter() { return painter_; }

 private:
  QImage rows_;
  QPainter painter_;
};

void drawDisc(QPainter& painter, const ExportSettings& settings, const Drawing& d, std::uint32_t i) {
  const Stone s = stoneAt(settings, i);
  const float r = s.visual_radius;
  if (d.useTexture) {
    painter.drawImage(QRectF(s.x - r, s.y - r, r + r, r + r), settings.texture);
  } else {
    painter.setBrush(d.large[i] ? d.largeBrush : d.smallBrush);
    painter.drawEllipse(QPointF(s.x, s.y), r, r);
  }
}

void setRingPen(QPainter& painter) {
  QPen pen{QColor(Qt::red)};
  pen.setWidthF(1.0);
  // Width in picture pixels, so the ring scales with the picture.
  pen.setCosmetic(false);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
}

}  // namespace

void paintBand(QImage& picture, const ExportSettings& settings, const Drawing& d, const BandPlan& plan,
               const Band& b, bool ringsInPieces) {
  const int bottom = b.top + b.rows;
  RowPainter band(picture, b.start, b.start, bottom, b.top);
  if (!d.useTexture) band.painter().setPen(Qt::NoPen);
  // In a band taller than a row piece, small discs are drawn piece by piece, each piece painted as a
  // band of its own: the painter then rasterises them as far as in a band of one piece, and fills them
  // on the calling thread, where a whole disc would be handed to its thread pool for more than the
  // filling costs.
  std::vector<std::unique_ptr<RowPainter>> pieces((b.rows + kPngBandRows - 1) / kPngBandRows);
  auto piece = [&](int p) -> QPainter& {
    if (!pieces[p]) {
      const int top = b.top + p * kPngBandRows;
      pieces[p] = std::make_unique<RowPainter>(picture, b.start, std::max(b.start, top - plan.margin),
                                               std::min(top + kPngBandRows, bottom), top);
      pieces[p]->painter().setPen(Qt::NoPen);
    }
    return pieces[p]->painter();
  };
  for (const std::uint32_t k : b.discs) {
    const Shape& disc = plan.discs[k];
    if (disc.big || pieces.size() == 1) {
      drawDisc(band.painter(), settings, d, d.stones[k]);
      continue;
    }
    const int last = (std::min(bottom, disc.last + 1) - 1 - b.top) / kPngBandRows;
    for (int p = (std::max(b.top, disc.first) - b.top) / kPngBandRows; p <= last; ++p) {
      drawDisc(piece(p), settings, d, d.stones[k]);
    }
  }
  if (b.rings.empty()) return;
  QPainter& painter = band.painter();
  setRingPen(painter);
  // Small rings likewise, in pieces of kRingRows rows when asked: a ring's edges give many more spans
  // per row than a disc's, and the painter's thread pool would be shared by every band drawn at the
  // same time. Each piece's picture starts where the one of its row piece would.
  std::vector<std::unique_ptr<RowPainter>> ringPieces((b.rows + kRingRows - 1) / kRingRows);
  auto ringPiece = [&](int p) -> QPainter& {
    if (!ringPieces[p]) {
      const int top = b.top + p * kRingRows;
      const int lineAbove = top / kPngBandRows * kPngBandRows;
      ringPieces[p] =
          std::make_unique<RowPainter>(picture, b.start, std::max(b.start, lineAbove - plan.margin),
                                       std::min(top + kRingRows, bottom), top);
      setRingPen(ringPieces[p]->painter());
    }
    return ringPieces[p]->painter();
  };
  for (const std::uint32_t k : b.rings) {
    const Stone s = stoneAt(settings, d.stones[k]);
    const Shape& ring = plan.rings[k];
    if (!ringsInPieces || ring.big || ringPieces.size() == 1) {
      painter.drawEllipse(QPointF(s.x, s.y), d.holeRadius, d.holeRadius);
      continue;
    }
    const int last = (std::min(bottom, ring.last + 1) - 1 - b.top) / kRingRows;
    for (int p = (std::max(b.top, ring.first) - b.top) / kRingRows; p <= last; ++p) {
      ringPiece(p).drawEllipse(QPointF(s.x, s.y), d.holeRadius, d.holeRadius);
    }
  }
}

int dotsPerMetre(const ExportSettings& settings) {
  const double dots = std::round(4000.0 * double(settings.pixelsPerMm));
  return dots >= 1.0 && dots <= double(INT_MAX) ? static_cast<int>(dots) : 0;
}

}  // namespace export_detail
