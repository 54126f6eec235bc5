#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSaveFile>
#include <climits>
#include <cmath>

#include "export/exporters.h"
#include "export/writer_support.h"

using namespace export_detail;

bool export_detail::writePngContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode) {
  constexpr int kScale = 4;
  // The product is checked in 64 bits: a fourfold size beyond int would overflow before QImage sees it.
  const qint64 width = qint64(settings.imageWidth) * kScale;
  const qint64 height = qint64(settings.imageHeight) * kScale;
  if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) return false;

  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  // Too large to allocate: nothing can be drawn or saved.
  if (image.isNull()) return false;
  image.fill(Qt::transparent);

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.scale(kScale, kScale);

  const bool useTexture = settings.hasTexture && !settings.texture.isNull();
  const QBrush largeBrush(settings.largeColor);
  const QBrush smallBrush(settings.smallColor);
  const std::size_t n = stoneCount(settings);
  if (!useTexture) painter.setPen(Qt::NoPen);
  for (std::size_t i = 0; i < n; ++i) {
    const StoneView s = stoneAt(settings, i);
    const bool large = isLarge(settings, s.visualRadius);
    if (!isIncluded(mode, s.x, large)) continue;
    const float r = s.visualRadius;
    if (useTexture) {
      painter.drawImage(QRectF(s.x - r, s.y - r, r + r, r + r), settings.texture);
    } else {
      painter.setBrush(large ? largeBrush : smallBrush);
      painter.drawEllipse(QPointF(s.x, s.y), r, r);
    }
  }

  if (settings.addVacuumHoles) {
    QPen pen{QColor(Qt::red)};
    pen.setWidthF(1.0);
    // Width in picture pixels, so the ring scales with the picture.
    pen.setCosmetic(false);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    float holeRadius = settings.vacuumHoleSize * settings.pixelsPerMm * 0.5f;
    // A size whose radius overflows counts as 0, like a size that is no number.
    if (!std::isfinite(holeRadius)) holeRadius = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const StoneView s = stoneAt(settings, i);
      if (!isIncluded(mode, s.x, isLarge(settings, s.visualRadius))) continue;
      painter.drawEllipse(QPointF(s.x, s.y), holeRadius, holeRadius);
    }
  }

  painter.end();
  // Four image pixels per picture pixel: the file tells its true resolution, so it prints at the design's
  // size.
  const double dotsPerMetre = std::round(4000.0 * double(settings.pixelsPerMm));
  if (dotsPerMetre >= 1.0 && dotsPerMetre <= double(INT_MAX)) {
    image.setDotsPerMeterX(static_cast<int>(dotsPerMetre));
    image.setDotsPerMeterY(static_cast<int>(dotsPerMetre));
  }
  // The format that the file name's suffix names, as QImage::save would choose it.
  const QByteArray format = QFileInfo(file.fileName()).suffix().toLower().toLatin1();
  if (!file.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&file, format);
  return writer.write(image);
}

bool writePNG(const ExportSettings& settings, const QString& path, WriteMode mode) {
  return writeAndCommit(settings, path, mode, writePngContent);
}
