#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "generator/pattern_params.h"

// How the plain stippling orders candidates of equal score: as std::sort leaves them, or in scan order
// (std::stable_sort), which a stable fast sort must then match stone for stone.
enum class PlainTieOrder { Unsorted, ScanOrder };

// The generator as it was before its fast paths: every eligible pixel in a candidate list, std::shuffle or
// std::sort of the whole list, a full grid test per candidate, neighbour radii worked out on every test.
// The natural fill's shuffle is seeded with `shuffleSeed`.
std::vector<float> plainPatternGenerate(const cv::Mat& density, const cv::Mat& mask,
                                        const PatternParams& params, const std::vector<float>& existingStones,
                                        std::uint32_t shuffleSeed,
                                        PlainTieOrder ties = PlainTieOrder::Unsorted);
