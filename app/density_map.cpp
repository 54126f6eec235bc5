#include "app/density_map.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

cv::Mat buildDensityMap(const cv::Mat& bgr, int blurKernel) {
  if (bgr.empty() || bgr.type() != CV_8UC3) return cv::Mat();

  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  if (grey.at<uchar>(0, 0) > 128) cv::bitwise_not(grey, grey);

  // The Gaussian needs a positive odd kernel; anything else would throw inside the library.
  const int kernel = std::max(blurKernel, 1) | 1;
  cv::GaussianBlur(grey, grey, cv::Size(kernel, kernel), 0, 0, cv::BORDER_DEFAULT);

  cv::Mat density;
  grey.convertTo(density, CV_32F, 1.0 / 255.0, 0.0);
  cv::normalize(density, density, 0.0, 1.0, cv::NORM_MINMAX);
  // The stretch rounds a few values just outside 0..1; a negative density would turn the
  // generator's power terms into NaN.
  cv::min(density, 1.0, density);
  cv::max(density, 0.0, density);
  return density;
}
