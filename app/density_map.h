#pragma once

#include <opencv2/core.hpp>

// Builds the density map of a BGR picture: grey, inverted when the top-left pixel is light (a dark
// drawing on light paper), blurred with a blurKernel x blurKernel Gaussian, scaled to 0..1 and
// stretched to the full range. The result is 32-bit float, one channel, of the picture's size; a
// uniform picture gives all zeros and an empty picture an empty map.
cv::Mat buildDensityMap(const cv::Mat& bgr, int blurKernel);
