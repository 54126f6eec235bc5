// Opening photograph-like pictures of 12, 30 and 48 megapixels through the whole File > Open path,
// with the reader as it was before (kept in reference/) and as it is; and the stages of opening 12 MP.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>

#include "app/density_map.h"
#include "app/layout_params.h"
#include "app/main_window.h"
#include "app/picture_file.h"
#include "bench/bench_photo.h"
#include "canvas/render_widget.h"
#include "extras/settings_table.h"
#include "generator/pattern_generator.h"
#include "reference/old_picture_reader.h"
#include "reference/window_fixture.h"

namespace {

// The stages are measured on a 12-megapixel photograph.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Opens the photograph of range(0) x range(1) pixels into a fresh window per iteration; reports
// whether it opened, the peak resident memory and its growth during the open, per pixel as well.
template <bool kBefore>
void openPhoto(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const QString path = photoPath(width, height);
  FakeDialogs answers;
  double peak = 0.0;
  double growth = 0.0;
  bool opened = false;
  size_t stones = 0;
  bool gpuReady = false;
  bool gpuHoldsDesign = false;
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<MainWindow>();
    const double before = currentRssMb();
    if (!kBefore) answers.openAnswers.push_back(path);
    resetPeakRss();
    state.ResumeTiming();
    if (kBefore) {
      openWithOldReader(*window, path);
    } else {
      invokeSlot(*window, "onLoadImage");
    }
    state.PauseTiming();
    peak = std::max(peak, peakRssMb());
    growth = std::max(growth, peakRssMb() - before);
    opened = window->sourceImage.size() == cv::Size(width, height);
    stones = window->stones.size() / 4;
    gpuReady = window->physics.isReady();
    gpuHoldsDesign = window->physics.bindGroup != nullptr;
    window.reset();
    state.ResumeTiming();
  }
  state.counters["opened"] = opened ? 1 : 0;
  state.counters["stones"] = static_cast<double>(stones);
  state.counters["peak_rss_mb"] = peak;
  state.counters["peak_growth_mb"] = growth;
  state.counters["growth_bytes_per_px"] = growth * 1048576.0 / (static_cast<double>(width) * height);
  state.counters["gpu_ready"] = gpuReady ? 1 : 0;
  // 0 when the device cannot hold the density map, so the simulation would leave the stones alone.
  state.counters["gpu_holds_design"] = gpuHoldsDesign ? 1 : 0;
}

void BM_OpenPhotoBefore(benchmark::State& state) { openPhoto<true>(state); }
void BM_OpenPhoto(benchmark::State& state) { openPhoto<false>(state); }
// Before and now side by side for each size, so that the shared machine's load hits both alike.
BENCHMARK(BM_OpenPhotoBefore)->Args({4000, 3000})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenPhoto)->Args({4000, 3000})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenPhotoBefore)->Args({6000, 5000})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenPhoto)->Args({6000, 5000})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenPhotoBefore)->Args({8000, 6000})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenPhoto)->Args({8000, 6000})->Unit(benchmark::kMillisecond)->Iterations(2);

// The reader alone, before and now: time and the memory it takes on top of what was resident.
template <bool kBefore>
void readPhoto(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const QString path = photoPath(width, height);
  double growth = 0.0;
  bool read = false;
  for (auto _ : state) {
    const double before = currentRssMb();
    resetPeakRss();
    const cv::Mat bgr = kBefore ? readPictureBgrOld(path) : readPictureBgr(path);
    growth = std::max(growth, peakRssMb() - before);
    read = !bgr.empty();
  }
  state.counters["read"] = read ? 1 : 0;
  state.counters["peak_growth_mb"] = growth;
  state.counters["growth_bytes_per_px"] = growth * 1048576.0 / (static_cast<double>(width) * height);
}

void BM_ReadPhotoBefore(benchmark::State& state) { readPhoto<true>(state); }
void BM_ReadPhoto(benchmark::State& state) { readPhoto<false>(state); }
BENCHMARK(BM_ReadPhotoBefore)->Args({4000, 3000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPhoto)->Args({4000, 3000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPhotoBefore)->Args({6000, 5000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPhoto)->Args({6000, 5000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPhotoBefore)->Args({8000, 6000})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadPhoto)->Args({8000, 6000})->Unit(benchmark::kMillisecond)->Iterations(3);

// The layout of a picture opened with the initial controls.
PatternParams defaultParams(int pictureWidth) {
  const float pixelsPerMm = static_cast<float>(pictureWidth) / static_cast<float>(setting::realWidth.initial);
  return buildPatternParams(LayoutControls{}, pixelsPerMm);
}

void BM_OpenStageReadFile(benchmark::State& state) {
  const QString path = photoPath(kWidth, kHeight);
  for (auto _ : state) benchmark::DoNotOptimize(readPictureBgr(path));
}
BENCHMARK(BM_OpenStageReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenStageDensityChain(benchmark::State& state) {
  const cv::Mat bgr = readPictureBgr(photoPath(kWidth, kHeight));
  for (auto _ : state) benchmark::DoNotOptimize(buildDensityMap(bgr, 15));
}
BENCHMARK(BM_OpenStageDensityChain)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenStageGenerateStippling(benchmark::State& state) {
  const cv::Mat density = buildDensityMap(readPictureBgr(photoPath(kWidth, kHeight)), 15);
  const cv::Mat mask = cv::Mat::zeros(density.size(), CV_8UC1);
  const PatternParams params = defaultParams(kWidth);
  size_t stones = 0;
  for (auto _ : state) {
    const std::vector<float> result = PatternGenerator::generate(density, mask, params, {});
    stones = result.size() / 4;
  }
  state.counters["stones"] = static_cast<double>(stones);
}
BENCHMARK(BM_OpenStageGenerateStippling)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenStageUploadAndCanvas(benchmark::State& state) {
  const cv::Mat bgr = readPictureBgr(photoPath(kWidth, kHeight));
  const cv::Mat density = buildDensityMap(bgr, 15);
  const cv::Mat mask = cv::Mat::zeros(density.size(), CV_8UC1);
  const std::vector<float> stones = PatternGenerator::generate(density, mask, defaultParams(kWidth), {});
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
  const cv::Mat density = buildDensityMap(readPictureBgr(photoPath(kWidth, kHeight)), 15);
  const cv::Mat mask = cv::Mat::zeros(density.size(), CV_8UC1);
  const std::vector<float> stones = PatternGenerator::generate(density, mask, defaultParams(kWidth), {});
  GpuPhysics physics;
  for (auto _ : state) physics.upload(stones, density, mask);
}
BENCHMARK(BM_OpenStageUploadOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
