/*
 * Removes stones standing where the density is too low or the mask says Delete, in repeated passes
 * over a flat float list of stone records. buildTrimKeepImage turns density and mask into a keep
 * image, and smartTrimPass drops the stones outside it. smartTrimPasses repeats that until nothing
 * changes.
 */
#include "app/smart_trim.h"

#include <cstddef>
#include <opencv2/imgproc.hpp>

#include "app/delete_mask.h"
#include "core/mask_value.h"
#include "core/stone.h"

cv::Mat buildTrimKeepImage(const cv::Mat& density, const cv::Mat& mask, float t, int erosion) {
  cv::Mat binary;
  // Strictly above t gives 1 and the rest 0, scaled to 0 or 255 below.
  cv::threshold(density, binary, t, 1.0, cv::THRESH_BINARY);
  cv::Mat keep;
  binary.convertTo(keep, CV_8U, 255.0);
  keep.setTo(0, mask == static_cast<int>(MaskValue::Delete));
  if (erosion >= 1) {
    // An erosion of 2 gives a 5 by 5 square, pulling the kept area back two pixels from each edge.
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

  std::vector<unsigned char> stays(stoneCount(in), 1);
  int live = 0;
  int removed = 0;
  for (std::size_t k = 0; k < stays.size(); ++k) {
    const Stone s = stoneAt(in, k);
    // Records that are not their own stone are neither counted nor dropped.
    if (!isPresentAsOwnStone(s.x)) continue;
    ++live;
    const int px = clampedPixel(s.x, mask.cols);
    const int py = clampedPixel(s.y, mask.rows);
    const auto m = static_cast<MaskValue>(mask.at<unsigned char>(py, px));
    // Freeze and Active pixels protect the stone under them from both tests.
    if (m == MaskValue::Freeze || m == MaskValue::Active) continue;
    if (m == MaskValue::Delete || keep.at<unsigned char>(py, px) == 0) {
      stays[k] = 0;
      ++removed;
    }
  }
  // With 100 live stones, 91 to remove trips the guard and nothing goes.
  if (live > 0 && static_cast<float>(removed) / static_cast<float>(live) > 0.9f) return -1;

  out.reserve(in.size() - kStoneFloats * static_cast<std::size_t>(removed));
  for (std::size_t k = 0; k < stays.size(); ++k) {
    if (stays[k]) appendStone(out, stoneAt(in, k));
  }
  return removed;
}

std::vector<float> smartTrimPasses(const std::vector<float>& stones, float t, int passes,
                                   const cv::Mat& density, const cv::Mat& mask, int erosion) {
  std::vector<float> list = stones;
  std::size_t count = stoneCount(list);
  for (int pass = 0; pass < passes; ++pass) {
    std::vector<float> kept;
    if (smartTrimPass(list, kept, t, density, mask, erosion) < 0) break;
    if (kept.size() < 16) break;
    list = std::move(kept);
    // A pass that removed nothing ends the loop early.
    if (stoneCount(list) == count) break;
    count = stoneCount(list);
  }
  return list;
}
