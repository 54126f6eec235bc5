#include <QCursor>
#include <QFont>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "canvas/render_widget.h"
#include "canvas/render_widget_paint_cache.h"
#include "canvas/smooth_scale.h"
#include "core/large_stone.h"
#include "core/stone.h"

namespace {

enum class StoneLook { Selected, Textured, Small, Large };

// Draws stones one by one with the painter; the brush is set only when the colour changes, so runs of
// equal stones cause no painter state change.
class StonePainter {
 public:
  StonePainter(QPainter& painter, const RenderWidget& w)
      : painter_(painter), texture_(w.texturePixmap), smallBrush_(w.smallColor), largeBrush_(w.largeColor) {
    painter_.setPen(Qt::NoPen);
  }

  void draw(StoneLook look, float x, float y, float r) {
    if (look == StoneLook::Textured) {
      painter_.drawPixmap(QRectF(x - r, y - r, 2 * r, 2 * r), texture_, QRectF(texture_.rect()));
      return;
    }
    const QBrush& brush =
        look == StoneLook::Selected ? redBrush_ : (look == StoneLook::Large ? largeBrush_ : smallBrush_);
    if (current_ != &brush) {
      painter_.setBrush(brush);
      current_ = &brush;
    }
    painter_.drawEllipse(QPointF(x, y), r, r);
  }

 private:
  QPainter& painter_;
  const QPixmap& texture_;
  const QBrush redBrush_{Qt::red};
  const QBrush smallBrush_;
  const QBrush largeBrush_;
  const QBrush* current_ = nullptr;
};

// The cached layers and sprites give the widget's own pixels only on a raster image of 8-bit
// premultiplied pixels seen through a whole device pixel ratio and a whole-pixel offset. Returns that
// ratio, or 0 for any other device (a picture, a printer, a scaled or fractional view).
int cachedPaintRatio(const QPainter& painter) {
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return 0;
  const QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return 0;
  const QImage::Format format = static_cast<const QImage*>(device)->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) return 0;
  if (painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) return 0;
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() != t.m22()) return 0;
  const double ratio = t.m11();
  if (ratio < 1.0 || ratio > 4.0 || ratio != std::round(ratio)) return 0;
  if (t.dx() != std::round(t.dx()) || t.dy() != std::round(t.dy())) return 0;
  return static_cast<int>(ratio);
}

void setPaintHints(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

}  // namespace

void RenderWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (!paintCached(painter, event->rect())) paintPlain(painter);
}

void RenderWidget::paintPlain(QPainter& painter) const {
  paintCache->lastCached = false;
  setPaintHints(painter);
  drawPicture(painter);
  drawStones(painter);
  drawMaskOverlay(painter);
  drawToolCursor(painter);
  painter.setClipping(false);
  painter.resetTransform();
  drawRulers(painter);
}

bool RenderWidget::paintCached(QPainter& painter, const QRect& area) const {
  const int ratio = cachedPaintRatio(painter);
  if (ratio == 0 || width() <= 0 || height() <= 0) return false;
  const QRect shown = area & rect();
  PaintCache& cache = *paintCache;

  // What the layers need drawn anew is gathered first and drawn together with the stones' new sprites.
  paint_workers::Batch batch;
  const ViewTransform view = viewTransform(ratio);
  const LayerView pictureView = LayerView::of(view, size(), backgroundImage.cacheKey(), showBackground);
  // The painter's smooth scaling of the large pictures is slow; inside the pictures the layers compute it
  // themselves, the same way, and the painter draws the rest.
  const QTransform pictureToDevice = view.pictureToDevice();
  const QRect deviceClip = view.toDevice(canvasClipRect());
  cache.picture.update(
      pictureView, canvasClipRect(), QImage::Format_RGB32, 0,
      [this](QPainter& p) {
        setPaintHints(p);
        drawPicture(p);
      },
      nullptr, &batch,
      [this, pictureToDevice, deviceClip](QImage& layer, const QRect& area) {
        if (!showBackground || backgroundImage.isNull()) return QRect();
        return smoothScaleInto(layer, area, backgroundImage, pictureToDevice, deviceClip);
      });

  const bool withOverlay = !maskOverlay.isNull();
  if (withOverlay) {
    const LayerView overlayView = LayerView::of(view, size(), maskOverlay.cacheKey());
    // The canvas's own edits of the overlay tell where they changed it; any other change redraws it all.
    const PaintCache::OverlayEdit& edit = cache.overlayEdit;
    const LayerChange change{edit.from, pictureAreaOnWidget(edit.area)};
    const bool edited = !edit.area.isEmpty() && edit.to == overlayView.content;
    cache.overlay.update(
        overlayView, canvasClipRect(), QImage::Format_ARGB32_Premultiplied, 0,
        [this](QPainter& p) {
          setPaintHints(p);
          setCanvasView(p);
          drawMaskOverlay(p);
        },
        edited ? &change : nullptr, &batch,
        [this, pictureToDevice, deviceClip](QImage& layer, const QRect& area) {
          return smoothScaleInto(layer, area, maskOverlay, pictureToDevice, deviceClip);
        });
    cache.overlayEdit = {};
  } else {
    cache.overlay.clear();
  }

  composeFrame(view, withOverlay, batch, shown);

  painter.drawImage(shown.topLeft(), cache.frame, view.toDevice(shown));
  setPaintHints(painter);
  setCanvasView(painter);
  drawToolCursor(painter);
  painter.setClipping(false);
  painter.resetTransform();
  drawRulers(painter);
  cache.lastCached = true;
  return true;
}

