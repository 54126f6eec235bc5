// Relaxation step throughput on the WebGPU device, for the program's shader and the plain-scan reference
// shader, beside a single-threaded loop of the same rules.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "extras/settings_table.h"
#include "physics/gpu_physics.h"
#include "physics/params.h"
#include "reference/initial_shader_tuning.h"
#include "reference/reference_relaxation_shader.h"

namespace {

constexpr int kSide = 2000;
constexpr int kStepsPerIteration = 8;

struct BenchDesign {
  cv::Mat density;
  cv::Mat mask;
  std::vector<float> stones;
};

// Smooth shading between 0.1 and 0.9 and stones scattered at random, sized to about fill the picture.
const BenchDesign& design(int count) {
  static std::map<int, BenchDesign> designs;
  auto it = designs.find(count);
  if (it != designs.end()) return it->second;
  BenchDesign d;
  d.density.create(kSide, kSide, CV_32F);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      d.density.at<float>(y, x) = 0.5f + 0.4f * std::sin(x / 150.0f) * std::cos(y / 170.0f);
  d.mask = cv::Mat(kSide, kSide, CV_8U, cv::Scalar(0));
  const float radius = 0.45f * std::sqrt(float(kSide) * kSide / count);
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> pos(0.0f, kSide - 1.0f);
  for (int n = 0; n < count; ++n)
    d.stones.insert(d.stones.end(), {pos(rng), pos(rng), radius, radius * 0.9f});
  return designs.emplace(count, std::move(d)).first->second;
}

Params benchParams() {
  Params p;
  p.diameter = 20.0f;
  p.nudge = 1.0f;
  p.attract = 1.0f;
  p.curve_or_aggression = 1.0f;
  p.use_shading = 1;
  p.threshold = 1.0f - setting::tolerance.initialValue();
  setInitialShaderTuning(p);
  p.gap_inflation = 1.0f;
  return p;
}

// The shader's per-stone rules as an ordinary loop, updating the list in place.
void referenceStep(std::vector<float>& s, const cv::Mat& density, const cv::Mat& mask, const Params& p) {
  const int w = density.cols, h = density.rows;
  const std::size_t n = s.size() / 4;
  auto at = [&](int x, int y) {
    return std::size_t(std::clamp(y, 0, h - 1)) * w + std::size_t(std::clamp(x, 0, w - 1));
  };
  const float* d = density.ptr<float>();
  const std::uint8_t* m = mask.ptr<std::uint8_t>();
  for (std::size_t i = 0; i < n; ++i) {
    float* st = &s[i * 4];
    const float px = st[0], py = st[1], pz = st[2];
    if (px < -50.0f) continue;
    const int ix = int(px), iy = int(py);
    if (ix < 0 || ix >= w || iy < 0 || iy >= h) {
      st[0] = st[1] = -100.0f;
      continue;
    }
    const std::uint8_t mv = m[at(ix, iy)];
    if (mv == 1 || (p.active_mode == 1 && mv != 2)) continue;
    const float localD = d[at(ix, iy)];
    if (mv == 3 || localD < p.density_kill) {
      st[0] = st[1] = -100.0f;
      continue;
    }
    const float myCol = pz * p.gap_inflation;
    float mult = 1.0f;
    if (p.use_shading == 1) {
      mult = 1.0f + std::pow(std::max(0.0f, 1.0f - localD), p.curve_or_aggression) * p.spacing_scale;
    } else if (localD < p.fade_range) {
      mult = 1.0f - (p.fade_range - localD) / p.fade_range * p.curve_or_aggression * 0.40f;
    }
    const float myEff = myCol * mult, maxReach = myCol * 4.0f;
    float dvx = 0.0f, dvy = 0.0f;
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const float* op = &s[j * 4];
      if (op[0] <= -50.0f) continue;
      const float dx = px - op[0], dy = py - op[1];
      if (std::fabs(dx) > maxReach || std::fabs(dy) > maxReach) continue;
      const float req = myEff + op[2] * mult;
      if (std::fabs(dx) > 1.5f * req || std::fabs(dy) > 1.5f * req) continue;
      const float dist = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
      const float massYield = 2.0f * op[2] / (pz + op[2]);
      float gain = 0.0f;
      if (dist < req) {
        gain = (req - dist) / req * req * p.collision_repulsion * massYield;
      } else if (dist < 1.2f * req) {
        gain = (1.0f - (dist - req) / (0.2f * req)) * 0.05f * req * massYield;
      }
      dvx += dx / dist * gain;
      dvy += dy / dist * gain;
    }
    const float gx = d[at(ix + 2, iy)] - d[at(ix - 2, iy)];
    const float gy = d[at(ix, iy + 2)] - d[at(ix, iy - 2)];
    if (p.use_shading == 1 && localD > 0.05f && localD < 0.95f) {
      dvx += gx * (p.attract * p.gradient_boost);
      dvy += gy * (p.attract * p.gradient_boost);
    } else if (p.use_shading == 0 && localD > 0.02f && localD < 0.98f) {
      const float boost = p.gradient_boost + p.curve_or_aggression * p.attraction_boost;
      dvx += gx * (p.attract * boost);
      dvy += gy * (p.attract * boost);
    }
    dvx *= p.damping * p.nudge;
    dvy *= p.damping * p.nudge;
    const float gradMag = std::sqrt(gx * gx + gy * gy);
    if (p.use_shading == 0 && p.curve_or_aggression > 0.0f && gradMag > 0.001f) {
      const float ux = gx / gradMag, uy = gy / gradMag, outward = dvx * ux + dvy * uy;
      if (outward < 0.0f && localD < p.threshold + 0.15f) {
        dvx -= ux * outward * p.curve_or_aggression;
        dvy -= uy * outward * p.curve_or_aggression;
      }
    }
    const float maxStep = myCol * p.max_step_scale, len = std::sqrt(dvx * dvx + dvy * dvy);
    if (len > maxStep) {
      dvx *= maxStep / len;
      dvy *= maxStep / len;
    }
    const float nx = px + dvx, ny = py + dvy;
    if (int(nx) >= 0 && int(nx) < w && int(ny) >= 0 && int(ny) < h) {
      st[0] = std::clamp(nx, 0.0f, float(w - 1));
      st[1] = std::clamp(ny, 0.0f, float(h - 1));
    }
  }
}

