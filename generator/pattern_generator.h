#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "generator/pattern_params.h"

// Turns a density map, a mask and the layout parameters into a stone list (four floats per stone).
class PatternGenerator {
 public:
  static std::vector<float> generate(const cv::Mat& density, const cv::Mat& mask, const PatternParams& params,
                                     const std::vector<float>& existingStones);

  // As generate, with the natural fill's shuffle seeded by `shuffleSeed` instead of std::random_device, so
  // that a layout can be repeated.
  static std::vector<float> generateWithShuffleSeed(const cv::Mat& density, const cv::Mat& mask,
                                                    const PatternParams& params,
                                                    const std::vector<float>& existingStones,
                                                    std::uint32_t shuffleSeed);
};
