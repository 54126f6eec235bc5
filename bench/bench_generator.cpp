#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "generator/pattern_generator.h"

namespace {

// A 4000 x 3000 design: hard-edged shapes with soft shading inside, a soft blob, lettering and thin strokes
// below the threshold (for the ridge gap fill).
const cv::Mat& designDensity() {
  static const cv::Mat density = [] {
    const int w = 4000;
    const int h = 3000;
    cv::Mat shapes(h, w, CV_8U, cv::Scalar(0));
    cv::ellipse(shapes, {1100, 900}, {700, 480}, 20, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    cv::circle(shapes, {3100, 800}, 520, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    cv::circle(shapes, {3100, 800}, 260, cv::Scalar(0), cv::FILLED, cv::LINE_AA);
    std::vector<cv::Point> star;
    for (int k = 0; k < 10; ++k) {
      const double angle = k * CV_PI / 5.0 - CV_PI / 2.0;
      const double radius = k % 2 == 0 ? 650.0 : 270.0;
      star.emplace_back(static_cast<int>(2000 + radius * std::cos(angle)),
                        static_cast<int>(2050 + radius * std::sin(angle)));
    }
    cv::fillPoly(shapes, std::vector<std::vector<cv::Point>>{star}, cv::Scalar(255), cv::LINE_AA);
    cv::putText(shapes, "QUARNEL", {250, 2850}, cv::FONT_HERSHEY_DUPLEX, 9.0, cv::Scalar(255), 45,
                cv::LINE_AA);

    cv::Mat density;
    shapes.convertTo(density, CV_32F, 1.0 / 255.0);
    for (int y = 0; y < h; ++y) {
      float* row = density.ptr<float>(y);
      for (int x = 0; x < w; ++x) {
        row[x] *= 0.62f + 0.38f * std::sin(x / 310.0f) * std::cos(y / 270.0f);
      }
    }
    // Blurred at a quarter of the size and scaled up: same soft look, a fraction of the set-up time.
    cv::Mat small(h / 4, w / 4, CV_32F, cv::Scalar(0));
    cv::circle(small, {825, 550}, 112, cv::Scalar(0.95), cv::FILLED);
    cv::GaussianBlur(small, small, cv::Size(0, 0), 35);
    cv::Mat blob;
    cv::resize(small, blob, density.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat strokes(h, w, CV_32F, cv::Scalar(0));
    for (int k = 0; k < 12; ++k) {
      cv::line(strokes, {150 + 300 * k, 100}, {500 + 280 * k, 2500}, cv::Scalar(0.4), 3, cv::LINE_AA);
    }
    cv::GaussianBlur(strokes, strokes, cv::Size(3, 3), 0);
    density = cv::max(density, blob);
    density = cv::max(density, strokes);
    return density;
  }();
  return density;
}

double statusMegabytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0.0;
}

// Resets the process's peak resident size so that each run reports its own peak.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_Generate(benchmark::State& state, FillMethod method) {
  const cv::Mat& density = designDensity();
  const cv::Mat mask(density.size(), CV_8U, cv::Scalar(0));
  PatternParams params;
  params.stoneRadiusPx = 8.8f;
  params.spacingRadiusPx = 12.32f;
  params.densityThreshold = 0.5f;
  params.fillMethod = static_cast<std::int32_t>(method);
  params.jitterPx = 0.0f;
  params.shading = true;
  params.shadingCurve = 1.0f;
  params.lineAggression = 0.0f;
  const std::vector<float> existing;

  // One core: OpenCV would otherwise spread the gradient filters over every core.
  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  std::size_t stones = 0;
  double peak = 0.0;
  const double before = statusMegabytes("VmRSS:");
  for (auto _ : state) {
    resetPeak();
    std::vector<float> result = PatternGenerator::generate(density, mask, params, existing);
    peak = std::max(peak, statusMegabytes("VmHWM:"));
    stones = result.size() / 4;
    benchmark::DoNotOptimize(result.data());
  }
  cv::setNumThreads(threads);
  state.counters["stones"] = static_cast<double>(stones);
  state.counters["rss_before_MB"] = before;
  state.counters["peak_MB"] = peak;
  state.counters["peak_delta_MB"] = peak - before;
}

BENCHMARK_CAPTURE(BM_Generate, hexagonal, FillMethod::HexagonalGrid)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, rectangular, FillMethod::RectangularGrid)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, natural, FillMethod::PoissonFill)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, stippling, FillMethod::VoronoiStippling)->Unit(benchmark::kMillisecond);

}  // namespace
