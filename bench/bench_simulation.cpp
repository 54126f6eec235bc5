// Simulation driver: the host side of one tick at 20,000 stones, and the layout a full default run leaves.

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <opencv2/core.hpp>
#include <random>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "canvas/render_widget.h"
#include "reference/window_fixture.h"

namespace {

constexpr int kCols = 1400;
constexpr int kRows = 1000;

// 20,000 stones on a jittered lattice over a 1400 x 1000 picture, a few of them crowding a neighbour.
std::vector<float> crowdedStones(float pitch) {
  // A fixed seed gives the same layout on every run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  std::vector<float> out;
  // Lattice points sit a pitch apart, starting half a pitch in. A jitter of up to 0.3 pitch on
  // each axis can bring two neighbours within 0.4 pitch. With the pitch of about 8.4 px that is
  // about 3.3 px, closer than the two 3.5 radii allow, so those pairs start out crowded.
  for (float y = pitch / 2; y < kRows; y += pitch) {
    for (float x = pitch / 2; x < kCols; x += pitch) {
      // Four floats per stone: x, y, then 3.5 and 3.0. meanVisualRadius and overlappingPairs read
      // the fourth value.
      out.insert(out.end(), {x + jitter(rng) * pitch, y + jitter(rng) * pitch, 3.5f, 3.0f});
      // Stops at 20,000 stones. A smaller lattice is returned whole at the end.
      if (out.size() == 4 * 20000) return out;
    }
  }
  return out;
}

// Fills the window's picture state directly instead of opening a file. The density is a uniform
// 0.8 and the mask is empty. The physics upload and the canvas get the same stones.
void prepareWindow(MainWindow& w, const std::vector<float>& stones, float spacing) {
  w.sourceImage = cv::Mat(kRows, kCols, CV_8UC3, cv::Scalar::all(200));
  w.densityMap = cv::Mat(kRows, kCols, CV_32F, cv::Scalar(0.8f));
  w.maskImage = cv::Mat::zeros(kRows, kCols, CV_8U);
  w.spacingPx = spacing;
  w.stones = stones;
  // Gap inflation measures only with shading off.
  w.shadingCheck->setChecked(false);
  w.smartRemoveCheck->setChecked(true);
  w.physics.upload(w.currentStones(), w.densityMap, w.maskImage);
  w.renderWidget->setSourceImage(w.sourceImage);
  w.renderWidget->setMask(w.maskImage);
  w.renderWidget->setStones(w.currentStones());
}

// The pieces of a tick that run on the host, without any GPU step: the read-back copy, the canvas
// hand-over, the labels and the gap-inflation measure.
void BM_SimulationHostTickParts(benchmark::State& state) {
  MainWindow w;
  // The pitch gives each lattice cell the area of one stone's share of the picture: sqrt(1400 *
  // 1000 / 20000) is about 8.37 px.
  const float pitch = std::sqrt(static_cast<float>(kCols) * kRows / 20000.0f);
  prepareWindow(w, crowdedStones(pitch), pitch);
  for (auto _ : state) {
    std::vector<float> latest = w.physics.readBack();
    w.renderWidget->setStones(latest);
    w.stoneCountLabel->setText(QString("Stones: %1").arg(static_cast<qulonglong>(latest.size() / 4)));
    // The canvas has been handed the stones first, so moving them into the window afterwards
    // leaves the canvas's stones intact.
    w.stones = std::move(latest);
    w.updateSizeLabel();
    w.updateGapInflation();
  }
  state.counters["stones"] = static_cast<double>(w.stones.size() / 4);
  state.counters["gapInflation"] = w.gapInflation;
}
BENCHMARK(BM_SimulationHostTickParts)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A whole tick through the timer slot with no steps requested, so only host work is timed
// (the cost refresh of every 30th tick included).
void BM_SimulationHostTick(benchmark::State& state) {
  MainWindow w;
  const float pitch = std::sqrt(static_cast<float>(kCols) * kRows / 20000.0f);
  prepareWindow(w, crowdedStones(pitch), pitch);
  // Setting this before the start keeps GPU steps out of the measured ticks.
  w.collisionIter = 0;
  // The button is checked first, as a click would leave it, and then the slot runs directly on
  // this thread.
  w.simulateButton->setChecked(true);
  QMetaObject::invokeMethod(&w, "onStartStop", Qt::DirectConnection);
  for (auto _ : state) {
    w.phaseTime = 0.0f;  // stay in the running phase
    QMetaObject::invokeMethod(&w, "onPhysicsTimer", Qt::DirectConnection);
  }
  w.physicsTimer->stop();
  state.counters["stones"] = static_cast<double>(w.stones.size() / 4);
}
BENCHMARK(BM_SimulationHostTick)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A photograph-like picture: soft light, shaded shapes, fine texture and hard edges.
QImage photoLikePicture() {
  QImage picture(640, 480, QImage::Format_RGB32);
  QPainter p(&picture);
  QLinearGradient sky(0, 0, 0, 480);
  sky.setColorAt(0, QColor(235, 235, 240));
  sky.setColorAt(1, QColor(120, 110, 100));
  p.fillRect(picture.rect(), sky);
  p.setPen(Qt::NoPen);
  QRadialGradient face(QPointF(300, 220), 170, QPointF(260, 170));
  face.setColorAt(0, QColor(230, 200, 180));
  face.setColorAt(0.7, QColor(140, 100, 80));
  face.setColorAt(1, QColor(40, 30, 25));
  p.setBrush(face);
  p.drawEllipse(QPointF(300, 230), 160, 190);
  p.setBrush(QColor(25, 20, 20));
  p.drawEllipse(QPointF(245, 200), 22, 14);
  p.drawEllipse(QPointF(355, 200), 22, 14);
  p.drawRoundedRect(QRectF(250, 310, 100, 18), 9, 9);
  p.setBrush(QColor(60, 70, 90));
  p.drawRect(480, 300, 130, 160);
  p.end();
  // A fixed seed gives the same picture on every run. One value per pixel is added to all three
  // channels and clamped to 0..255, so the texture changes brightness and not hue.
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 12.0f);
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const int n = static_cast<int>(noise(rng));
      auto c = [n](int v) { return std::clamp(v + n, 0, 255); };
      row[x] = qRgb(c(qRed(row[x])), c(qGreen(row[x])), c(qBlue(row[x])));
    }
  }
  return picture;
}

