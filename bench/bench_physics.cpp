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
#include "reference/relaxation_cpu.h"
#include "reference/shaded_design.h"

namespace {

constexpr int kSide = 2000;
constexpr int kStepsPerIteration = 8;
constexpr int kTicksPerIteration = 30;

using BenchDesign = ShadedDesign;

// Smooth shading between 0.1 and 0.9 and stones scattered at random, sized to about fill the picture.
const BenchDesign& design(int count) {
  static std::map<int, BenchDesign> designs;
  auto it = designs.find(count);
  if (it != designs.end()) return it->second;
  BenchDesign d = smoothlyShadedDesign(kSide, kSide);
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
  static GpuPhysics gpu(plainScanShader());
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
  for (std::size_t k = 0; k < kStagingSlots; ++k)
    if (gpu.mapPending[k] || gpu.mapReady[k]) return true;
  return false;
}

// False, with the benchmark marked skipped, when there is no adapter that computes.
bool gpusReady(benchmark::State& state) {
  if (sharedGpu().isReady() && referenceGpu().isReady()) return true;
  state.SkipWithError("no WebGPU adapter");
  return false;
}

std::map<int, double>& gpuMsPerStep() {
  static std::map<int, double> figures;
  return figures;
}

// Seconds from the first dispatch to the read-back of the last of `steps` steps, with the ring kept
// full as the driver does. The warm-up dispatch (on a small design: it only has to compile the shader)
// is not timed.
double timeSteps(GpuPhysics& gpu, const BenchDesign& d, const Params& p, int steps) {
  const BenchDesign& small = design(1000);
  gpu.upload(small.stones, small.density, small.mask);
  gpu.step(p);
  while (slotsBusy(gpu)) gpu.readBack();
  gpu.upload(d.stones, d.density, d.mask);
  gpu.readBack();

  const auto start = std::chrono::steady_clock::now();
  int dispatched = 0;
  while (dispatched < steps || slotsBusy(gpu)) {
    benchmark::DoNotOptimize(gpu.readBack());
    while (dispatched < steps) {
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
// device and design right after it, so that ref_over_new compares the two under the same load. The
// reference takes over a minute a step at 100,000 stones, so it runs one step there.
void BM_PhysicsGpuStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  GpuPhysics& gpu = sharedGpu();
  GpuPhysics& reference = referenceGpu();
  if (!gpusReady(state)) return;
  const BenchDesign& d = design(count);
  const Params p = referenceParams();
  double seconds = 0.0;
  double referenceSeconds = 0.0;
  const int referenceSteps = count > 20000 ? 1 : kStepsPerIteration;
  std::int64_t steps = 0, stepsOfReference = 0;
  for (auto _ : state) {
    const double elapsed = timeSteps(gpu, d, p, kStepsPerIteration);
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    referenceSeconds += timeSteps(reference, d, p, referenceSteps);
    steps += kStepsPerIteration;
    stepsOfReference += referenceSteps;
  }
  const double msPerStep = seconds * 1000.0 / double(steps);
  gpuMsPerStep()[count] = msPerStep;
  state.counters["ms_per_step"] = msPerStep;
  const double referenceMsPerStep = referenceSeconds * 1000.0 / double(stepsOfReference);
  state.counters["reference_ms_per_step"] = referenceMsPerStep;
  state.counters["ref_over_new"] = referenceMsPerStep / msPerStep;
  state.SetLabel(adapterName(gpu));
}

// One CPU loop of the step rules on a fresh copy of the design each iteration.
void cpuSteps(benchmark::State& state,
              void (*stepFn)(std::vector<float>&, const cv::Mat&, const cv::Mat&, const Params&)) {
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
    stepFn(stones, d.density, d.mask, p);
    benchmark::DoNotOptimize(stones.data());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++steps;
  }
  const double msPerStep = seconds * 1000.0 / double(steps);
  state.counters["ms_per_step"] = msPerStep;
  auto gpu = gpuMsPerStep().find(count);
  if (gpu != gpuMsPerStep().end()) state.counters["cpu_over_gpu"] = msPerStep / gpu->second;
}

void BM_PhysicsCpuStep(benchmark::State& state) { cpuSteps(state, referenceStep); }

void BM_PhysicsCpuBinnedStep(benchmark::State& state) { cpuSteps(state, binnedStep); }

// Time the user-interface thread spends in one tick's readBack and step (one collision iteration),
// for the program's shader and the reference shader in turn, with the ring kept as the driver keeps it.
void tickTimes(GpuPhysics& gpu, const BenchDesign& d, const Params& p, double& total, double& longest) {
  gpu.upload(d.stones, d.density, d.mask);
  gpu.readBack();
  for (int tick = 0; tick < kTicksPerIteration; ++tick) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(gpu.readBack());
    gpu.step(p);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    total += ms;
    longest = std::max(longest, ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

void BM_PhysicsTick(benchmark::State& state) {
  GpuPhysics& gpu = sharedGpu();
  GpuPhysics& reference = referenceGpu();
  if (!gpusReady(state)) return;
  const BenchDesign& d = design(static_cast<int>(state.range(0)));
  const Params p = referenceParams();
  double total = 0.0, longest = 0.0, referenceTotal = 0.0, referenceLongest = 0.0;
  std::int64_t ticks = 0;
  for (auto _ : state) {
    tickTimes(gpu, d, p, total, longest);
    tickTimes(reference, d, p, referenceTotal, referenceLongest);
    ticks += kTicksPerIteration;
  }
  state.counters["tick_ms"] = total / double(ticks);
  state.counters["tick_max_ms"] = longest;
  state.counters["reference_tick_ms"] = referenceTotal / double(ticks);
  state.counters["reference_tick_max_ms"] = referenceLongest;
}

// Crowded stones (about 1.6 times the area they fit) after 30 steps: pairs still overlapping by more
// than a tenth of their gap, and stones removed, for the program's shader and the reference shader.
struct Settled {
  double overlaps = 0.0;
  double removed = 0.0;
};

Settled settle(GpuPhysics& gpu, const BenchDesign& d, const Params& p) {
  gpu.upload(d.stones, d.density, d.mask);
  std::vector<float> s = gpu.readBack();
  for (int n = 0; n < 30; ++n) {
    gpu.step(p);
    while (slotsBusy(gpu)) s = gpu.readBack();
  }
  Settled out;
  const std::size_t count = s.size() / 4;
  for (std::size_t i = 0; i < count; ++i) {
    if (s[i * 4] <= -50.0f) {
      out.removed += 1;
      continue;
    }
    for (std::size_t j = i + 1; j < count; ++j) {
      if (s[j * 4] <= -50.0f) continue;
      const float dx = s[i * 4] - s[j * 4], dy = s[i * 4 + 1] - s[j * 4 + 1];
      const float gap = 0.9f * (s[i * 4 + 2] + s[j * 4 + 2]);
      out.overlaps += dx * dx + dy * dy < gap * gap;
    }
  }
  return out;
}

void BM_PhysicsDenseSettle(benchmark::State& state) {
  GpuPhysics& gpu = sharedGpu();
  GpuPhysics& reference = referenceGpu();
  if (!gpusReady(state)) return;
  BenchDesign d = design(static_cast<int>(state.range(0)));
  for (std::size_t k = 2; k < d.stones.size(); k += 4) d.stones[k] *= 1.6f;
  const Params p = referenceParams();
  Settled mine, theirs;
  for (auto _ : state) {
    mine = settle(gpu, d, p);
    theirs = settle(reference, d, p);
  }
  state.counters["overlaps"] = mine.overlaps;
  state.counters["reference_overlaps"] = theirs.overlaps;
  state.counters["removed"] = mine.removed;
  state.counters["reference_removed"] = theirs.removed;
}

}  // namespace

BENCHMARK(BM_PhysicsGpuStep)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsGpuStep)
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The full scan on the CPU takes minutes at 100,000 stones.
BENCHMARK(BM_PhysicsCpuStep)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsCpuBinnedStep)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsTick)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsDenseSettle)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
