#pragma once

#include <opencv2/core.hpp>
#include <vector>

// Pixel index of a stone coordinate: nearest whole pixel (halves away from zero), clamped into
// 0 .. size - 1. NaN lands on pixel 0 rather than turning into an undefined integer.
int clampedPixel(float v, int size);

// Copies the entries of in to out, leaving out every live stone that sits on a Delete pixel of the
// 8-bit mask; absent entries (x at or below -50) are kept. Returns how many entries were left out.
// A mask that is empty or not 8-bit single-channel removes nothing.
int removeStonesOnDelete(const std::vector<float>& in, const cv::Mat& mask, std::vector<float>& out);