GpuPhysics& sharedGpu() {
  static GpuPhysics gpu;
  return gpu;
}

GpuPhysics& referenceGpu() {
  static GpuPhysics gpu(kReferenceRelaxationWgsl);
  return gpu;
}

std::string adapterName(GpuPhysics& gpu) {
  if (gpu.adapter == nullptr) return "no adapter";
  WGPUAdapterInfo info{};
  if (wgpuAdapterGetInfo(gpu.adapter, &info) != WGPUStatus_Success) return "unknown adapter";
  std::string name(info.device.data ? info.device.data : "", info.device.data ? info.device.length : 0);
  name += " (backend " + std::to_string(info.backendType) + ")";
  wgpuAdapterInfoFreeMembers(info);
  return name;
}

bool slotsBusy(const GpuPhysics& gpu) {
  for (int k = 0; k < 4; ++k)
    if (gpu.mapPending[k] || gpu.mapReady[k]) return true;
  return false;
}

std::map<int, double>& gpuMsPerStep() {
  static std::map<int, double> figures;
  return figures;
}

// Seconds from the first dispatch to the read-back of the last of kStepsPerIteration steps, with the
// ring kept full as the driver does.
double timeSteps(GpuPhysics& gpu, const BenchDesign& d, const Params& p) {
  gpu.upload(d.stones, d.density, d.mask);
  gpu.step(p);  // warm-up dispatch, not timed
  while (slotsBusy(gpu)) gpu.readBack();
  gpu.upload(d.stones, d.density, d.mask);
  gpu.readBack();

  const auto start = std::chrono::steady_clock::now();
  int dispatched = 0;
  while (dispatched < kStepsPerIteration || slotsBusy(gpu)) {
    benchmark::DoNotOptimize(gpu.readBack());
    while (dispatched < kStepsPerIteration) {
      const std::uint32_t before = gpu.frameIndex;
      gpu.step(p);
      if (gpu.frameIndex == before) break;
      ++dispatched;
    }
    std::this_thread::yield();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The program's shader, timed; each iteration also times the plain-scan reference shader on the same
// device and design right after it, so that ref_over_new compares the two under the same load.
void BM_PhysicsGpuStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  GpuPhysics& gpu = sharedGpu();
  GpuPhysics& reference = referenceGpu();
  if (!gpu.isReady() || !reference.isReady()) {
    state.SkipWithError("no WebGPU adapter");
    return;
  }
  const BenchDesign& d = design(count);
  const Params p = benchParams();
  double seconds = 0.0;
  double referenceSeconds = 0.0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    const double elapsed = timeSteps(gpu, d, p);
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    referenceSeconds += timeSteps(reference, d, p);
    steps += kStepsPerIteration;
  }
  const double msPerStep = seconds * 1000.0 / double(steps);
  gpuMsPerStep()[count] = msPerStep;
  state.counters["ms_per_step"] = msPerStep;
  state.counters["reference_ms_per_step"] = referenceSeconds * 1000.0 / double(steps);
  state.counters["ref_over_new"] = referenceSeconds / seconds;
  state.SetLabel(adapterName(gpu));
}

void BM_PhysicsCpuStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const BenchDesign& d = design(count);
  const Params p = benchParams();
  std::vector<float> stones;
  double seconds = 0.0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    stones = d.stones;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    referenceStep(stones, d.density, d.mask, p);
    benchmark::DoNotOptimize(stones.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++steps;
  }
  const double msPerStep = seconds * 1000.0 / double(steps);
  state.counters["ms_per_step"] = msPerStep;
  auto gpu = gpuMsPerStep().find(count);
  if (gpu != gpuMsPerStep().end()) state.counters["cpu_over_gpu"] = msPerStep / gpu->second;
}

}  // namespace

BENCHMARK(BM_PhysicsGpuStep)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsCpuStep)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