bool RenderWidget::lastPaintCached() const { return paintCache->lastCached; }

QRect RenderWidget::canvasClipRect() const { return ViewTransform::canvasArea(size()); }

QRect RenderWidget::pictureAreaOnWidget(const QRect& pictureArea) const {
  // A picture pixel reaches one pixel further on each side through the smooth scaling, and the edges
  // round outwards.
  const QRectF area = viewTransform().toWidget(QRectF(pictureArea.x() - 1.0, pictureArea.y() - 1.0,
                                                      pictureArea.width() + 2.0, pictureArea.height() + 2.0));
  return area.normalized().toAlignedRect().adjusted(-1, -1, 1, 1);
}

void RenderWidget::setCanvasView(QPainter& painter) const {
  painter.setClipRect(canvasClipRect(), Qt::ReplaceClip);
  viewTransform().applyTo(painter);
}

void RenderWidget::drawPicture(QPainter& painter) const {
  painter.fillRect(rect(), QColor(30, 30, 30));
  setCanvasView(painter);
  if (showBackground && !backgroundImage.isNull()) {
    painter.drawImage(QPointF(0, 0), backgroundImage);
  } else if (!backgroundImage.isNull()) {
    painter.setPen(QColor(50, 50, 50));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, backgroundImage.width(), backgroundImage.height()));
  }
}

void RenderWidget::drawMaskOverlay(QPainter& painter) const {
  if (!maskOverlay.isNull()) painter.drawImage(QPointF(0, 0), maskOverlay);
}

template <typename Visit>
void RenderWidget::visitVisibleStones(const QRect& area, Visit&& visit) const {
  const bool textured = hasTexture && !texturePixmap.isNull();

  // Stones wholly outside the area (widget coordinates) are skipped before they reach the painter: the
  // clip would discard them anyway, but only after building and mapping their outlines. The margin of
  // two screen pixels covers the antialiased rim.
  const ViewTransform::PictureBounds visible = viewTransform().toPicture(area, 2.0);

  auto selected = selectedStones.begin();
  const int count = static_cast<int>(stoneCount(stones));
  for (int k = 0; k < count; ++k) {
    while (selected != selectedStones.end() && *selected < k) ++selected;
    const Stone stone = stoneAt(stones, static_cast<std::size_t>(k));
    if (!isPresent(stone.x)) continue;
    const float x = stone.x;
    const float y = stone.y;
    const float r = stone.visual_radius;
    const double reach = std::fabs(static_cast<double>(r));
    if (x + reach < visible.left || x - reach > visible.right || y + reach < visible.top ||
        y - reach > visible.bottom)
      continue;
    StoneLook look = isLargeOnCanvas(r, stoneDiameterPx) ? StoneLook::Large : StoneLook::Small;
    if (selected != selectedStones.end() && *selected == k) {
      look = StoneLook::Selected;
    } else if (textured) {
      look = StoneLook::Textured;
    }
    visit(look, x, y, r);
  }
}

