#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "physics/params.h"

// The controls of a shaded design at their defaults, as the step comparisons use them.
Params referenceParams();

// The shader's per-stone rules as an ordinary single-threaded loop, updating the list in place: each
// stone scans every other stone.
void referenceStep(std::vector<float>& stones, const cv::Mat& density, const cv::Mat& mask, const Params& p);

// The move referenceStep gives the live stone at index, before the border rules keep it in the picture.
cv::Point2f referenceMove(const std::vector<float>& stones, std::size_t index, const cv::Mat& density,
                          const Params& p);

// The same loop with the neighbours taken from the 3 x 3 cells of a grid binned at the start of the
// step, in increasing index order, so that it gives the full scan's result bit for bit.
void binnedStep(std::vector<float>& stones, const cv::Mat& density, const cv::Mat& mask, const Params& p);
