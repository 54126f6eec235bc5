#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

// A copy of an 8-bit single-channel mask kept by the undo history, in bands of rows. A band never
// changes once made, so records whose masks agree on a band share it; a band is run-length coded when
// that is smaller than its bytes, and all-zero bands are one shared value. Nothing outside holds a
// band's bytes, so no later write to a mask can reach a kept copy.
class BandedMask {
 public:
  static constexpr int kBandRows = 64;

  BandedMask() = default;

  // The bands of `mask` (8-bit, one channel). A band equal to the same band of `like`, when `like`
  // has the mask's size, is shared with it instead of being stored again.
  static BandedMask capture(const cv::Mat& mask, const BandedMask* like = nullptr);

  bool empty() const { return rows == 0 || cols == 0; }
  cv::Size size() const { return {cols, rows}; }

  // Writes the mask into `out`, reusing its buffer when it has the size and type and nothing else
  // refers to it; otherwise `out` gets a buffer of its own.
  void decodeInto(cv::Mat& out) const;
  cv::Mat toMat() const;

  // Whether some pixel holds `value`.
  bool contains(std::uint8_t value) const;

  // Bytes of band data held; a band shared with another mask counts in both.
  std::size_t heldBytes() const;
  // How many bands this mask shares with `other` (the same band object).
  int sharedBands(const BandedMask& other) const;

  struct Band;

 private:
  int rows = 0;
  int cols = 0;
  std::vector<std::shared_ptr<const Band>> bands;
};
