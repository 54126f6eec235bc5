#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

// A density map that behaves like a prepared photo: smooth gradients, large dark and light areas with hard
// and soft edges, fine texture and pixel noise, values clamped to 0..1. The same seed gives the same map.
cv::Mat photoLikeDensity(int w, int h, std::uint64_t seed);
