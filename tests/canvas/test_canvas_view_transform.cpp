#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "canvas/view_transform.h"

namespace {

// Zoom 2 with a pan that differs in x and y, so a margin or pan lost in one direction shows.
TEST(CanvasViewTransform, HandComputedZoomAndPan) {
  const ViewTransform view(2.0f, 10.0f, -6.0f);
  // x: 20 + 10 + 2 * 15; y: 20 - 6 + 2 * 4.
  EXPECT_EQ(view.toWidget(QPointF(15, 4)), QPointF(60, 22));
  EXPECT_EQ(view.toPicture(QPointF(60, 22)), QPointF(15, 4));
  EXPECT_EQ(view.toPicture(QPointF(30, 14)), QPointF(0, 0)) << "the picture origin sits at margin + pan";
  EXPECT_EQ(view.toWidget(QRectF(-1, 2, 5, 3)), QRectF(28, 18, 10, 6));
  EXPECT_DOUBLE_EQ(view.toWidgetLength(3.5), 7.0);
  EXPECT_FLOAT_EQ(view.toPictureLength(2.0f), 1.0f);
  EXPECT_DOUBLE_EQ(view.toPictureLength(5.0), 2.5);

  EXPECT_EQ(ViewTransform::canvasArea(QSize(300, 200)), QRect(20, 20, 280, 180));
  // The canvas area seen in the picture, two screen pixels (one picture pixel) wider on each side:
  // left (20 - 20 - 10) / 2 - 1, top (20 - 20 + 6) / 2 - 1, right (300 - 30) / 2 + 1, bottom (200 - 14) / 2
  // + 1.
  const ViewTransform::PictureBounds seen = view.toPicture(ViewTransform::canvasArea(QSize(300, 200)), 2.0);
  EXPECT_DOUBLE_EQ(seen.left, -6.0);
  EXPECT_DOUBLE_EQ(seen.top, 2.0);
  EXPECT_DOUBLE_EQ(seen.right, 136.0);
  EXPECT_DOUBLE_EQ(seen.bottom, 94.0);

  EXPECT_EQ(view.canvasCornerInPicture(), QPointF(-5, 3));
  EXPECT_DOUBLE_EQ(view.rulerX(15), 60.0);
  EXPECT_DOUBLE_EQ(view.rulerY(4), 22.0);
}

TEST(CanvasViewTransform, RoundTripsAndNavigationKeepPointsInPlace) {
  const struct {
    float zoom, panX, panY;
  } views[] = {
      {1.0f, 0.0f, 0.0f}, {2.5f, -400.3f, -300.6f}, {0.1f, 13.37f, -9.61f}, {50.0f, -2000.25f, 7.0f}};
  const QPointF points[] = {{0, 0}, {15.25, -4.5}, {1234.5, 987.125}, {-60, 3000}};
  for (const auto& v : views) {
    const ViewTransform view(v.zoom, v.panX, v.panY);
    for (const QPointF& p : points) {
      const QPointF back = view.toPicture(view.toWidget(p));
      EXPECT_NEAR(back.x(), p.x(), 1e-9 * (1 + std::fabs(p.x()))) << v.zoom << " " << p.x();
      EXPECT_NEAR(back.y(), p.y(), 1e-9 * (1 + std::fabs(p.y()))) << v.zoom << " " << p.y();

      // A pan moves every picture point by the pan's widget pixels.
      const QPointF moved = view.pannedBy(QPointF(7, -3)).toWidget(p) - view.toWidget(p);
      EXPECT_NEAR(moved.x(), 7.0, 1e-3) << v.zoom;
      EXPECT_NEAR(moved.y(), -3.0, 1e-3) << v.zoom;
    }
    // Zooming about a widget point keeps the picture point under it, to single precision.
    const QPointF cursor(137, 91);
    const ViewTransform zoomed = view.zoomedAbout(cursor, v.zoom * 1.1f);
    EXPECT_EQ(zoomed.zoom(), v.zoom * 1.1f);
    const QPointF before = view.toPicture(cursor);
    const QPointF after = zoomed.toPicture(cursor);
    const double tolerance = 1e-5 * (std::fabs(v.panX) + std::fabs(v.panY) + 200) / v.zoom;
    EXPECT_NEAR(after.x(), before.x(), tolerance) << v.zoom;
    EXPECT_NEAR(after.y(), before.y(), tolerance) << v.zoom;
  }
}

TEST(CanvasViewTransform, DevicePixelsAtRatioTwo) {
  const ViewTransform view(1.5f, 4.0f, -3.0f, 2);
  // Widget (20 + 4 + 1.5 * 10, 20 - 3 + 1.5 * 6) = (39, 26); twice that on the device.
  const QPointF p(10, 6);
  EXPECT_EQ(view.toWidget(p), QPointF(39, 26));
  EXPECT_EQ(view.toDevice(p), QPointF(78, 52));
  EXPECT_EQ(view.pictureToDevice().map(p), QPointF(78, 52));
  EXPECT_DOUBLE_EQ(view.deviceScale(), 3.0);
  EXPECT_EQ(view.toDevice(QRect(20, 20, 30, 10)), QRect(40, 40, 60, 20));
  EXPECT_EQ(view.toDevice(QSize(101, 50)), QSize(202, 100));
  // The ratio changes only the device side.
  EXPECT_EQ(view.toPicture(QPointF(39, 26)), p);
  EXPECT_EQ(ViewTransform(1.5f, 4.0f, -3.0f).toDevice(p), QPointF(39, 26));
}

// A painter set to the view draws each picture point where toWidget puts it, and on an image of
// pixel ratio 2 where toDevice and pictureToDevice put it.
TEST(CanvasViewTransform, PainterDrawsWhereTheMappingSays) {
  const ViewTransform view(2.5f, -7.0f, 12.0f, 2);
  QImage image(200, 160, QImage::Format_RGB32);
  image.setDevicePixelRatio(2);
  QPainter painter(&image);
  view.applyTo(painter);
  for (const QPointF p : {QPointF(0, 0), QPointF(13.5, -2.25), QPointF(40, 30)}) {
    EXPECT_EQ(painter.transform().map(p), view.toWidget(p));
    EXPECT_EQ(painter.combinedTransform().map(p), view.toDevice(p));
    EXPECT_EQ(view.pictureToDevice().map(p), view.toDevice(p));
  }
}

}  // namespace
