#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <thread>
#include <vector>

#include "extras/settings_table.h"
#include "physics/gpu_physics.h"
#include "physics/params.h"
#include "reference/initial_shader_tuning.h"
#include "reference/reference_relaxation_shader.h"

// Reaches the private callbacks and limits of GpuPhysics (a friend of the class).
struct GpuPhysicsTestAccess {
  static void releaseAll(GpuPhysics& gpu) { gpu.releaseAll(); }
  // A callback of a request made since the last upload.
  static void mapped(WGPUMapAsyncStatus status, MapContext* context) {
    const std::uint32_t generation =
        context != nullptr && context->owner != nullptr ? generationOf(*context->owner) : 0;
    mappedWithTag(status, context, generation);
  }
  // A callback of a request tagged with the given generation.
  static void mappedWithTag(WGPUMapAsyncStatus status, MapContext* context, std::uint32_t generation) {
    GpuPhysics::onStagingMapped(status, WGPUStringView{nullptr, 0}, context,
                                reinterpret_cast<void*>(std::uintptr_t{generation}));
  }
  static std::uint32_t generationOf(const GpuPhysics& gpu) { return gpu.mapGeneration; }
  static void requestDone(std::uint32_t status, void* handle, void* result) {
    GpuPhysics::onRequestDone(status, handle, WGPUStringView{nullptr, 0}, result, nullptr);
  }
  static std::uint64_t storageBindingLimit(const GpuPhysics& gpu) {
    return std::min(gpu.maxStorageBindingSize, gpu.maxBufferSize);
  }
};

namespace physics_test {

enum Mask : std::uint8_t { kNone = 0, kFreeze = 1, kActive = 2, kDelete = 3 };

// A picture-sized density map and mask with a stone list, in the shapes upload takes.
struct Design {
  cv::Mat density;
  cv::Mat mask;
  std::vector<float> stones;

  Design(int w, int h, float d = 1.0f)
      : density(h, w, CV_32F, cv::Scalar(d)), mask(h, w, CV_8U, cv::Scalar(0)) {}

  // Returns the new stone's index.
  int add(float x, float y, float radius, float visual) {
    stones.insert(stones.end(), {x, y, radius, visual});
    return static_cast<int>(stones.size() / 4) - 1;
  }
  void setMask(int x, int y, Mask value) { mask.at<std::uint8_t>(y, x) = value; }
  // Density d(x, y) = base + gx * x + gy * y over the whole picture.
  void ramp(float base, float gx, float gy) {
    for (int y = 0; y < density.rows; ++y)
      for (int x = 0; x < density.cols; ++x) density.at<float>(y, x) = base + gx * x + gy * y;
  }
};

// The default controls' values; with density 1 everywhere and shading off nothing but contact moves a stone.
inline Params defaultParams() {
  Params p;
  p.diameter = 10.0f;
  p.nudge = 1.0f;
  p.attract = 1.0f;
  p.curve_or_aggression = 0.0f;
  p.use_shading = 0;
  p.active_mode = 0;
  p.threshold = 1.0f - setting::tolerance.initialValue();
  setInitialShaderTuning(p);
  p.gap_inflation = 1.0f;
  return p;
}

inline bool anyPending(const GpuPhysics& gpu) {
  for (bool pending : gpu.mapPending)
    if (pending) return true;
  return false;
}

// Polls readBack until every dispatched step's copy has arrived (at most 5 s), returning the last list.
inline std::vector<float> collect(GpuPhysics& gpu) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<float> result = gpu.readBack();
  while (anyPending(gpu) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    result = gpu.readBack();
  }
  EXPECT_FALSE(anyPending(gpu)) << "read-back did not arrive within 5 s";
  return result;
}

// Runs the given number of steps one after another, each collected before the next.
inline std::vector<float> run(GpuPhysics& gpu, const Design& design, const Params& params, int steps = 1) {
  gpu.upload(design.stones, design.density, design.mask);
  std::vector<float> result = gpu.readBack();
  for (int n = 0; n < steps; ++n) {
    gpu.step(params);
    result = collect(gpu);
  }
  return result;
}

// One set-up per suite: building a device costs real time.
class SharedGpu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gpu_ = std::make_unique<GpuPhysics>(); }
  static void TearDownTestSuite() { gpu_.reset(); }
  void SetUp() override { ASSERT_TRUE(gpu_->isReady()) << "no WebGPU adapter that computes"; }
  static GpuPhysics& gpu() { return *gpu_; }

 private:
  static inline std::unique_ptr<GpuPhysics> gpu_;
};

// A second object on the plain-scan reference shader beside the shared one, for bit-for-bit comparisons.
class AgainstReference : public SharedGpu {
 protected:
  static void SetUpTestSuite() {
    SharedGpu::SetUpTestSuite();
    reference_ = std::make_unique<GpuPhysics>(plainScanShader());
  }
  static void TearDownTestSuite() {
    reference_.reset();
    SharedGpu::TearDownTestSuite();
  }
  void SetUp() override {
    SharedGpu::SetUp();
    ASSERT_TRUE(reference_->isReady());
  }
  static GpuPhysics& reference() { return *reference_; }

 private:
  static inline std::unique_ptr<GpuPhysics> reference_;
};

// Index of the first float whose bits differ, or -1.
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::bit_cast<std::uint32_t>(a[k]) != std::bit_cast<std::uint32_t>(b[k])) return static_cast<long>(k);
  return -1;
}

}  // namespace physics_test
