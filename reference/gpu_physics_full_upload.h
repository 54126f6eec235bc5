#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "physics/gpu_physics.h"

// The upload that recreates every buffer and writes the whole design, whatever the device already holds:
// what every upload did before edits sent only what changed. Tests compare against it, benchmarks time it.
struct GpuPhysicsFullUpload {
  static void run(GpuPhysics& gpu, const std::vector<float>& stones, const cv::Mat& density,
                  const cv::Mat& mask) {
    if (gpu.device == nullptr || gpu.pipeline == nullptr || gpu.bindGroupLayout == nullptr ||
        gpu.pipelineLayout == nullptr)
      return;
    gpu.uploadAll(stones, density, mask);
  }
};