float meanVisualRadius(const std::vector<float>& s) {
  double sum = 0.0;
  int n = 0;
  for (size_t i = 0; i + 3 < s.size(); i += 4) {
    // A stone whose x is at or below -50 counts as removed. The same test appears in the other
    // helpers.
    if (s[i] <= -50.0f) continue;
    sum += s[i + 3];
    ++n;
  }
  // With no live stones this gives 0 instead of dividing by zero.
  return n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

int liveStones(const std::vector<float>& s) {
  int n = 0;
  for (size_t i = 0; i + 3 < s.size(); i += 4) n += s[i] > -50.0f ? 1 : 0;
  return n;
}

// Pairs of live stones whose drawn circles overlap: centre distance below the sum of the visual radii.
long overlappingPairs(const std::vector<float>& s) {
  const size_t n = s.size() / 4;
  float maxR = 0.0f;
  float maxX = 0.0f;
  float maxY = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    if (s[4 * i] <= -50.0f) continue;
    maxR = std::max(maxR, s[4 * i + 3]);
    maxX = std::max(maxX, s[4 * i]);
    maxY = std::max(maxY, s[4 * i + 1]);
  }
  // Two drawn circles overlap only when their centres are closer than r_i + r_j, which is at most
  // 2 * maxR. With cells that wide, each overlapping partner lies in the stone's own cell or in
  // one of the eight around it. For example, maxR 3 gives 6 px cells, and maxX 1395 gives 232 + 3
  // = 235 columns.
  const float cell = std::max(1.0f, 2.0f * maxR);
  const int cols = static_cast<int>(maxX / cell) + 3;
  const int rows = static_cast<int>(maxY / cell) + 3;
  std::vector<std::vector<int>> grid(static_cast<size_t>(cols) * rows);
  // The +1 leaves a spare border cell at the low edge. The clamp puts slightly negative
  // coordinates that are above -50 into cell 0.
  auto cellOf = [cell](float v) { return std::max(0, static_cast<int>(v / cell) + 1); };
  for (size_t i = 0; i < n; ++i) {
    if (s[4 * i] <= -50.0f) continue;
    grid[static_cast<size_t>(cellOf(s[4 * i + 1])) * cols + cellOf(s[4 * i])].push_back(static_cast<int>(i));
  }
  long pairs = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[4 * i] <= -50.0f) continue;
    const int gx = cellOf(s[4 * i]);
    const int gy = cellOf(s[4 * i + 1]);
    for (int y = gy - 1; y <= gy + 1; ++y) {
      for (int x = gx - 1; x <= gx + 1; ++x) {
        if (x < 0 || y < 0 || x >= cols || y >= rows) continue;
        for (int j : grid[static_cast<size_t>(y) * cols + x]) {
          // Only partners with a higher index are counted, so each pair is counted once.
          if (j <= static_cast<int>(i)) continue;
          const float dx = s[4 * j] - s[4 * i];
          const float dy = s[4 * j + 1] - s[4 * i + 1];
          const float reach = s[4 * i + 3] + s[4 * j + 3];
          if (dx * dx + dy * dy < reach * reach) ++pairs;
        }
      }
    }
  }
  return pairs;
}

