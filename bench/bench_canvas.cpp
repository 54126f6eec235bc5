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

// A 4000 x 3000 design: a colour gradient picture, a mask with all three labels over about a third of
// it, and stones in a jittered grid over the whole picture, one in eight of them large: 20,000 stones
// (a 200 x 100 grid, 20 by 30 pixels apart) or 100,000 (400 x 250, 10 by 12 pixels apart, smaller stones).
std::unique_ptr<RenderWidget> makeCanvas(int stoneCount) {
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
  const bool dense = stoneCount > 20000;
  const int cols = dense ? 400 : 200;
  const float dx = dense ? 10.0f : 20.0f;
  const float dy = dense ? 12.0f : 30.0f;
  const float small = dense ? 4.0f : 5.0f;
  const float large = dense ? 5.8f : 7.25f;
  std::vector<float> stones;
  stones.reserve(4 * stoneCount);
  for (int i = 0; i < stoneCount; ++i) {
    const float x = dx * 0.5f + dx * (i % cols) + static_cast<float>((i * 7) % 5);
    const float y = dy * 0.5f + dy * (i / cols) + static_cast<float>((i * 13) % 7);
    const float r = (i % 8 == 0) ? large : small;
    stones.insert(stones.end(), {x, y, 1.15f * r, r});
  }
  w->setStones(stones);
  return w;
}

RenderWidget& canvas(int stoneCount) {
  static std::unique_ptr<RenderWidget> w20k;
  static std::unique_ptr<RenderWidget> w100k;
  std::unique_ptr<RenderWidget>& w = stoneCount > 20000 ? w100k : w20k;
  if (!w) w = makeCanvas(stoneCount);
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

float fittedZoom() { return std::min(float(kCanvasW - 20) / kPictureW, float(kCanvasH - 20) / kPictureH); }

// One frame as the widget paints it (cached = 1) or as it painted before the caches (cached = 0),
// side by side in one run.
void paintFrame(RenderWidget& w, QImage& frame, bool cached) {
  if (cached) {
    w.render(&frame);
  } else {
    QPainter painter(&frame);
    w.paintPlain(painter);
  }
  benchmark::DoNotOptimize(frame.constBits());
}

void setTexture(RenderWidget& w, bool on) {
  if (on) {
    w.setTexture(makeTexture());
  } else {
    w.clearTexture();
  }
}

// Arguments: cached, texture (0 or 1), view (0: whole picture fitted into the canvas, 1: one to one, the
// view after loading, 2: zoomed in four times), stones. Real time, because Qt scales large images on
// worker threads.
void BM_CanvasRepaint(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  RenderWidget& w = canvas(static_cast<int>(state.range(3)));
  setTexture(w, state.range(1) != 0);
  const float zooms[] = {fittedZoom(), 1.0f, 4.0f};
  w.zoom = zooms[state.range(2)];
  w.panX = state.range(2) == 2 ? -4000.0f : 0.0f;
  w.panY = state.range(2) == 2 ? -3000.0f : 0.0f;

  QImage frame(kCanvasW, kCanvasH, QImage::Format_ARGB32_Premultiplied);
  paintFrame(w, frame, cached);  // the caches of the view are built once, before the timing
  for (auto _ : state) paintFrame(w, frame, cached);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["stones"] = static_cast<double>(state.range(3));
}

}  // namespace

BENCHMARK(BM_CanvasRepaint)
    ->ArgNames({"cached", "texture", "view", "stones"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}, {20000}})
    ->ArgsProduct({{0, 1}, {0, 1}, {0}, {100000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

// Frames of a moving view, each the first after its change: zoom steps near the fitted view, as the
// wheel gives (motion 0), one-pixel pans of the fitted view back and forth (motion 1), zoom steps near
// one to one (motion 2). Arguments: cached, texture, motion.
void BM_CanvasMovingView(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  const int motion = static_cast<int>(state.range(2));
  RenderWidget& w = canvas(20000);
  setTexture(w, state.range(1) != 0);
  const float baseZoom = motion == 2 ? 1.0f : fittedZoom();
  w.zoom = baseZoom;
  w.panX = 0.0f;
  w.panY = 0.0f;
  QImage frame(kCanvasW, kCanvasH, QImage::Format_ARGB32_Premultiplied);
  paintFrame(w, frame, cached);
  int step = 0;
  for (auto _ : state) {
    ++step;
    if (motion == 1) {
      w.panX += (step / 100) % 2 == 0 ? 1.0f : -1.0f;
    } else {
      w.zoom = baseZoom * (1.0f + 0.001f * static_cast<float>(step % 1000));
    }
    paintFrame(w, frame, cached);
  }
}

}  // namespace

BENCHMARK(BM_CanvasMovingView)
    ->ArgNames({"cached", "texture", "motion"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

// Where a fitted frame's time goes: the same repaint with only one layer present
// (0: picture, 1: mask overlay, 2: stones, 3: none, just the background and rulers).
void BM_CanvasRepaintLayer(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  RenderWidget& full = canvas(20000);
  RenderWidget w;
  w.resize(kCanvasW, kCanvasH);
  w.zoom = fittedZoom();
  w.setStoneDiameter(full.stoneDiameterPx);
  w.setPixelsPerMm(full.pixelsPerMm);
  if (state.range(1) == 0) w.backgroundImage = full.backgroundImage;
  if (state.range(1) == 1) w.maskOverlay = full.maskOverlay;
  if (state.range(1) == 2) w.setStones(full.stones);

  QImage frame(kCanvasW, kCanvasH, QImage::Format_ARGB32_Premultiplied);
  paintFrame(w, frame, cached);
  for (auto _ : state) paintFrame(w, frame, cached);
}

}  // namespace

BENCHMARK(BM_CanvasRepaintLayer)
    ->ArgNames({"cached", "layer"})
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
