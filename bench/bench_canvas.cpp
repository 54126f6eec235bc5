#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <memory>
#include <opencv2/core.hpp>

#include "canvas/render_widget.h"

namespace {

constexpr int kCanvasW = 1280;
constexpr int kCanvasH = 800;
constexpr int kPictureW = 4000;
constexpr int kPictureH = 3000;
constexpr int kStones = 20000;

// A 4000 x 3000 design: a colour gradient picture, a mask with all three labels over about a third of
// it, and 20,000 stones in a jittered grid, one in eight of them large.
std::unique_ptr<RenderWidget> makeCanvas() {
  auto w = std::make_unique<RenderWidget>();
  w->resize(kCanvasW, kCanvasH);

  cv::Mat picture(kPictureH, kPictureW, CV_8UC3);
  for (int y = 0; y < kPictureH; ++y) {
    auto* row = picture.ptr<cv::Vec3b>(y);
    for (int x = 0; x < kPictureW; ++x)
      row[x] = cv::Vec3b(x * 255 / kPictureW, y * 255 / kPictureH, (x ^ y) & 255);
  }
  w->setBackgroundImage(picture);
  w->setSourceImage(picture);

  cv::Mat mask = cv::Mat::zeros(kPictureH, kPictureW, CV_8UC1);
  mask(cv::Rect(0, 0, 1300, 1000)).setTo(1);
  mask(cv::Rect(1300, 1000, 1300, 1000)).setTo(2);
  mask(cv::Rect(2600, 2000, 1400, 1000)).setTo(3);
  w->setMask(mask);

  w->setPixelsPerMm(8.0f);
  w->setStoneDiameter(10.0f);
  std::vector<float> stones;
  stones.reserve(4 * kStones);
  const int cols = 200;  // 200 x 100 grid, 20 by 30 pixels apart
  for (int i = 0; i < kStones; ++i) {
    const float x = 10.0f + 20.0f * (i % cols) + static_cast<float>((i * 7) % 5);
    const float y = 15.0f + 30.0f * (i / cols) + static_cast<float>((i * 13) % 7);
    const float r = (i % 8 == 0) ? 7.25f : 5.0f;
    stones.insert(stones.end(), {x, y, 1.15f * r, r});
  }
  w->setStones(stones);
  return w;
}

RenderWidget& canvas() {
  static std::unique_ptr<RenderWidget> w = makeCanvas();
  return *w;
}

QImage makeTexture() {
  QImage tex(128, 128, QImage::Format_ARGB32_Premultiplied);
  tex.fill(Qt::transparent);
  {
    QPainter p(&tex);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(48, 48), 64);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(40, 90, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(QRectF(0, 0, 128, 128));
  }
  return tex;
}

// Arguments: texture (0 or 1), view (0: whole picture fitted into the canvas, 1: one to one, the view
// after loading). Real time, because Qt scales large images on worker threads.
void BM_CanvasRepaint(benchmark::State& state) {
  RenderWidget& w = canvas();
  if (state.range(0)) {
    w.setTexture(makeTexture());
  } else {
    w.clearTexture();
  }
  if (state.range(1) == 0) {
    w.zoom = std::min(float(kCanvasW - 20) / kPictureW, float(kCanvasH - 20) / kPictureH);
  } else {
    w.zoom = 1.0f;
  }
  w.panX = 0.0f;
  w.panY = 0.0f;

  QImage frame(kCanvasW, kCanvasH, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    w.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["stones"] = kStones;
}

}  // namespace

BENCHMARK(BM_CanvasRepaint)
    ->ArgNames({"texture", "one_to_one"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

// Where a fitted frame's time goes: the same repaint with only one layer present
// (0: picture, 1: mask overlay, 2: stones, 3: none, just the background and rulers).
void BM_CanvasRepaintLayer(benchmark::State& state) {
  RenderWidget& full = canvas();
  RenderWidget w;
  w.resize(kCanvasW, kCanvasH);
  w.zoom = std::min(float(kCanvasW - 20) / kPictureW, float(kCanvasH - 20) / kPictureH);
  w.setStoneDiameter(full.stoneDiameterPx);
  w.setPixelsPerMm(full.pixelsPerMm);
  if (state.range(0) == 0) w.backgroundImage = full.backgroundImage;
  if (state.range(0) == 1) w.maskOverlay = full.maskOverlay;
  if (state.range(0) == 2) w.setStones(full.stones);

  QImage frame(kCanvasW, kCanvasH, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    w.render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
}

}  // namespace

BENCHMARK(BM_CanvasRepaintLayer)->ArgName("layer")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
