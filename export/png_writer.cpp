#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSaveFile>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "export/exporters.h"
#include "export/png_encoder.h"
#include "export/writer_support.h"

using namespace export_detail;

namespace {

constexpr int kScale = 4;

// What one picture draws: the included stones in list order, with their size class.
struct Drawing {
  std::vector<std::uint32_t> stones;
  std::vector<bool> large;
  bool useTexture = false;
  bool holes = false;
  float holeRadius = 0.0f;
  QBrush largeBrush;
  QBrush smallBrush;
};

Drawing planDrawing(const ExportSettings& settings, WriteMode mode) {
  Drawing d;
  const std::size_t n = stoneCount(settings);
  d.large.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const StoneView s = stoneAt(settings, i);
    d.large[i] = isLarge(settings, s.visualRadius);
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

// Draws `stones` (list order) and then their holes on a picture whose first row is image row `top`,
// into its rows `clip` only.
void paint(QImage& image, int top, const QRect& clip, const ExportSettings& settings, const Drawing& d,
           const std::vector<std::uint32_t>& stones) {
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (clip != image.rect()) painter.setClipRect(clip);
  if (top != 0) painter.translate(0, -top);
  painter.scale(kScale, kScale);

  if (!d.useTexture) painter.setPen(Qt::NoPen);
  for (const std::uint32_t i : stones) {
    const StoneView s = stoneAt(settings, i);
    const float r = s.visualRadius;
    if (d.useTexture) {
      painter.drawImage(QRectF(s.x - r, s.y - r, r + r, r + r), settings.texture);
    } else {
      painter.setBrush(d.large[i] ? d.largeBrush : d.smallBrush);
      painter.drawEllipse(QPointF(s.x, s.y), r, r);
    }
  }

  if (d.holes) {
    QPen pen{QColor(Qt::red)};
    pen.setWidthF(1.0);
    // Width in picture pixels, so the ring scales with the picture.
    pen.setCosmetic(false);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const std::uint32_t i : stones) {
      const StoneView s = stoneAt(settings, i);
      painter.drawEllipse(QPointF(s.x, s.y), d.holeRadius, d.holeRadius);
    }
  }
  painter.end();
}

// Four image pixels per picture pixel: the file tells its true resolution, so it prints at the design's
// size. 0 when the scale gives no usable value.
int dotsPerMetre(const ExportSettings& settings) {
  const double dots = std::round(4000.0 * double(settings.pixelsPerMm));
  return dots >= 1.0 && dots <= double(INT_MAX) ? static_cast<int>(dots) : 0;
}

// The image rows that a stone and its hole can touch, from first to last; false when its position or
// size is no finite number.
bool rowsTouched(const ExportSettings& settings, const Drawing& d, std::uint32_t i, double& first,
                 double& last) {
  const StoneView s = stoneAt(settings, i);
  // The ring's pen reaches half a picture pixel beyond its radius; antialiasing one image pixel more.
  const double reach = std::max(double(s.visualRadius), d.holes ? double(d.holeRadius) + 0.5 : 0.0);
  first = std::floor(kScale * (double(s.y) - reach)) - 2.0;
  last = std::ceil(kScale * (double(s.y) + reach)) + 2.0;
  return std::isfinite(first) && std::isfinite(last) && std::isfinite(s.x);
}

}  // namespace

bool export_detail::writePngContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode) {
  // The product is checked in 64 bits: a fourfold size beyond int would overflow before QImage sees it.
  const qint64 width64 = qint64(settings.imageWidth) * kScale;
  const qint64 height64 = qint64(settings.imageHeight) * kScale;
  if (width64 <= 0 || height64 <= 0 || width64 > INT_MAX || height64 > INT_MAX) return false;
  const int width = static_cast<int>(width64);
  const int height = static_cast<int>(height64);

  const Drawing d = planDrawing(settings, mode);
  // The format that the file name's suffix names, as QImage::save would choose it.
  const QByteArray format = QFileInfo(file.fileName()).suffix().toLower().toLatin1();
  const bool png = format == "png";

  // Band by band: each band is drawn with the stones that reach into it, clipped to its rows. The band
  // picture starts up to `margin` rows above the band, so that every stone drawn on it lies at
  // non-negative coordinates, as on the whole picture: the drawing then gives the same pixels. A texture
  // is sampled through the band's offset and would not, so textured designs take the whole picture.
  const int bandRows = std::min(kPngBandRows, height);
  const int bands = (height + bandRows - 1) / bandRows;
  std::vector<std::vector<std::uint32_t>> bandStones(bands);
  double widest = 0.0;
  bool banded = png && !d.useTexture;
  for (const std::uint32_t i : d.stones) {
    if (!banded) break;
    double first = 0.0, last = 0.0;
    if (!rowsTouched(settings, d, i, first, last)) {
      banded = false;
      break;
    }
    widest = std::max(widest, last - first);
    if (last < 0.0 || first >= height) continue;
    const int from = static_cast<int>(std::max(first, 0.0)) / bandRows;
    const int to = static_cast<int>(std::min(last, double(height - 1))) / bandRows;
    for (int b = from; b <= to; ++b) bandStones[b].push_back(i);
  }
  const double margin = std::ceil(widest) + 2.0;
  if (banded && margin + bandRows < height) {
    const int marginRows = static_cast<int>(margin);
    QImage band(width, marginRows + bandRows, QImage::Format_ARGB32);
    if (band.isNull()) return false;
    if (!file.open(QIODevice::WriteOnly)) return false;
    PngRowEncoder encoder(file, width, height, dotsPerMetre(settings));
    if (!encoder.begin()) return false;
    for (int b = 0; b < bands; ++b) {
      const int top = b * bandRows;
      const int rows = std::min(bandRows, height - top);
      const int start = std::max(0, top - marginRows);
      const int offset = top - start;
      // Only the band's own rows are drawn and written.
      std::memset(band.scanLine(offset), 0, std::size_t(band.bytesPerLine()) * std::size_t(rows));
      paint(band, start, QRect(0, offset, width, rows), settings, d, bandStones[b]);
      for (int y = 0; y < rows; ++y) {
        if (!encoder.addRow(reinterpret_cast<const QRgb*>(band.constScanLine(offset + y)))) return false;
      }
    }
    return encoder.finish();
  }

  QImage image(width, height, QImage::Format_ARGB32);
  // Too large to allocate: nothing can be drawn or saved.
  if (image.isNull()) return false;
  image.fill(Qt::transparent);
  paint(image, 0, image.rect(), settings, d, d.stones);
  const int dots = dotsPerMetre(settings);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (png) {
    PngRowEncoder encoder(file, width, height, dots);
    if (!encoder.begin()) return false;
    for (int y = 0; y < height; ++y) {
      if (!encoder.addRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)))) return false;
    }
    return encoder.finish();
  }
  if (dots > 0) {
    image.setDotsPerMeterX(dots);
    image.setDotsPerMeterY(dots);
  }
  QImageWriter writer(&file, format);
  return writer.write(image);
}

bool writePNG(const ExportSettings& settings, const QString& path, WriteMode mode) {
  return writeAndCommit(settings, path, mode, writePngContent);
}
