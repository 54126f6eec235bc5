// Opening a 4000 x 3000 photograph-like picture: the whole File > Open path, and each of its stages.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>

#include "app/density_map.h"
#include "app/dialogs.h"
#include "app/layout_params.h"
#include "app/main_window.h"
#include "app/picture_file.h"
#include "canvas/render_widget.h"
#include "generator/pattern_generator.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Answers the open dialog with one path.
class AnswerDialogs : public Dialogs {
 public:
  QString path;
  QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return path; }
  void critical(QWidget*, const QString&, const QString&) override {}
};

// Peak resident memory in MiB since the last reset.
double peakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

double currentRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

void resetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Smooth light background with dark shapes, shading and sensor-like noise, stored as a JPEG.
const QString& photoPath() {
  static QTemporaryDir dir;
  static QString path;
  if (!path.isEmpty()) return path;
  cv::Mat photo(kHeight, kWidth, CV_8UC3);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = photo.ptr<cv::Vec3b>(y);
    for (int x = 0; x < kWidth; ++x) {
      const double shade = 200.0 + 40.0 * std::sin(x * 0.0015) * std::cos(y * 0.002);
      row[x] = cv::Vec3b(static_cast<uchar>(shade), static_cast<uchar>(shade * 0.95),
                         static_cast<uchar>(shade * 0.9));
    }
  }
  cv::circle(photo, {1300, 1500}, 900, cv::Scalar(40, 50, 70), cv::FILLED, cv::LINE_AA);
  cv::circle(photo, {1300, 1500}, 450, cv::Scalar(150, 150, 160), cv::FILLED, cv::LINE_AA);
  cv::rectangle(photo, {2500, 500}, {3600, 2600}, cv::Scalar(90, 80, 60), cv::FILLED, cv::LINE_AA);
  cv::ellipse(photo, {3050, 1550}, {400, 800}, 30, 0, 360, cv::Scalar(20, 20, 20), 40, cv::LINE_AA);
  cv::Mat noise(photo.size(), CV_8UC3);
  cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(8));
  photo += noise;
  cv::GaussianBlur(photo, photo, {3, 3}, 0);

  cv::Mat rgb;
  cv::cvtColor(photo, rgb, cv::COLOR_BGR2RGB);
  const QImage image(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step), QImage::Format_RGB888);
  path = dir.filePath("photo.jpg");
  image.save(path, "JPEG", 90);
  return path;
}

PatternParams defaultParams(float pixelsPerMm) {
  LayoutControls controls;
  controls.stoneSizeText = "2.2";
  controls.gapText = "1.4";
  return buildPatternParams(controls, pixelsPerMm);
}

void BM_OpenImageEndToEnd(benchmark::State& state) {
  AnswerDialogs answers;
  answers.path = photoPath();
  setDialogs(&answers);
  auto window = std::make_unique<MainWindow>();
  double peak = 0.0;
  double growth = 0.0;
  size_t stones = 0;
  for (auto _ : state) {
    const double before = currentRssMb();
    resetPeakRss();
    QMetaObject::invokeMethod(window.get(), "onLoadImage", Qt::DirectConnection);
    peak = std::max(peak, peakRssMb());
    growth = std::max(growth, peakRssMb() - before);
    stones = window->stones.size() / 4;
  }
  state.counters["stones"] = static_cast<double>(stones);
  state.counters["peak_rss_mb"] = peak;
  state.counters["peak_growth_mb"] = growth;
  state.counters["gpu_ready"] = window->physics.isReady() ? 1 : 0;
  window.reset();
  setDialogs(nullptr);
}
BENCHMARK(BM_OpenImageEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenStageReadFile(benchmark::State& state) {
  const QString path = photoPath();
  for (auto _ : state) benchmark::DoNotOptimize(readPictureBgr(path));
}
BENCHMARK(BM_OpenStageReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenStageDensityChain(benchmark::State& state) {
  const cv::Mat bgr = readPictureBgr(photoPath());
  for (auto _ : state) benchmark::DoNotOptimize(buildDensityMap(bgr, 15));
}
BENCHMARK(BM_OpenStageDensityChain)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenStageGenerateStippling(benchmark::State& state) {
  const cv::Mat density = buildDensityMap(readPictureBgr(photoPath()), 15);
  const cv::Mat mask = cv::Mat::zeros(density.size(), CV_8UC1);
  const PatternParams params = defaultParams(static_cast<float>(kWidth) / 500.0f);
  size_t stones = 0;
  for (auto _ : state) {
    const std::vector<float> result = PatternGenerator::generate(density, mask, params, {});
    stones = result.size() / 4;
  }
  state.counters["stones"] = static_cast<double>(stones);
}
BENCHMARK(BM_OpenStageGenerateStippling)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenStageUploadAndCanvas(benchmark::State& state) {
  const cv::Mat bgr = readPictureBgr(photoPath());
  const cv::Mat density = buildDensityMap(bgr, 15);
  const cv::Mat mask = cv::Mat::zeros(density.size(), CV_8UC1);
  const std::vector<float> stones =
      PatternGenerator::generate(density, mask, defaultParams(static_cast<float>(kWidth) / 500.0f), {});
  GpuPhysics physics;
  RenderWidget canvas;
  for (auto _ : state) {
    physics.upload(stones, density, mask);
    canvas.setBackgroundImage(bgr);
    canvas.setSourceImage(bgr);
    canvas.setMask(mask);
    canvas.setStones(stones);
  }
}
BENCHMARK(BM_OpenStageUploadAndCanvas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenStageUploadOnly(benchmark::State& state) {
  const cv::Mat density = buildDensityMap(readPictureBgr(photoPath()), 15);
  const cv::Mat mask = cv::Mat::zeros(density.size(), CV_8UC1);
  const std::vector<float> stones =
      PatternGenerator::generate(density, mask, defaultParams(static_cast<float>(kWidth) / 500.0f), {});
  GpuPhysics physics;
  for (auto _ : state) physics.upload(stones, density, mask);
}
BENCHMARK(BM_OpenStageUploadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
