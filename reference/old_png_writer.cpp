/*
 * Three earlier PNG content steps, each handed to writeAndCommit to fill the save file. The
 * whole-picture step saves referencePngDrawing's image with QImageWriter. The banded step sorts
 * stones into the bands their reach touches, paints each band at four times size into an image
 * with margin rows above it, and streams the band's rows to PngRowEncoder. The serial step draws
 * the plan from planDrawing and planBands with paintBand. All three set the resolution from
 * dotsPerMetre.
 */
#include "reference/old_png_writer.h"

#include <QBrush>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "export/png_bands.h"
#include "export/png_encoder.h"
#include "export/writer_support.h"
#include "reference/png_plain_drawing.h"

namespace old_png_writer {

namespace {

void paint(QImage& image, int top, const QRect& clip, const ExportSettings& settings,
           const std::vector<std::uint32_t>& stones) {
  using namespace export_detail;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (clip != image.rect()) painter.setClipRect(clip);
  if (top != 0) painter.translate(0, -top);
  // Translating by -top and then scaling by 4 puts picture row y at band row 4y - top: y = 10 with
  // top = 32 lands at 8.
  painter.scale(4, 4);
  const QBrush largeBrush(settings.largeColor);
  const QBrush smallBrush(settings.smallColor);
  painter.setPen(Qt::NoPen);
  for (const std::uint32_t i : stones) {
    const Stone s = stoneAt(settings, i);
    painter.setBrush(isLarge(settings, s.visual_radius) ? largeBrush : smallBrush);
    painter.drawEllipse(QPointF(s.x, s.y), s.visual_radius, s.visual_radius);
  }
  // Holes are drawn after every stone, so each ring lies over the stones. holeRadius is half the
  // hole size in picture pixels: 1 mm at 10 px/mm gives 5.
  if (settings.addVacuumHoles) {
    setReferenceRingPen(painter);
    const float holeRadius = settings.vacuumHoleSize * settings.pixelsPerMm * 0.5f;
    for (const std::uint32_t i : stones) {
      const Stone s = stoneAt(settings, i);
      painter.drawEllipse(QPointF(s.x, s.y), holeRadius, holeRadius);
    }
  }
}

int dotsPerMetre(const ExportSettings& settings) {
  // Pixels per mm times 1000 per metre times the scale of 4: 2.5 px/mm gives 10000.
  return static_cast<int>(std::round(4000.0 * double(settings.pixelsPerMm)));
}

bool wholePictureContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode) {
  QImage image = referencePngDrawing(settings, mode);
  image.setDotsPerMeterX(dotsPerMetre(settings));
  image.setDotsPerMeterY(dotsPerMetre(settings));
  if (image.isNull() || !file.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&file, "png");
  return writer.write(image);
}

bool sixteenRowBandsContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode) {
  using namespace export_detail;
  const int width = settings.imageWidth * 4;
  const int height = settings.imageHeight * 4;
  const int dots = dotsPerMetre(settings);
  const float holeRadius = settings.vacuumHoleSize * settings.pixelsPerMm * 0.5f;
  const int bandRows = std::min(kPngBandRows, height);
  // Rounded-up band count: with bands of 16 rows, a 100-row picture has 7 bands, the last one 4
  // rows tall.
  const int bands = (height + bandRows - 1) / bandRows;
  std::vector<std::vector<std::uint32_t>> bandStones(bands);
  double widest = 0.0;
  for (std::uint32_t i = 0; i < stoneCount(settings); ++i) {
    const Stone s = stoneAt(settings, i);
    if (s.x < 0.0f) continue;
    const double reach =
        std::max(double(s.visual_radius), settings.addVacuumHoles ? double(holeRadius) + 0.5 : 0.0);
    // A stone's rows at the scale of 4, padded by 2: y = 10 with reach 3 gives rows 26 to 54,
    // which with 16-row bands land in bands 1 to 3. widest keeps the tallest such span.
    const double first = std::floor(4 * (double(s.y) - reach)) - 2.0;
    const double last = std::ceil(4 * (double(s.y) + reach)) + 2.0;
    widest = std::max(widest, last - first);
    if (last < 0.0 || first >= height) continue;
    const int from = static_cast<int>(std::max(first, 0.0)) / bandRows;
    const int to = static_cast<int>(std::min(last, double(height - 1))) / bandRows;
    for (int b = from; b <= to; ++b) bandStones[b].push_back(i);
  }
  const int marginRows = static_cast<int>(std::ceil(widest) + 2.0);
  if (!file.open(QIODevice::WriteOnly)) return false;
  PngRowEncoder encoder(file, width, height, dots);
  if (!encoder.begin()) return false;
  // When the margin and one band already reach the height, the whole drawing is made once and its
  // rows are streamed.
  if (marginRows + bandRows >= height) {
    const QImage image = referencePngDrawing(settings, mode);
    for (int y = 0; y < height; ++y) {
      if (!encoder.addRow(reinterpret_cast<const QRgb*>(image.constScanLine(y)))) return false;
    }
    return encoder.finish();
  }
  QImage band(width, marginRows + bandRows, QImage::Format_ARGB32);
  if (band.isNull()) return false;
  for (int b = 0; b < bands; ++b) {
    const int top = b * bandRows;
    const int rows = std::min(bandRows, height - top);
    // The band image starts marginRows above the band's top, or at row 0 for the first bands;
    // offset is where the band's own rows begin in it.
    const int start = std::max(0, top - marginRows);
    const int offset = top - start;
    // Only the band's rows are cleared, and painting is clipped to them, so only those rows reach
    // the encoder.
    std::memset(band.scanLine(offset), 0, std::size_t(band.bytesPerLine()) * std::size_t(rows));
    paint(band, start, QRect(0, offset, width, rows), settings, bandStones[b]);
    for (int y = 0; y < rows; ++y) {
      if (!encoder.addRow(reinterpret_cast<const QRgb*>(band.constScanLine(offset + y)))) return false;
    }
  }
  return encoder.finish();
}