// A full run with the default controls (10 s simulated, 3 s settling), paced like the 16 ms timer.
void BM_SimulationDefaultRunLayout(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    FakeDialogs fake;
    MainWindow w;
    QTemporaryDir dir;
    // If opening fails, the benchmark stops with an error.
    if (!openPicture(w, fake, photoLikePicture(), dir)) {
      state.SkipWithError("picture did not open");
      return;
    }
    // The starting layout is captured while timing is paused.
    const std::vector<float> before = w.currentStones();
    state.ResumeTiming();

    w.simulateButton->setChecked(true);
    QMetaObject::invokeMethod(&w, "onStartStop", Qt::DirectConnection);
    int ticks = 0;
    double tickMsSum = 0.0;
    double tickMsMax = 0.0;
    auto next = std::chrono::steady_clock::now();
    // The loop ends when the window stops its own timer. The 2000-tick cap, about 32 s at 16 ms,
    // bounds the loop if the timer stays active.
    while (w.physicsTimer->isActive() && ticks < 2000) {
      std::this_thread::sleep_until(next);
      // The deadline moves before the tick runs, so ticks are paced at a fixed rate rather than 16
      // ms after each one ends.
      next += std::chrono::milliseconds(16);
      const auto start = std::chrono::steady_clock::now();
      QMetaObject::invokeMethod(&w, "onPhysicsTimer", Qt::DirectConnection);
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      tickMsSum += ms;
      tickMsMax = std::max(tickMsMax, ms);
      ++ticks;
      // A late tick does not make the following ones hurry.
      next = std::max(next, std::chrono::steady_clock::now());
    }

    state.PauseTiming();
    const std::vector<float> after = w.currentStones();
    state.counters["ticks"] = ticks;
    state.counters["stonesBefore"] = liveStones(before);
    state.counters["stonesAfter"] = liveStones(after);
    state.counters["overlapPairsBefore"] = static_cast<double>(overlappingPairs(before));
    state.counters["overlapPairsAfter"] = static_cast<double>(overlappingPairs(after));
    state.counters["gapInflation"] = w.gapInflation;
    state.counters["visualRadiusPx"] = meanVisualRadius(after);
    // With zero ticks the mean is reported as 0.
    state.counters["tickMsMean"] = ticks > 0 ? tickMsSum / ticks : 0.0;
    state.counters["tickMsMax"] = tickMsMax;
    state.ResumeTiming();
  }
}
// Real time is reported because the run mostly sleeps between ticks, and CPU time would leave that
// wait out.
BENCHMARK(BM_SimulationDefaultRunLayout)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
