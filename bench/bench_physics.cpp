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

#include "physics/gpu_physics.h"
#include "physics/params.h"
#include "reference/reference_relaxation_shader.h"
#include "reference/relaxation_cpu.h"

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
  const Params p = referenceParams();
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
  const Params p = referenceParams();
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
