#include "app/smart_trim.h"

#include <cstddef>
#include <opencv2/imgproc.hpp>

#include "app/delete_mask.h"
#include "core/mask_value.h"

cv::Mat buildTrimKeepImage(const cv::Mat& density, const cv::Mat& mask, float t, int erosion) {
  cv::Mat binary;
  cv::threshold(density, binary, t, 1.0, cv::THRESH_BINARY);
  cv::Mat keep;
  binary.convertTo(keep, CV_8U, 255.0);
  keep.setTo(0, mask == static_cast<int>(MaskValue::Delete));
  if (erosion >= 1) {
    const cv::Mat kernel =
        cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * erosion + 1, 2 * erosion + 1));
    cv::erode(keep, keep, kernel);
  }
  return keep;
}

int smartTrimPass(const std::vector<float>& in, std::vector<float>& out, float t, const cv::Mat& density,
                  const cv::Mat& mask, int erosion) {
  out.clear();
  if (in.size() < 16 || density.empty() || mask.empty() || density.size() != mask.size() ||
      density.channels() != 1 || mask.type() != CV_8UC1) {
    out = in;
    return 0;
  }
  const cv::Mat keep = buildTrimKeepImage(density, mask, t, erosion);

  std::vector<unsigned char> stays(in.size() / 4, 1);
  int live = 0;
  int removed = 0;
  for (std::size_t k = 0; k < stays.size(); ++k) {
    const float x = in[4 * k];
    if (x < -50.0f) continue;
    ++live;
    const int px = clampedPixel(x, mask.cols);
    const int py = clampedPixel(in[4 * k + 1], mask.rows);
    const auto m = static_cast<MaskValue>(mask.at<unsigned char>(py, px));
    if (m == MaskValue::Freeze || m == MaskValue::Active) continue;
    if (m == MaskValue::Delete || keep.at<unsigned char>(py, px) == 0) {
      stays[k] = 0;
      ++removed;
    }
  }
  if (live > 0 && static_cast<float>(removed) / static_cast<float>(live) > 0.9f) return -1;

  out.reserve(in.size() - 4 * static_cast<std::size_t>(removed));
  for (std::size_t k = 0; k < stays.size(); ++k) {
    if (stays[k]) out.insert(out.end(), in.begin() + 4 * k, in.begin() + 4 * k + 4);
  }
  return removed;
}

std::vector<float> smartTrimPasses(const std::vector<float>& stones, float t, int passes,
                                   const cv::Mat& density, const cv::Mat& mask, int erosion) {
  std::vector<float> list = stones;
  std::size_t count = list.size() / 4;
  for (int pass = 0; pass < passes; ++pass) {
    std::vector<float> kept;
    if (smartTrimPass(list, kept, t, density, mask, erosion) < 0) break;
    if (kept.size() < 16) break;
    list = std::move(kept);
    if (list.size() / 4 == count) break;
    count = list.size() / 4;
  }
  return list;
}
