#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <opencv2/core.hpp>

#include "canvas/paint_workers.h"
#include "canvas/render_widget.h"
#include "canvas/smooth_scale.h"
#include "core/mask_value.h"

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

namespace {

// How a mask edit or a zoom step is painted: 0 as before (the whole overlay rebuilt at each segment,
// which redraws the whole overlay layer; the painter scales the layers; everything on one thread),
// 1 the new way on one thread, 2 the new way with the paint workers.
void setPaintPath(int path) {
  static const int machineThreads = paint_workers::threads();
  paint_workers::setThreads(path == 2 ? machineThreads : 1);
  setDirectScaling(path != 0);
}

void sendMove(RenderWidget& w, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent move(QEvent::MouseMove, at, w.mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &move);
}

// One segment of a Freeze stroke with a 20-pixel brush (a mouse move with the button held) and the
// frame after it, on the fitted view of the 20,000-stone design. The cursor sweeps the picture in
// rows, 8 screen pixels a move. Argument: the paint path.
void BM_CanvasBrushSegment(benchmark::State& state) {
  const int path = static_cast<int>(state.range(0));
  setPaintPath(path);
  RenderWidget& w = canvas(20000);
  w.clearTexture();
  const cv::Mat maskBefore = w.mask.clone();
  w.zoom = fittedZoom();
  w.panX = 0.0f;
  w.panY = 0.0f;
  w.setMaskMode(true);
  w.setMaskValue(static_cast<int>(MaskValue::Freeze));
  w.setBrushSize(20);
  QImage frame(kCanvasW, kCanvasH, QImage::Format_ARGB32_Premultiplied);
  const QPointF start(40, 40);
  QMouseEvent press(QEvent::MouseButtonPress, start, w.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
  paintFrame(w, frame, true);
  int step = 0;
  for (auto _ : state) {
    ++step;
    const int perRow = (kCanvasW - 80) / 8;
    const int row = step / perRow % 80;
    const int col = step % perRow;
    const double x = 40.0 + 8.0 * (row % 2 == 0 ? col : perRow - col);
    sendMove(w, QPointF(x, 40.0 + 9.0 * row), Qt::LeftButton);
    if (path == 0) w.rebuildMaskOverlay();
    paintFrame(w, frame, true);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, start, w.mapToGlobal(start), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&w, &release);
  w.setMaskMode(false);
  w.setMask(maskBefore);
  setPaintPath(2);
}

// The first frame after a wheel step about the cursor, stepping in and out around the fitted view
// (two steps in, four out, two in), the cursor at a new place each time. Arguments: the paint path, and
// whether the zoom levels are new each time (1: the fitted zoom itself drifts by 0.1 % a cycle, so no
// level repeats and every step needs sprites of a new size) or repeat (0: a level seen before).
void BM_CanvasZoomStep(benchmark::State& state) {
  const int path = static_cast<int>(state.range(0));
  const bool drift = state.range(1) != 0;
  setPaintPath(path);
  RenderWidget& w = canvas(20000);
  w.clearTexture();
  w.zoom = fittedZoom();
  w.panX = 0.0f;
  w.panY = 0.0f;
  QImage frame(kCanvasW, kCanvasH, QImage::Format_ARGB32_Premultiplied);
  paintFrame(w, frame, true);
  const int deltas[] = {120, 120, -120, -120, -120, -120, 120, 120};
  int step = 0;
  int cycle = 0;
  for (auto _ : state) {
    const int delta = deltas[step % 8];
    if (step % 8 == 0) {
      ++cycle;
      if (drift) w.zoom = fittedZoom() * (1.0f + 0.001f * static_cast<float>(cycle % 500));
    }
    const QPointF at(100.0 + (step * 211) % (kCanvasW - 200), 100.0 + (step * 137) % (kCanvasH - 200));
    ++step;
    QWheelEvent wheel(at, w.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &wheel);
    paintFrame(w, frame, true);
  }
  w.zoom = fittedZoom();
  setPaintPath(2);
}

}  // namespace

BENCHMARK(BM_CanvasBrushSegment)
    ->ArgNames({"path"})
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_CanvasZoomStep)
    ->ArgNames({"path", "new_levels"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
