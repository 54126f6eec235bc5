#pragma once

#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

// The canvas's view: where a picture point lands on the widget and on its device pixels. The picture's
// origin sits at the ruler margin plus the pan, zoom is screen pixels per picture pixel, and the device
// pixel ratio turns widget pixels into device pixels. Each mapping keeps one order of operations, so
// painting, hit tests, repaint areas and rulers agree to the last bit wherever they meet.
class ViewTransform {
 public:
  // The band at the top and at the left of the canvas that holds the rulers, in widget pixels.
  static constexpr int kMarginPx = 20;
  static constexpr double kMargin = kMarginPx;

  ViewTransform() = default;
  ViewTransform(float zoom, float panX, float panY, int devicePixelRatio = 1)
      : zoom_(zoom), panX_(panX), panY_(panY), dpr_(devicePixelRatio) {}

  float zoom() const { return zoom_; }
  float panX() const { return panX_; }
  float panY() const { return panY_; }
  int devicePixelRatio() const { return dpr_; }

  bool operator==(const ViewTransform&) const = default;

  // The part of a widget of the given size that shows the picture: all of it but the ruler margin.
  static QRect canvasArea(const QSize& widgetSize) {
    return QRect(kMarginPx, kMarginPx, widgetSize.width() - kMarginPx, widgetSize.height() - kMarginPx);
  }

  // Widget position -> picture point, in double precision.
  QPointF toPicture(const QPointF& widget) const {
    return QPointF((widget.x() - kMargin - panX_) / zoom_, (widget.y() - kMargin - panY_) / zoom_);
  }
  // Picture point -> widget position, in double precision.
  QPointF toWidget(const QPointF& picture) const {
    return QPointF(kMargin + panX_ + zoom_ * picture.x(), kMargin + panY_ + zoom_ * picture.y());
  }
  QRectF toWidget(const QRectF& picture) const {
    return QRectF(toWidget(picture.topLeft()), QSizeF(zoom_ * picture.width(), zoom_ * picture.height()));
  }

  // Lengths. A single-precision length stays in single precision, as the tool outlines' pens take it.
  float toPictureLength(float widgetLength) const { return widgetLength / zoom_; }
  double toPictureLength(double widgetLength) const { return widgetLength / zoom_; }
  double toWidgetLength(double pictureLength) const { return pictureLength * zoom_; }

  // The picture's extent under the widget pixels of area, widened by marginPx screen pixels each way.
  struct PictureBounds {
    double left, top, right, bottom;
  };
  PictureBounds toPicture(const QRect& area, double marginPx) const {
    const double margin = toPictureLength(marginPx);
    const QPointF topLeft = toPicture(QPointF(area.left(), area.top()));
    const QPointF bottomRight = toPicture(QPointF(area.right() + 1, area.bottom() + 1));
    return {topLeft.x() - margin, topLeft.y() - margin, bottomRight.x() + margin, bottomRight.y() + margin};
  }

  // Sets the painter, drawing in widget coordinates, to draw in picture pixels.
  void applyTo(QPainter& painter) const {
    painter.translate(kMargin + panX_, kMargin + panY_);
    painter.scale(zoom_, zoom_);
  }
  QTransform pictureToDevice() const {
    QTransform t;
    t.translate(kMargin + panX_, kMargin + panY_);
    t.scale(zoom_, zoom_);
    t *= QTransform::fromScale(dpr_, dpr_);
    return t;
  }

  // Device pixels per picture pixel, and a picture point on the device pixels.
  double deviceScale() const { return double(zoom_) * dpr_; }
  QPointF toDevice(const QPointF& picture) const {
    return QPointF(picture.x() * deviceScale() + dpr_ * (kMargin + panX_),
                   picture.y() * deviceScale() + dpr_ * (kMargin + panY_));
  }
  QRect toDevice(const QRect& widget) const { return QRect(widget.topLeft() * dpr_, widget.size() * dpr_); }
  QSize toDevice(const QSize& widget) const { return widget * dpr_; }

  // The picture point under the top-left corner of the canvas area, in single precision.
  QPointF canvasCornerInPicture() const { return QPointF(-panX_ / zoom_, -panY_ / zoom_); }
  // Where the rulers put a picture coordinate on the widget: toWidget's place, summed in the rulers'
  // order.
  double rulerX(double pictureX) const { return panX_ + zoom_ * pictureX + kMargin; }
  double rulerY(double pictureY) const { return panY_ + zoom_ * pictureY + kMargin; }

  // The view moved by delta widget pixels.
  ViewTransform pannedBy(const QPointF& delta) const {
    return ViewTransform(zoom_, static_cast<float>(panX_ + delta.x()), static_cast<float>(panY_ + delta.y()),
                         dpr_);
  }
  // The view at newZoom with the picture point under the widget position at kept under it.
  ViewTransform zoomedAbout(const QPointF& at, float newZoom) const {
    const double bx = at.x() - kMargin - panX_;
    const double by = at.y() - kMargin - panY_;
    return ViewTransform(newZoom, static_cast<float>((bx / newZoom - bx / zoom_) * newZoom + panX_),
                         static_cast<float>((by / newZoom - by / zoom_) * newZoom + panY_), dpr_);
  }

 private:
  float zoom_ = 1.0f;
  float panX_ = 0.0f;
  float panY_ = 0.0f;
  int dpr_ = 1;
};
