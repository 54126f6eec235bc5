/*
 * Paints the export picture at four times the image size into one transparent ARGB image. Each
 * included stone is drawn as a textured square or as an ellipse filled by size class. If vacuum
 * holes are on, a second pass then draws a red outline ring of one fixed radius over each included
 * stone.
 */
#include "reference/png_plain_drawing.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <cmath>

void setReferenceRingPen(QPainter& painter) {
  QPen pen{QColor(Qt::red)};
  pen.setWidthF(1.0);
  // Non-cosmetic, so the painter's fourfold scale makes the 1.0 width four output pixels, which is
  // one picture pixel.
  pen.setCosmetic(false);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
}

QImage referencePngDrawing(const ExportSettings& settings, WriteMode mode) {
  using namespace export_detail;
  // A null image, as QImage gives for a zero size, is returned unfilled.
  QImage image(settings.imageWidth * 4, settings.imageHeight * 4, QImage::Format_ARGB32);
  if (image.isNull()) return image;
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.scale(4, 4);
  const bool useTexture = settings.hasTexture && !settings.texture.isNull();
  const QBrush largeBrush(settings.largeColor);
  const QBrush smallBrush(settings.smallColor);
  const std::size_t n = stoneCount(settings);
  if (!useTexture) painter.setPen(Qt::NoPen);
  for (std::size_t i = 0; i < n; ++i) {
    const Stone s = stoneAt(settings, i);
    const bool large = isLarge(settings, s.visual_radius);
    if (!isIncluded(mode, s.x, large)) continue;
    const float r = s.visual_radius;
    if (useTexture) {
      painter.drawImage(QRectF(s.x - r, s.y - r, r + r, r + r), settings.texture);
    } else {
      painter.setBrush(large ? largeBrush : smallBrush);
      painter.drawEllipse(QPointF(s.x, s.y), r, r);
    }
  }
  if (settings.addVacuumHoles) {
    setReferenceRingPen(painter);
    // Hole diameter in millimetres times pixels per millimetre, halved: 2 mm at 10 px/mm gives
    // radius 10. A NaN or infinite result draws zero-radius rings.
    float holeRadius = settings.vacuumHoleSize * settings.pixelsPerMm * 0.5f;
    if (!std::isfinite(holeRadius)) holeRadius = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const Stone s = stoneAt(settings, i);
      if (!isIncluded(mode, s.x, isLarge(settings, s.visual_radius))) continue;
      painter.drawEllipse(QPointF(s.x, s.y), holeRadius, holeRadius);
    }
  }
  painter.end();
  return image;
}
