#pragma once

#include <opencv2/core.hpp>
#include <vector>

// The image of pixels that may keep stones (255) or not (0): density strictly above t, not on a
// Delete pixel, shrunk by a square erosion of the given radius (below 1: no erosion).
cv::Mat buildTrimKeepImage(const cv::Mat& density, const cv::Mat& mask, float t, int erosion);

// One trim pass. out receives the records of in that stay; the result is the number of live records
// dropped, or -1 (out empty) when more than 90 % of the live records would go. Lists shorter than four
// stones, an empty density or mask, or a density and mask of different sizes leave the list as it is.
int smartTrimPass(const std::vector<float>& in, std::vector<float>& out, float t, const cv::Mat& density,
                  const cv::Mat& mask, int erosion);

// Up to `passes` passes; stops at the first pass that removes nothing, that trips the guard or that
// would leave fewer than four stones (such a pass has no effect). Returns the trimmed list.
std::vector<float> smartTrimPasses(const std::vector<float>& stones, float t, int passes,
                                   const cv::Mat& density, const cv::Mat& mask, int erosion);
