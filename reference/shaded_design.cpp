/*
 * Fills a density of 0.5 plus a slow sine-cosine ripple of amplitude 0.4, with an all-zero mask.
 */
#include "reference/shaded_design.h"

#include <cmath>

ShadedDesign smoothlyShadedDesign(int width, int height) {
  ShadedDesign d;
  d.density.create(height, width, CV_32F);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      d.density.at<float>(y, x) = 0.5f + 0.4f * std::sin(x / 150.0f) * std::cos(y / 170.0f);
  d.mask = cv::Mat(height, width, CV_8U, cv::Scalar(0));
  return d;
}
