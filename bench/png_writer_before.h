/*
 * Writes the stone list as a PNG four times the image size, one band of rows at a time, so the
 * whole picture is never held. writePng files every present stone under each band that its disc or
 * hole ring reaches. Then, band by band, it clears a strip image, has paint draw that band's
 * stones through a clip, and passes the band's rows to PngRowEncoder from top to bottom. When the
 * strip would be as tall as the picture, the reference drawing is saved whole instead.
 */
#pragma once

// The banded PNG writer as it was before bands grew over large stones: every band 16 rows, each stone
// drawn whole-reach in every band its disc or hole reaches. Kept so the benchmark can run it beside
// today's writer.
#include <QBrush>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "export/png_encoder.h"
#include "tests/export/png_reference.h"

namespace png_before {

// Draws the listed stones with the painter translated by -top and scaled by 4, so picture y lands
// on image row 4*y - top: y = 10 with top = 32 gives row 8.
inline void paint(QImage& image, int top, const QRect& clip, const ExportSettings& settings,
                  const std::vector<std::uint32_t>& stones) {
  using namespace export_detail;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (clip != image.rect()) painter.setClipRect(clip);
  if (top != 0) painter.translate(0, -top);
  painter.scale(4, 4);
  const QBrush largeBrush(settings.largeColor);
  const QBrush smallBrush(settings.smallColor);
  painter.setPen(Qt::NoPen);
  for (const std::uint32_t i : stones) {
    const StoneView s = stoneAt(settings, i);
    painter.setBrush(isLarge(settings, s.visualRadius) ? largeBrush : smallBrush);
    painter.drawEllipse(QPointF(s.x, s.y), s.visualRadius, s.visualRadius);
  }
  // Rings are drawn in a second pass so that each one lies over every disc.
  if (settings.addVacuumHoles) {
    setReferenceRingPen(painter);
    const float holeRadius = settings.vacuumHoleSize * settings.pixelsPerMm * 0.5f;
    for (const std::uint32_t i : stones) {
      const StoneView s = stoneAt(settings, i);
      painter.drawEllipse(QPointF(s.x, s.y), holeRadius, holeRadius);
    }
  }
}

// Every stone of the list (all included), without texture, into a PNG file at `path`.
inline bool writePng(const ExportSettings& settings, const QString& path) {
  using namespace export_detail;
  const int width = settings.imageWidth * 4;
  const int height = settings.imageHeight * 4;
  const float holeRadius = settings.vacuumHoleSize * settings.pixelsPerMm * 0.5f;
  const int bandRows = std::min(kPngBandRows, height);
  // Ceiling division: a height of 100 with 16-row bands gives 7 bands, the last holding 4 rows.
  const int bands = (height + bandRows - 1) / bandRows;
  std::vector<std::vector<std::uint32_t>> bandStones(bands);
  double widest = 0.0;
  for (std::uint32_t i = 0; i < stoneCount(settings); ++i) {
    const StoneView s = stoneAt(settings, i);
    if (s.x < 0.0f) continue;
    const double reach =
        std::max(double(s.visualRadius), settings.addVacuumHoles ? double(holeRadius) + 0.5 : 0.0);
    // These are the device rows the stone touches, widened by 2 on each side. For example, y = 10
    // with reach 3 gives rows 26 to 54, which with 16-row bands files the stone under bands 1 to
    // 3.
    const double first = std::floor(4 * (double(s.y) - reach)) - 2.0;
    const double last = std::ceil(4 * (double(s.y) + reach)) + 2.0;
    widest = std::max(widest, last - first);
    if (last < 0.0 || first >= height) continue;
    const int from = static_cast<int>(std::max(first, 0.0)) / bandRows;
    const int to = static_cast<int>(std::min(last, double(height - 1))) / bandRows;
    for (int b = from; b <= to; ++b) bandStones[b].push_back(i);
  }
  const int marginRows = static_cast<int>(std::ceil(widest) + 2.0);
  // The strip keeps marginRows rows above the band; when these and one band reach the full height,
  // the whole drawing is saved in one go.
  if (marginRows + bandRows >= height) return referencePngDrawing(settings, WriteMode::AllStones).save(path);
  QImage band(width, marginRows + bandRows, QImage::Format_ARGB32);
  QFile file(path);
  if (band.isNull() || !file.open(QIODevice::WriteOnly)) return false;
  PngRowEncoder encoder(file, width, height, 0);
  if (!encoder.begin()) return false;
  for (int b = 0; b < bands; ++b) {
    const int top = b * bandRows;
    const int rows = std::min(bandRows, height - top);
    const int start = std::max(0, top - marginRows);
    const int offset = top - start;
    // Only the band's own rows are cleared and clipped to; the margin rows above them are never
    // sent to the encoder.
    std::memset(band.scanLine(offset), 0, std::size_t(band.bytesPerLine()) * std::size_t(rows));
    paint(band, start, QRect(0, offset, width, rows), settings, bandStones[b]);
    for (int y = 0; y < rows; ++y) {
      if (!encoder.addRow(reinterpret_cast<const QRgb*>(band.constScanLine(offset + y)))) return false;
    }
  }
  return encoder.finish();
}

}  // namespace png_before
