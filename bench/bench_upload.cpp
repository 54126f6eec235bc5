// Upload after an edit on a 4000 x 3000 picture with 20,000 stones, beside the full upload that
// recreates every buffer and writes the whole design. Each iteration times a full upload, then the
// edit's upload on the same object, so both see the same load.

#include <benchmark/benchmark.h>

#include <chrono>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "physics/gpu_physics.h"
#include "reference/gpu_physics_full_upload.h"
#include "reference/shaded_design.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kStones = 20000;

enum Edit { kStonesOnly = 0, kMaskBand = 1, kNewDensity = 2 };

using UploadDesign = ShadedDesign;

const UploadDesign& design() {
  static const UploadDesign d = [] {
    UploadDesign out = smoothlyShadedDesign(kWidth, kHeight);
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> px(0.0f, kWidth - 1.0f), py(0.0f, kHeight - 1.0f);
    for (int n = 0; n < kStones; ++n) out.stones.insert(out.stones.end(), {px(rng), py(rng), 9.0f, 8.0f});
    return out;
  }();
  return d;
}

GpuPhysics& sharedGpu() {
  static GpuPhysics gpu;
  return gpu;
}

// Time of one upload, with an empty submit so that work the queue defers is counted too.
template <typename Upload>
double timed(GpuPhysics& gpu, Upload upload) {
  const auto start = std::chrono::steady_clock::now();
  upload();
  wgpuQueueSubmit(gpu.queue, 0, nullptr);
  wgpuInstanceProcessEvents(gpu.instance);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_UploadAfterEdit(benchmark::State& state) {
  GpuPhysics& gpu = sharedGpu();
  if (!gpu.isReady()) {
    state.SkipWithError("no WebGPU adapter");
    return;
  }
  const Edit edit = static_cast<Edit>(state.range(0));
  const UploadDesign& base = design();
  // The design before and after the edit; iterations alternate between the two.
  UploadDesign edited{base.density.clone(), base.mask.clone(), base.stones};
  if (edit == kStonesOnly) edited.stones[2 * 4] += 3.0f;
  if (edit == kMaskBand) edited.mask.rowRange(1500, 1540).colRange(1000, 3000).setTo(2);
  if (edit == kNewDensity) edited.density = 1.0f - base.density;
  const UploadDesign* sides[2] = {&base, &edited};

  double fullSeconds = 0.0, editSeconds = 0.0;
  int n = 0;
  for (auto _ : state) {
    const UploadDesign& before = *sides[n % 2];
    const UploadDesign& after = *sides[(n + 1) % 2];
    fullSeconds +=
        timed(gpu, [&] { GpuPhysicsFullUpload::run(gpu, before.stones, before.density, before.mask); });
    const double seconds = timed(gpu, [&] { gpu.upload(after.stones, after.density, after.mask); });
    state.SetIterationTime(seconds);
    editSeconds += seconds;
    ++n;
  }
  state.counters["full_ms"] = fullSeconds * 1000.0 / n;
  state.counters["edit_ms"] = editSeconds * 1000.0 / n;
  state.counters["edit_over_full"] = editSeconds / fullSeconds;
  state.counters["holds_design"] = gpu.bindGroup != nullptr ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_UploadAfterEdit)
    ->ArgName("edit")
    ->Arg(kStonesOnly)
    ->Arg(kMaskBand)
    ->Arg(kNewDensity)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