void RenderWidget::drawStones(QPainter& painter) const {
  StonePainter stonePainter(painter, *this);
  visitVisibleStones(canvasClipRect(),
                     [&](StoneLook look, float x, float y, float r) { stonePainter.draw(look, x, y, r); });
}

void RenderWidget::composeFrame(const ViewTransform& view, bool withOverlay, paint_workers::Batch& layers,
                                const QRect& area) const {
  PaintCache& cache = *paintCache;
  QImage& frame = cache.frame;
  const int ratio = view.devicePixelRatio();
  if (frame.size() != view.toDevice(size())) frame = QImage(view.toDevice(size()), QImage::Format_RGB32);
  frame.setDevicePixelRatio(ratio);
  uchar* bits = frame.bits();
  const qsizetype stride = frame.bytesPerLine();
  // Only the pixels of area are made; the rest of the frame is not shown this time.
  const QRect canvasArea = area & canvasClipRect();
  const QRect clip = view.toDevice(canvasArea);
  const QRect shown = view.toDevice(area);

  // The stones are recorded in list order; those that sprites do not serve are drawn by a painter on the
  // frame, in their place in the list.
  struct Fallback {
    size_t after;  // recorded sprite stones that come before it
    StoneLook look;
    float x, y, r;
  };
  std::vector<Fallback> fallbacks;
  StoneSprites& sprites = cache.sprites;
  sprites.beginFrame(frame, clip);
  const double scale = view.deviceScale();
  const QColor red(Qt::red);
  visitVisibleStones(canvasArea, [&](StoneLook look, float x, float y, float r) {
    const QColor& colour =
        look == StoneLook::Selected ? red : (look == StoneLook::Large ? largeColor : smallColor);
    const QPixmap* texture = look == StoneLook::Textured ? &texturePixmap : nullptr;
    const QPointF at = view.toDevice(QPointF(x, y));
    if (!sprites.blend(colour, texture, at.x(), at.y(), r, scale))
      fallbacks.push_back({sprites.recorded(), look, x, y, r});
  });
  sprites.drawSprites(layers);
  paint_workers::run(layers);

  const QImage& picture = cache.picture.image();
  const QImage& overlay = cache.overlay.image();
  // A painter on the frame's pixels, confined to part of them.
  auto framePainting = [&](const QRect& part, auto&& paint) {
    QImage target(bits, frame.width(), frame.height(), stride, frame.format());
    target.setDevicePixelRatio(ratio);
    target.paintEngine()->setSystemClip(QRegion(part));
    QPainter painter(&target);
    paint(painter);
  };
  // Drawn 1:1, the painter blends exactly as it would have blended the overlay itself.
  auto drawOverlay = [&](QPainter& painter) { painter.drawImage(QPointF(0, 0), overlay); };
  auto copyPicture = [&](const QRect& part) {
    for (int y = part.top(); y <= part.bottom(); ++y)
      std::memcpy(bits + y * stride + part.left() * 4, picture.constScanLine(y) + part.left() * 4,
                  part.width() * 4);
  };
  if (fallbacks.empty()) {
    // Every pixel depends only on the layers and stones at its place: bands of rows go to the workers.
    const int bands = shown.isEmpty() ? 0 : std::clamp(shown.height() / 32, 1, paint_workers::threads());
    paint_workers::run(bands, [&](int band) {
      const int top = shown.top() + shown.height() * band / bands;
      const int bottom = shown.top() + shown.height() * (band + 1) / bands;
      const QRect part(shown.left(), top, shown.width(), bottom - top);
      copyPicture(part);
      sprites.blendRecorded(0, sprites.recorded(), top, bottom);
      if (withOverlay) framePainting(part, drawOverlay);
    });
  } else {
    copyPicture(shown);
    framePainting(shown, [&](QPainter& painter) {
      setPaintHints(painter);
      setCanvasView(painter);
      StonePainter stonePainter(painter, *this);
      size_t blended = 0;
      for (const Fallback& stone : fallbacks) {
        sprites.blendRecorded(blended, stone.after, shown.top(), shown.bottom() + 1);
        blended = stone.after;
        stonePainter.draw(stone.look, stone.x, stone.y, stone.r);
      }
      sprites.blendRecorded(blended, sprites.recorded(), shown.top(), shown.bottom() + 1);
    });
    if (withOverlay) framePainting(shown, drawOverlay);
  }
  sprites.endFrame();
}

