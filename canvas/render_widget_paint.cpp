#include <QCursor>
#include <QFont>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "canvas/render_widget.h"

namespace {

bool isLive(float x) { return x > -50.0f; }

}  // namespace

void RenderWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);

  painter.fillRect(rect(), QColor(30, 30, 30));
  painter.setClipRect(QRect(20, 20, width() - 20, height() - 20), Qt::ReplaceClip);

  painter.translate(20.0 + panX, 20.0 + panY);
  painter.scale(zoom, zoom);

  if (showBackground && !backgroundImage.isNull()) {
    painter.drawImage(QPointF(0, 0), backgroundImage);
  } else if (!backgroundImage.isNull()) {
    painter.setPen(QColor(50, 50, 50));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, backgroundImage.width(), backgroundImage.height()));
  }

  drawStones(painter);

  if (!maskOverlay.isNull()) painter.drawImage(QPointF(0, 0), maskOverlay);

  drawToolCursor(painter);

  painter.setClipping(false);
  painter.resetTransform();
  drawRulers(painter);
}

void RenderWidget::drawStones(QPainter& painter) const {
  const bool textured = hasTexture && !texturePixmap.isNull();
  const QRectF textureSource(texturePixmap.rect());
  const float largeThreshold = stoneDiameterPx * 0.5f + 0.1f;
  const QBrush redBrush(Qt::red);
  const QBrush smallBrush(smallColor);
  const QBrush largeBrush(largeColor);

  painter.setPen(Qt::NoPen);
  // The brush is set only when the colour changes, so runs of equal stones cause no painter state change.
  const QBrush* current = nullptr;
  auto useBrush = [&](const QBrush& brush) {
    if (current != &brush) {
      painter.setBrush(brush);
      current = &brush;
    }
  };

  // Stones wholly outside the visible area are skipped before they reach the painter: the clip
  // would discard them anyway, but only after building and mapping their outlines. The margin of
  // two screen pixels covers the antialiased rim.
  const double margin = 2.0 / zoom;
  const double visLeft = (0.0 - panX) / zoom - margin;
  const double visTop = (0.0 - panY) / zoom - margin;
  const double visRight = (width() - 20.0 - panX) / zoom + margin;
  const double visBottom = (height() - 20.0 - panY) / zoom + margin;

  auto selected = selectedStones.begin();
  const int count = static_cast<int>(stones.size() / 4);
  for (int k = 0; k < count; ++k) {
    while (selected != selectedStones.end() && *selected < k) ++selected;
    const float x = stones[4 * k];
    if (!isLive(x)) continue;
    const float y = stones[4 * k + 1];
    const float r = stones[4 * k + 3];
    const double reach = std::fabs(static_cast<double>(r));
    if (x + reach < visLeft || x - reach > visRight || y + reach < visTop || y - reach > visBottom) continue;
    if (selected != selectedStones.end() && *selected == k) {
      useBrush(redBrush);
      painter.drawEllipse(QPointF(x, y), r, r);
    } else if (textured) {
      painter.drawPixmap(QRectF(x - r, y - r, 2 * r, 2 * r), texturePixmap, textureSource);
    } else {
      useBrush(r > largeThreshold ? largeBrush : smallBrush);
      painter.drawEllipse(QPointF(x, y), r, r);
    }
  }
}

void RenderWidget::drawToolCursor(QPainter& painter) const {
  const QPointF c = widgetToPicture(QPointF(mapFromGlobal(QCursor::pos())));
  if (maskMode && mouseInside) {
    painter.setPen(QPen(QBrush(Qt::white), 2.0f / zoom, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    const double radius = brushSize * 0.5;
    painter.drawEllipse(c, radius, radius);
    const double g = 5.0f / zoom;
    painter.drawLine(QPointF(c.x() - g, c.y()), QPointF(c.x() + g, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - g), QPointF(c.x(), c.y() + g));
  } else if (!maskMode && sprayMode && mouseInside) {
    const QColor tool = largeMode == 1 ? largeColor : smallColor;
    painter.setPen(QPen(QBrush(QColor(tool.red(), tool.green(), tool.blue(), 180)), 2.0f / zoom, Qt::DashLine,
                        Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QBrush(QColor(tool.red(), tool.green(), tool.blue(), 20), Qt::SolidPattern));
    painter.drawEllipse(c, sprayRadius, sprayRadius);
  }
}

double RenderWidget::rulerTickStep(double zoom, double pixelsPerMm) {
  double g = zoom * (pixelsPerMm * 10.0);
  double step = 10.0;
  // A zero or non-finite scale has no tick spacing to search for; keep the base step.
  if (!(g > 0.0) || !std::isfinite(g)) return step;
  while (g < 50.0) {
    g *= 2.0;
    step *= 2.0;
  }
  while (g > 150.0) {
    g /= 2.0;
    step /= 2.0;
  }
  return step;
}

QString RenderWidget::rulerLabel(double valueMm) {
  const double truncated = std::trunc(valueMm);
  if (std::fabs(truncated) < 9.0e18) return QString::number(static_cast<qlonglong>(truncated));
  return QString::number(truncated, 'f', 0);
}

void RenderWidget::drawRulers(QPainter& painter) {
  const int w = width();
  const int h = height();
  painter.fillRect(QRect(0, 0, w, 20), QColor(45, 45, 45));
  painter.fillRect(QRect(0, 0, 20, h), QColor(45, 45, 45));
  painter.fillRect(QRect(0, 0, 20, 20), QColor(60, 60, 60));

  painter.setPen(QColor(180, 180, 180));
  QFont font = painter.font();
  font.setPixelSize(10);
  font.setStyleStrategy(QFont::PreferAntialias);
  painter.setFont(font);

  const double step = rulerTickStep(zoom, pixelsPerMm);
  const double ppm = pixelsPerMm;
  // Ticks are 50 to 150 px apart, so a few hundred cover any screen. With pan values so extreme that
  // a step no longer moves the value (or the tick), the loops stop instead of spinning.
  const int maxTicks = 100000;

  const float leftMm = -panX / zoom;
  double v = std::floor((static_cast<double>(leftMm) - rulerOriginX) / ppm / step) * step;
  for (int n = 0; n < maxTicks; ++n, v += step) {
    if (n > 0 && v - step == v) break;  // the step no longer moves the value
    const double t = panX + zoom * (v * ppm + rulerOriginX) + 20.0;
    if (!(t <= w)) break;
    if (t < 20.0) continue;
    const int ti = static_cast<int>(t);
    painter.drawLine(ti, 15, ti, 20);
    painter.drawText(static_cast<int>(t + 2.0), 12, rulerLabel(v));
  }

  const float topMm = -panY / zoom;
  v = std::floor((static_cast<double>(topMm) - rulerOriginY) / ppm / step) * step;
  for (int n = 0; n < maxTicks; ++n, v += step) {
    if (n > 0 && v - step == v) break;
    const double t = panY + zoom * (ppm * v + rulerOriginY) + 20.0;
    if (!(t <= h)) break;
    if (t < 20.0) continue;
    const int ti = static_cast<int>(t);
    painter.drawLine(15, ti, 20, ti);
    painter.save();
    painter.translate(12.0, t - 2.0);
    painter.rotate(-90.0);
    painter.drawText(0, 0, rulerLabel(v));
    painter.restore();
  }
}

void RenderWidget::leaveEvent(QEvent* event) {
  mouseInside = false;
  setCursor(Qt::ArrowCursor);
  QWidget::leaveEvent(event);
}
