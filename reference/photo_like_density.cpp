#include "reference/photo_like_density.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

cv::Mat photoLikeDensity(int w, int h, std::uint64_t seed) {
  cv::RNG rng(seed);
  // Shapes and shading are laid out at a quarter of the size and scaled up (soft, like a blurred photo);
  // edges and noise are added at full size.
  const int sw = std::max(w / 4, 1);
  const int sh = std::max(h / 4, 1);
  cv::Mat small(sh, sw, CV_32F);
  for (int y = 0; y < sh; ++y) {
    float* row = small.ptr<float>(y);
    for (int x = 0; x < sw; ++x) {
      const float u = static_cast<float>(x) / static_cast<float>(sw);
      const float v = static_cast<float>(y) / static_cast<float>(sh);
      row[x] = 0.5f + 0.3f * std::sin(5.0f * u + 1.3f) * std::cos(4.0f * v) + 0.15f * (u - v);
    }
  }
  // A large dark area, a large light area and a few mid-tone blobs.
  cv::ellipse(small, {sw / 4, sh / 3}, {sw / 5, sh / 4}, 15, 0, 360, cv::Scalar(0.05), cv::FILLED);
  cv::rectangle(small, cv::Rect(sw / 2, sh / 2, sw / 3, sh / 3), cv::Scalar(0.97), cv::FILLED);
  for (int k = 0; k < 6; ++k) {
    cv::circle(small, {rng.uniform(0, sw), rng.uniform(0, sh)}, std::max(sw / rng.uniform(8, 16), 1),
               cv::Scalar(rng.uniform(0.2, 0.9)), cv::FILLED);
  }
  cv::GaussianBlur(small, small, cv::Size(0, 0), std::max(sw / 150.0, 0.5));
  cv::Mat density;
  cv::resize(small, density, cv::Size(w, h), 0, 0, cv::INTER_LINEAR);

  // Hard edges at full size: a bright bar and a dark stripe.
  cv::rectangle(density, cv::Rect(w / 10, 3 * h / 4, w / 3, std::max(h / 12, 1)), cv::Scalar(0.9),
                cv::FILLED);
  cv::line(density, {0, h / 5}, {w - 1, h / 2}, cv::Scalar(0.15), std::max(w / 200, 1));
  // Texture and noise.
  cv::Mat noise(h, w, CV_32F);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, 0.05);
  density += noise;
  cv::min(cv::max(density, 0.0), 1.0, density);
  return density;
}
