/*
 * Times the pattern generator on synthetic density maps, with OpenCV held to one thread during
 * each run. BM_Generate runs one fill method over a cached 4000 x 3000 design and reports the
 * stone count and the process's resident memory before the loop and at its peak, read from /proc.
 * BM_GeneratePhoto runs the plain and current generators in turn on a photo-like map. It restores
 * OpenCV's random state between them and gives both the same shuffle seed, so only the code
 * differs. Both kinds of case are registered during static initialisation.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "core/mask_value.h"
#include "generator/pattern_generator.h"
#include "reference/pattern_generator_plain.h"
#include "reference/photo_like_density.h"

namespace {

// A 4000 x 3000 design: hard-edged shapes with soft shading inside, a soft blob, lettering and thin strokes
// below the threshold (for the ridge gap fill).
const cv::Mat& designDensity() {
  // Built once on the first call, which comes before BM_Generate's timing loop, so no run times
  // the set-up.
  static const cv::Mat density = [] {
    const int w = 4000;
    const int h = 3000;
    cv::Mat shapes(h, w, CV_8U, cv::Scalar(0));
    cv::ellipse(shapes, {1100, 900}, {700, 480}, 20, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    cv::circle(shapes, {3100, 800}, 520, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    // Clearing the inner 260-pixel disc after filling the 520 one leaves a ring.
    cv::circle(shapes, {3100, 800}, 260, cv::Scalar(0), cv::FILLED, cv::LINE_AA);
    std::vector<cv::Point> star;
    // Ten vertices, 36 degrees apart, alternating outer radius 650 and inner 270; k = 0 gives
    // angle -90 degrees, the top point (2000, 1400).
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
    // Maps 0..255 to 0..1 so the shading factor below multiplies straight into density.
    shapes.convertTo(density, CV_32F, 1.0 / 255.0);
    for (int y = 0; y < h; ++y) {
      float* row = density.ptr<float>(y);
      for (int x = 0; x < w; ++x) {
        // sin times cos lies in [-1, 1], so inside the shapes the factor runs from 0.24 to 1.0 and
        // crosses the 0.5 threshold.
        row[x] *= 0.62f + 0.38f * std::sin(x / 310.0f) * std::cos(y / 270.0f);
      }
    }
    // Blurred at a quarter of the size and scaled up: same soft look, a fraction of the set-up time.
    cv::Mat small(h / 4, w / 4, CV_32F, cv::Scalar(0));
    // Quarter-scale centre (825, 550) and radius 112 become about (3300, 2200) and 448 after the
    // resize.
    cv::circle(small, {825, 550}, 112, cv::Scalar(0.95), cv::FILLED);
    cv::GaussianBlur(small, small, cv::Size(0, 0), 35);
    cv::Mat blob;
    // 1000 x 750 up to the full 4000 x 3000 with bilinear interpolation.
    cv::resize(small, blob, density.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat strokes(h, w, CV_32F, cv::Scalar(0));
    for (int k = 0; k < 12; ++k) {
      // Twelve 3-pixel lines at 0.4, below BM_Generate's threshold of 0.5.
      cv::line(strokes, {150 + 300 * k, 100}, {500 + 280 * k, 2500}, cv::Scalar(0.4), 3, cv::LINE_AA);
    }
    cv::GaussianBlur(strokes, strokes, cv::Size(3, 3), 0);
    // A per-pixel max keeps the strongest layer, so blob and strokes never dim the shapes.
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
    // A prefix test; the value is in kB, so "VmRSS:  204800 kB" parses to 204800 and returns 200
    // MB. Without such a line the result is 0.
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0.0;
}

// Resets the process's peak resident size so that each run reports its own peak.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_Generate(benchmark::State& state, FillMethod method) {
  const cv::Mat& density = designDensity();
  // A mask of zeros and no existing stones, so each iteration generates from the density alone.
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
  // Restored after the loop so later benchmarks get OpenCV's usual thread count.
  cv::setNumThreads(1);
  std::size_t stones = 0;
  double peak = 0.0;
  const double before = statusMegabytes("VmRSS:");
  for (auto _ : state) {
    // The peak is cleared each iteration, and the maximum over iterations is kept.
    resetPeak();
    std::vector<float> result = PatternGenerator::generate(density, mask, params, existing);
    peak = std::max(peak, statusMegabytes("VmHWM:"));
    // Four floats per stone.
    stones = result.size() / 4;
    benchmark::DoNotOptimize(result.data());
  }
  cv::setNumThreads(threads);
  state.counters["stones"] = static_cast<double>(stones);
  state.counters["rss_before_MB"] = before;
  state.counters["peak_MB"] = peak;
  state.counters["peak_delta_MB"] = peak - before;
}

// The natural fill and stippling on a 4000 x 3000 photo-like map, the plain generator and the current one
// taking turns within each iteration from the same generator state and shuffle seed. The iteration time is
// the current generator's; old_ms, new_ms and old_over_new compare the two.
struct PhotoCase {
  FillMethod method;
  float spacing;
  // Adds a Freeze and a Delete rectangle to the mask, and a grid of existing stones inside the
  // Freeze one.
  bool frozen;
};

void BM_GeneratePhoto(benchmark::State& state, PhotoCase c) {
  static const cv::Mat density = photoLikeDensity(4000, 3000, 7);
  cv::Mat mask(density.size(), CV_8U, cv::Scalar(0));
  std::vector<float> existing;
  if (c.frozen) {
    // A frozen patch with stones taken over, beside a deleted one.
    mask(cv::Rect(2400, 300, 1100, 900)).setTo(static_cast<std::uint8_t>(MaskValue::Freeze));
    mask(cv::Rect(300, 1800, 900, 700)).setTo(static_cast<std::uint8_t>(MaskValue::Delete));
    // The grid step is 3 * spacing; at 12.32 that is 36.96, giving 29 columns by 24 rows, or 696
    // stones, all inside the Freeze rectangle.
    for (float y = 320.0f; y < 1180.0f; y += 3.0f * c.spacing) {
      for (float x = 2420.0f; x < 3480.0f; x += 3.0f * c.spacing)
        existing.insert(existing.end(), {x, y, c.spacing, 8.8f});
    }
  }
  PatternParams params;
  params.stoneRadiusPx = 8.8f;
  params.spacingRadiusPx = c.spacing;
  params.densityThreshold = 0.35f;
  params.fillMethod = static_cast<std::int32_t>(c.method);
  params.shading = true;
  params.shadingCurve = 1.0f;

  const int threads = cv::getNumThreads();
  cv::setNumThreads(1);
  using Clock = std::chrono::steady_clock;
  double oldSeconds = 0.0;
  double newSeconds = 0.0;
  std::size_t oldStones = 0;
  std::size_t newStones = 0;
  // Advanced once per iteration, so each iteration shuffles differently while both generators
  // share its seed.
  std::uint32_t seed = 11;
  for (auto _ : state) {
    const std::uint64_t rngState = cv::theRNG().state;
    const auto t0 = Clock::now();
    std::vector<float> before = plainPatternGenerate(density, mask, params, existing, seed);
    const auto t1 = Clock::now();
    // Rewinds the global RNG so the current generator draws the same random numbers the plain one
    // did.
    cv::theRNG().state = rngState;
    std::vector<float> after =
        PatternGenerator::generateWithShuffleSeed(density, mask, params, existing, seed);
    const auto t2 = Clock::now();
    ++seed;
    const double newIteration = std::chrono::duration<double>(t2 - t1).count();
    oldSeconds += std::chrono::duration<double>(t1 - t0).count();
    newSeconds += newIteration;
    // With UseManualTime, this makes the reported time the current generator's alone.
    state.SetIterationTime(newIteration);
    oldStones = before.size() / 4;
    newStones = after.size() / 4;
    benchmark::DoNotOptimize(before.data());
    benchmark::DoNotOptimize(after.data());
  }
  cv::setNumThreads(threads);
  const auto n = static_cast<double>(state.iterations());
  state.counters["old_ms"] = 1000.0 * oldSeconds / n;
  state.counters["new_ms"] = 1000.0 * newSeconds / n;
  // Above 1 means the current generator is faster.
  state.counters["old_over_new"] = oldSeconds / newSeconds;
  state.counters["old_stones"] = static_cast<double>(oldStones);
  state.counters["new_stones"] = static_cast<double>(newStones);
}

void photoCase(const char* name, PhotoCase c) {
  benchmark::RegisterBenchmark(name, BM_GeneratePhoto, c)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
}

// The lambda runs at static initialisation, so these cases are registered before the benchmark
// main runs. The bool only carries that call.
const bool kPhotoCases = [] {
  photoCase("BM_GeneratePhoto/natural", {FillMethod::PoissonFill, 12.32f, false});
  photoCase("BM_GeneratePhoto/natural_frozen", {FillMethod::PoissonFill, 12.32f, true});
  photoCase("BM_GeneratePhoto/natural_dense", {FillMethod::PoissonFill, 4.0f, false});
  photoCase("BM_GeneratePhoto/stippling", {FillMethod::VoronoiStippling, 12.32f, false});
  photoCase("BM_GeneratePhoto/stippling_frozen", {FillMethod::VoronoiStippling, 12.32f, true});
  photoCase("BM_GeneratePhoto/stippling_dense", {FillMethod::VoronoiStippling, 4.0f, false});
  return true;
}();

// The captured method is passed as BM_Generate's second argument.
BENCHMARK_CAPTURE(BM_Generate, hexagonal, FillMethod::HexagonalGrid)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, rectangular, FillMethod::RectangularGrid)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, natural, FillMethod::PoissonFill)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Generate, stippling, FillMethod::VoronoiStippling)->Unit(benchmark::kMillisecond);

}  // namespace