QRect RenderWidget::toolCursorArea(const QPoint& at) const {
  // The outline's half pen width, its antialiased edge and a pixel for rounding around the circle, or
  // around the cross when the circle is smaller.
  const double reach = std::max(viewTransform().toWidgetLength(brushSize * 0.5), 5.0) + 4.0;
  if (!(reach < 1e6)) return rect();
  const int r = static_cast<int>(std::ceil(reach));
  return QRect(at.x() - r, at.y() - r, 2 * r + 1, 2 * r + 1);
}

void RenderWidget::updateAfterMove() {
  // Hovering with the brush moves only its outline: from where it was last drawn to where it will be.
  if (maskMode) {
    update(paintCache->toolCursorDrawn | toolCursorArea(mapFromGlobal(QCursor::pos())));
  } else {
    update();
  }
}

void RenderWidget::drawToolCursor(QPainter& painter) const {
  const QPoint at = mapFromGlobal(QCursor::pos());
  const ViewTransform view = viewTransform();
  const QPointF c = view.toPicture(QPointF(at));
  paintCache->toolCursorDrawn = QRect();
  if (maskMode && mouseInside) {
    paintCache->toolCursorDrawn = toolCursorArea(at);
    painter.setPen(
        QPen(QBrush(Qt::white), view.toPictureLength(2.0f), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    const double radius = brushSize * 0.5;
    painter.drawEllipse(c, radius, radius);
    const double g = view.toPictureLength(5.0f);
    painter.drawLine(QPointF(c.x() - g, c.y()), QPointF(c.x() + g, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - g), QPointF(c.x(), c.y() + g));
  } else if (!maskMode && sprayMode && mouseInside) {
    const QColor tool = largeMode == 1 ? largeColor : smallColor;
    painter.setPen(QPen(QBrush(QColor(tool.red(), tool.green(), tool.blue(), 180)),
                        view.toPictureLength(2.0f), Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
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

void RenderWidget::drawRulers(QPainter& painter) const {
  const int w = width();
  const int h = height();
  const int margin = ViewTransform::kMarginPx;
  const ViewTransform view = viewTransform();
  painter.fillRect(QRect(0, 0, w, margin), QColor(45, 45, 45));
  painter.fillRect(QRect(0, 0, margin, h), QColor(45, 45, 45));
  painter.fillRect(QRect(0, 0, margin, margin), QColor(60, 60, 60));

  painter.setPen(QColor(180, 180, 180));
  QFont font = painter.font();
  font.setPixelSize(10);
  font.setStyleStrategy(QFont::PreferAntialias);
  painter.setFont(font);

  const double step = rulerTickStep(view.zoom(), pixelsPerMm);
  const double ppm = pixelsPerMm;
  // Ticks are 50 to 150 px apart, so a few hundred cover any screen. With pan values so extreme that
  // a step no longer moves the value (or the tick), the loops stop instead of spinning.
  const int maxTicks = 100000;

  // The rulers start at the picture point under the canvas area's top-left corner.
  const QPointF corner = view.canvasCornerInPicture();
  double v = std::floor((corner.x() - rulerOriginX) / ppm / step) * step;
  for (int n = 0; n < maxTicks; ++n, v += step) {
    if (n > 0 && v - step == v) break;  // the step no longer moves the value
    const double t = view.rulerX(v * ppm + rulerOriginX);
    if (!(t <= w)) break;
    if (t < ViewTransform::kMargin) continue;
    const int ti = static_cast<int>(t);
    painter.drawLine(ti, margin - 5, ti, margin);
    painter.drawText(static_cast<int>(t + 2.0), 12, rulerLabel(v));
  }

  v = std::floor((corner.y() - rulerOriginY) / ppm / step) * step;
  for (int n = 0; n < maxTicks; ++n, v += step) {
    if (n > 0 && v - step == v) break;
    const double t = view.rulerY(ppm * v + rulerOriginY);
    if (!(t <= h)) break;
    if (t < ViewTransform::kMargin) continue;
    const int ti = static_cast<int>(t);
    painter.drawLine(margin - 5, ti, margin, ti);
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
