#pragma once

#include <opencv2/core.hpp>
#include <vector>

// A design as the physics takes it: density map, mask and the flat list of stones (x, y, radius, visual).
struct ShadedDesign {
  cv::Mat density;
  cv::Mat mask;
  std::vector<float> stones;
};

// Smooth shading between 0.1 and 0.9, nothing masked and no stones yet.
ShadedDesign smoothlyShadedDesign(int width, int height);