bool serialBandsContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode) {
  using namespace export_detail;
  const int width = settings.imageWidth * kPngScale;
  const int height = settings.imageHeight * kPngScale;
  const Drawing d = planDrawing(settings, mode);
  BandPlan plan;
  if (d.useTexture || !planBands(settings, d, width, height, kPngBandRows, plan))
    plan = wholePicturePlan(d, height);
  QImage band(width, plan.pictureRows, QImage::Format_ARGB32);
  if (band.isNull() || !file.open(QIODevice::WriteOnly)) return false;
  PngRowEncoder encoder(file, width, height, dotsPerMetre(settings));
  if (!encoder.begin()) return false;
  for (const Band& b : plan.bands) {
    const int offset = b.top - b.start;
    std::memset(band.scanLine(offset), 0, std::size_t(band.bytesPerLine()) * std::size_t(b.rows));
    paintBand(band, settings, d, plan, b, false);
    for (int y = 0; y < b.rows; ++y) {
      if (!encoder.addRow(reinterpret_cast<const QRgb*>(band.constScanLine(offset + y)))) return false;
    }
  }
  return encoder.finish();
}

}  // namespace

// The first two writers always write every stone; only the serial one takes a mode.
bool writeWholePicture(const ExportSettings& settings, const QString& path) {
  return export_detail::writeAndCommit(settings, path, WriteMode::AllStones, wholePictureContent);
}

bool writeSixteenRowBands(const ExportSettings& settings, const QString& path) {
  return export_detail::writeAndCommit(settings, path, WriteMode::AllStones, sixteenRowBandsContent);
}

bool writeSerialBands(const ExportSettings& settings, const QString& path, WriteMode mode) {
  return export_detail::writeAndCommit(settings, path, mode, serialBandsContent);
}

}  // namespace old_png_writer
