#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <string>

#include "canvas/smooth_scale.h"

namespace {

// Every channel of every pixel apart high-contrast neighbours, so a sample taken a little off shows.
QImage busyPicture(int w, int h) {
  QImage picture(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y) {
    uchar* row = picture.scanLine(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = uchar(x * 255 / w);
      row[3 * x + 1] = uchar((x * 7 + y * 13) & 255);
      row[3 * x + 2] = uchar((x ^ y) & 255);
    }
  }
  return picture;
}

// An overlay's few colours in areas with sharp edges, some of them transparent.
QImage overlayPicture(int w, int h) {
  QImage overlay(w, h, QImage::Format_ARGB32);
  const QRgb colours[] = {qRgba(0, 0, 0, 0), qRgba(0, 100, 255, 120), qRgba(0, 255, 0, 120),
                          qRgba(255, 0, 0, 120)};
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(overlay.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = colours[((x / 7) ^ (y / 5)) % 4];
  }
  return overlay;
}

// The layer's own smooth scaling against the painter drawing the whole picture with the same
// transform: the pixels it fills are the painter's, up to a level of rounding, and it fills the inside
// of the picture.
TEST(CanvasSmoothScale, FillsThePaintersPixelsInsideThePicture) {
  struct Case {
    const char* what;
    double scale, dx, dy;
    QRect area;  // inside the layer; the clip is (10, 10) to the corner
    QSize layer = {300, 200};
  };
  const std::vector<Case> cases = {
      {"reduced, as fitted", 0.26, 10, 10, QRect(0, 0, 300, 200)},
      {"reduced, fractional offset", 0.3173, 13.37, 11.61, QRect(0, 0, 300, 200)},
      {"a band of rows", 0.41, 12.5, -20.25, QRect(0, 57, 300, 40)},
      {"a strip of columns", 0.41, 12.5, -20.25, QRect(133, 0, 9, 200)},
      {"enlarged", 2.3, -300.4, -150.7, QRect(0, 0, 300, 200)},
      {"enlarged far", 9.0, -2000.25, -500.5, QRect(0, 0, 300, 200)},
      {"picture edge in view", 1.7, -1200.2, -650.9, QRect(0, 0, 300, 200)},
      {"twice the pixels, reduced", 0.52, 20, 20, QRect(0, 0, 300, 200)},
      // Spans longer than the painter's runs restart their position from the span's start, not the area's.
      {"columns past a run of a long span", 2.37, 10.3, -100.4, QRect(2000, 0, 100, 20), {2100, 20}},
  };
  const QImage pictures[] = {busyPicture(900, 520), overlayPicture(900, 520)};
  for (const QImage& picture : pictures) {
    const bool opaque = picture.format() == QImage::Format_RGB888;
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    for (const Case& c : cases) {
      const std::string what = std::string(opaque ? "picture, " : "overlay, ") + c.what;
      const QRect clip(QPoint(10, 10), QPoint(c.layer.width() - 1, c.layer.height() - 1));
      QTransform transform;
      transform.translate(c.dx, c.dy);
      transform.scale(c.scale, c.scale);
      QImage painted(c.layer, format);
      painted.fill(0);
      {
        QPainter p(&painted);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setClipRect(clip);
        p.setTransform(transform);
        p.drawImage(QPointF(0, 0), picture);
      }
      QImage own(c.layer, format);
      own.fill(0);
      const QRect filled = smoothScaleInto(own, c.area, picture, transform, clip);
      // Not the antialiased rim, but all within it.
      const QRect shown = transform.mapRect(QRectF(picture.rect())).toAlignedRect();
      EXPECT_TRUE((shown & clip & c.area).contains(filled)) << what;
      EXPECT_TRUE(filled.contains(shown.adjusted(1, 1, -1, -1) & clip & c.area)) << what;
      int worst = 0;
      for (int y = filled.top(); y <= filled.bottom(); ++y) {
        for (int x = filled.left(); x <= filled.right(); ++x) {
          const QRgb a = painted.pixel(x, y);
          const QRgb b = own.pixel(x, y);
          const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
          worst = std::max(worst, d);
        }
      }
      EXPECT_LE(worst, 1) << what;
    }
  }
}

TEST(CanvasSmoothScale, LeavesOtherPicturesAndTransformsToThePainter) {
  QImage layer(100, 100, QImage::Format_RGB32);
  const QImage picture = busyPicture(50, 50);
  const QRect all = layer.rect();
  QTransform rotated;
  rotated.rotate(10);
  EXPECT_TRUE(smoothScaleInto(layer, all, picture, rotated, all).isEmpty()) << "rotation";
  EXPECT_TRUE(smoothScaleInto(layer, all, picture, QTransform::fromScale(-1, 1), all).isEmpty()) << "mirror";
  EXPECT_TRUE(
      smoothScaleInto(layer, all, picture.convertToFormat(QImage::Format_RGB32), QTransform(), all).isEmpty())
      << "another picture format";
  QImage transparentLayer(100, 100, QImage::Format_ARGB32_Premultiplied);
  EXPECT_TRUE(smoothScaleInto(transparentLayer, all, picture, QTransform(), all).isEmpty())
      << "another layer";
  EXPECT_FALSE(smoothScaleInto(layer, all, picture, QTransform::fromScale(1.5, 1.5), all).isEmpty());
}

}  // namespace
