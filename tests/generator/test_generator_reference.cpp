// The generator scans collision windows from the query's cell outwards, keeps cell lists as chains and works
// out the stippling gradient in row bands. A plain step-by-step version (row-major window scan, one vector
// per cell, whole-map gradient) must give the very same floats and the same generator position; the
// pictures are tall enough to cross several gradient bands, with sharp edges on the band rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "generator/spatial_grid.h"
#include "generator_test_support.h"

namespace {

using gentest::maskByte;

// Reference collision index: a uniform grid of cells, each holding the offsets of the stones whose
// position falls in it. A query scans a square window of cells in row-major order and stops at the
// first stone that is too close.
class PlainGrid {
 public:
  PlainGrid(int w, int h, float spacing, const std::vector<float>& stones, RadiusAt radius)
      : stones_(stones), radius_(radius) {
    // The cell edge is twice the spacing, truncated, and at least 1. For example, spacing 2.3
    // gives 4.6, so cells are 4 px; spacing 0.4 gives 0, so cells are 1 px.
    const int edge = static_cast<int>(2.0f * spacing);
    cellSize_ = edge < 2 ? 1 : edge;
    // The extra column and row cover positions that truncate to w / cellSize. For example, w 233
    // with cell 4 gives 59 columns, which reach x 236.
    cols_ = w / cellSize_ + 1;
    rows_ = h / cellSize_ + 1;
    cells_.resize(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_));
  }

  // `offset` is the index of the stone's x in the flat list. The cast truncates toward zero, so x
  // in (-cellSize, 0) lands in column 0. A point whose cell is still outside the grid is dropped
  // and never blocks a later query.
  void insert(float x, float y, int offset) {
    const int c = static_cast<int>(x / static_cast<float>(cellSize_));
    const int r = static_cast<int>(y / static_cast<float>(cellSize_));
    if (c < 0 || c >= cols_ || r < 0 || r >= rows_) return;
    cells_[static_cast<std::size_t>(r * cols_ + c)].push_back(offset);
  }

  // The window reaches ceil(3r / cellSize) + 1 cells each way, clamped to the grid. For example, r
  // 2.3 with cell 4 gives 2 + 1 = 3, a 7 x 7 window. The test is strict: a stone at exactly
  // sqrt(factor) * (rs + r) does not collide. Each stored stone's radius is recomputed from its
  // stored collision value at its own position.
  bool collides(float x, float y, float r, float factor) const {
    const float cs = static_cast<float>(cellSize_);
    const int cx = static_cast<int>(x / cs);
    const int cy = static_cast<int>(y / cs);
    const int reach = static_cast<int>(std::ceil(3.0f * r / cs)) + 1;
    for (int row = std::max(cy - reach, 0); row <= std::min(cy + reach, rows_ - 1); ++row) {
      for (int col = std::max(cx - reach, 0); col <= std::min(cx + reach, cols_ - 1); ++col) {
        for (int k : cells_[static_cast<std::size_t>(row * cols_ + col)]) {
          const float xs = stones_[static_cast<std::size_t>(k)];
          const float ys = stones_[static_cast<std::size_t>(k) + 1];
          const float rs = radius_(xs, ys, stones_[static_cast<std::size_t>(k) + 2]);
          if ((rs + r) * (rs + r) * factor > (x - xs) * (x - xs) + (y - ys) * (y - ys)) return true;
        }
      }
    }
    return false;
  }

 private:
  // This is a reference to the list being built, so stones appended after construction are seen.
  // Offsets are used instead of pointers because the vector may reallocate as it grows.
  const std::vector<float>& stones_;
  RadiusAt radius_;
  int cellSize_ = 1;
  int cols_ = 1;
  int rows_ = 1;
  std::vector<std::vector<int>> cells_;
};

// Freeze and Delete pixels take no fill stone. None and Active pixels do.
bool keepsOut(std::uint8_t m) { return m == maskByte(MaskValue::Freeze) || m == maskByte(MaskValue::Delete); }

// Every phase but the shuffled natural fill, as the steps read.
std::vector<float> plainGenerate(const cv::Mat& D, const cv::Mat& M, const PatternParams& p,
                                 const std::vector<float>& existing) {
  // Four floats per stone: x, y, collision radius, visual radius.
  std::vector<float> out;
  const int w = D.cols;
  const int h = D.rows;
  const RadiusAt radiusAt(p, D);
  PlainGrid grid(w, h, p.spacingRadiusPx, out, radiusAt);
  // The stone is appended before it is indexed, so its offset points at its x.
  auto place = [&](float x, float y, float c, float v) {
    const int offset = static_cast<int>(out.size());
    out.insert(out.end(), {x, y, c, v});
    grid.insert(x, y, offset);
  };
  auto d = [&](int i, int j) { return D.at<float>(i, j); };
  auto m = [&](int i, int j) { return M.at<std::uint8_t>(i, j); };
  const auto method = static_cast<FillMethod>(p.fillMethod);
  if (method == FillMethod::VoronoiStippling) {
    cv::Mat gx, gy, mag;
    // The 3x3 Sobel derivatives are normalised to a maximum of 1 only when that maximum exceeds
    // 0.001. A flat map keeps a zero gradient, and nothing is divided by zero.
    cv::Sobel(D, gx, CV_32F, 1, 0, 3, 1, 0);
    cv::Sobel(D, gy, CV_32F, 0, 1, 3, 1, 0);
    cv::magnitude(gx, gy, mag);
    double maxVal = 0.0;
    cv::minMaxLoc(mag, nullptr, &maxVal);
    if (maxVal > 0.001) mag *= 1.0 / maxVal;
    struct Candidate {
      std::int32_t col;
      std::int32_t row;
      float score;
    };
    std::vector<Candidate> candidates;
    for (int i = 0; i < h; ++i) {
      for (int j = 0; j < w; ++j) {
        // A pixel qualifies only above the threshold (strict) and outside Freeze/Delete. Its score
        // is 0.8 * gradient + density^shadingCurve, never below 0.05. For example, gradient 1 and
        // density 1 give 1.8.
        if (d(i, j) > p.densityThreshold && !keepsOut(m(i, j))) {
          candidates.push_back(
              {j, i, std::max(0.05f, 0.8f * mag.at<float>(i, j) + powf(d(i, j), p.shadingCurve))});
        }
      }
    }
    // Equal scores may come in any order; the generator's sort keeps them in scan order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    // Both draws happen, x first, before the bounds check. Every candidate therefore uses exactly
    // two draws, even one that is skipped, and the generator state must match.
    for (const Candidate& c : candidates) {
      const float u1 = cv::theRNG();
      const float u2 = cv::theRNG();
      const float x = static_cast<float>(c.col) + (u1 - 0.5f);
      const float y = static_cast<float>(c.row) + (u2 - 0.5f);
      // Offsets lie in [-0.5, 0.5), so a column-0 candidate whose first draw is below 0.5 falls
      // off the picture.
      if (!(x >= 0.0f && x < static_cast<float>(w) && y >= 0.0f && y < static_cast<float>(h))) continue;
      if (!grid.collides(x, y, radiusAt(x, y, p.spacingRadiusPx), 0.88f))
        place(x, y, p.spacingRadiusPx, p.stoneRadiusPx);
    }
  } else {
    const bool hex = method == FillMethod::HexagonalGrid;
    const float step = 2.0f * p.spacingRadiusPx;
    // Hexagonal rows are step * sqrt(3)/2 apart, and odd rows start half a step in. For example,
    // spacing 2.6 gives step 5.2 and rows about 4.503 apart.
    const float dy = hex ? 0.8660254f * step : step;
    int row = 0;
    // Both loops run one step past the picture. Points beyond it are dropped at the bounds check
    // below, so the last row and column inside are never missed.
    for (float y = 0.0f; y < static_cast<float>(h) + step; y += dy, ++row) {
      for (float x = hex ? static_cast<float>(row % 2) * step * 0.5f : 0.0f; x < static_cast<float>(w) + step;
           x += step) {
        const int ix = static_cast<int>(x);
        const int iy = static_cast<int>(y);
        if (ix < 0 || ix >= w || iy < 0 || iy >= h) continue;
        // Bilinear interpolation of density at the grid point, with the neighbour clamped at the
        // right and bottom edges. The mask is read only at the truncated pixel.
        const int ix1 = std::min(ix + 1, w - 1);
        const int iy1 = std::min(iy + 1, h - 1);
        const float fx = x - static_cast<float>(ix);
        const float fy = y - static_cast<float>(iy);
        const float top = d(iy, ix) + fx * (d(iy, ix1) - d(iy, ix));
        const float bottom = d(iy1, ix) + fx * (d(iy1, ix1) - d(iy1, ix));
        // Written as !(... > threshold) so that a value equal to the threshold, or a NaN, is
        // rejected.
        if (!(top + fy * (bottom - top) > p.densityThreshold) || keepsOut(m(iy, ix))) continue;
        // The radius is taken at the grid point and reused for every jittered try.
        const float r = radiusAt(x, y, p.spacingRadiusPx);
        if (p.jitterPx > 0.0f) {
          // Up to 15 tries, each drawing x then y. An off-picture or colliding try is retried. If
          // all 15 fail, the point gets no stone, but 30 draws are still spent.
          for (int t = 0; t < 15; ++t) {
            const float u1 = cv::theRNG();
            const float u2 = cv::theRNG();
            const float jx = x + (2.0f * p.jitterPx * u1 - p.jitterPx);
            const float jy = y + (2.0f * p.jitterPx * u2 - p.jitterPx);
            if (jx < 0.0f || jy < 0.0f || jx >= static_cast<float>(w) || jy >= static_cast<float>(h) ||
                grid.collides(jx, jy, r, 0.85f))
              continue;
            place(jx, jy, p.spacingRadiusPx, p.stoneRadiusPx);
            break;
          }
        } else if (!grid.collides(x, y, r, 0.85f)) {
          place(x, y, p.spacingRadiusPx, p.stoneRadiusPx);
        }
      }
    }
  }
  // Ridge pass, stippling only, run after the main fill. It visits every second pixel from 2 up to
  // the third-last row and column. A pixel qualifies if it exceeds 0.02 and is a strict local
  // maximum horizontally, vertically or along the main diagonal. The anti-diagonal is not tested.
  if (method == FillMethod::VoronoiStippling) {
    for (int i = 2; i < h - 2; i += 2) {
      for (int j = 2; j < w - 2; j += 2) {
        const float v = d(i, j);
        if (!(v > 0.02f) || keepsOut(m(i, j))) continue;
        if ((v > d(i, j - 1) && v > d(i, j + 1)) || (v > d(i - 1, j) && v > d(i + 1, j)) ||
            (v > d(i - 1, j - 1) && v > d(i + 1, j + 1))) {
          const auto x = static_cast<float>(j);
          const auto y = static_cast<float>(i);
          if (!grid.collides(x, y, radiusAt(x, y, p.spacingRadiusPx), 0.65f))
            place(x, y, p.spacingRadiusPx, p.stoneRadiusPx);
        }
      }
    }
  }
  // Stones are taken over in input order. Only whole groups of four are read, and x at or below
  // -50 marks an entry to skip. The rounded position must be a Freeze pixel. The stone keeps its
  // stored position and radii and is not collision-tested. It is indexed, so it blocks the frozen
  // fill below.
  for (std::size_t k = 0; k + 4 <= existing.size(); k += 4) {
    if (existing[k] <= -50.0f) continue;
    const float px = std::round(existing[k]);
    const float py = std::round(existing[k + 1]);
    if (px < 0.0f || px >= static_cast<float>(w) || py < 0.0f || py >= static_cast<float>(h)) continue;
    if (m(static_cast<int>(py), static_cast<int>(px)) != maskByte(MaskValue::Freeze)) continue;
    place(existing[k], existing[k + 1], existing[k + 2], existing[k + 3]);
  }
  // Frozen fill: every Freeze pixel in row-major order at integer coordinates with factor 0.9. It
  // comes last, so main fill and taken-over stones can block it.
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      if (m(i, j) != maskByte(MaskValue::Freeze)) continue;
      const auto x = static_cast<float>(j);
      const auto y = static_cast<float>(i);
      if (!grid.collides(x, y, radiusAt(x, y, p.spacingRadiusPx), 0.9f))
        place(x, y, p.spacingRadiusPx, p.stoneRadiusPx);
    }
  }
  return out;
}

struct ReferenceCase {
  std::string name;
  FillMethod method;
  float spacing;
  float jitter;
  bool shading;
  float lineAggression;
};

// Lets gtest print the case name in failure messages.
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class GeneratorReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(GeneratorReferenceTest, SameStonesAndDrawsAsThePlainSteps) {
  const ReferenceCase& c = GetParam();
  const int w = 233;
  const int h = 201;
  cv::Mat density = gentest::designDensity(w, h);
  // Hard horizontal edges on and next to the band rows, where a banded gradient could go wrong.
  for (int row : {63, 64, 128, 191}) density.row(row).colRange(10, 120).setTo(1.0f);
  cv::Mat mask = gentest::emptyMask(w, h);
  // The Freeze block contains the stones at (40.2, 130.7) and (65.5, 140), which round to (40,
  // 131) and (66, 140). The entry at (200, 10) is on a None pixel, and the -100 entry is skipped,
  // so two of the four are taken over.
  mask(cv::Rect(30, 120, 40, 25)).setTo(maskByte(MaskValue::Freeze));
  mask(cv::Rect(150, 40, 30, 50)).setTo(maskByte(MaskValue::Delete));
  mask(cv::Rect(100, 60, 20, 20)).setTo(maskByte(MaskValue::Active));
  const std::vector<float> existing{40.2f, 130.7f, 5.0f, 3.0f, -100.0f, -100.0f, 2.0f, 2.0f,
                                    65.5f, 140.0f, 2.5f, 2.5f, 200.0f,  10.0f,   2.0f, 2.0f};
  PatternParams p = gentest::makeParams(c.method, c.spacing, 0.3f);
  p.stoneRadiusPx = 1.8f;
  p.jitterPx = c.jitter;
  p.shading = c.shading;
  p.shadingCurve = 1.4f;
  p.lineAggression = c.lineAggression;

  // Both runs start from the same state so that their draws line up. The state after the reference
  // run shows how many draws it made.
  cv::theRNG().state = 0xC0FFEEULL;
  const std::vector<float> expected = plainGenerate(density, mask, p, existing);
  const std::uint64_t expectedState = cv::theRNG().state;
  cv::theRNG().state = 0xC0FFEEULL;
  const std::vector<float> actual = PatternGenerator::generate(density, mask, p, existing);
  // More than 100 stones, so the comparison is not passed trivially by a near-empty picture.
  ASSERT_GT(expected.size(), 400u);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t k = 0; k < actual.size(); ++k) ASSERT_EQ(actual[k], expected[k]) << "float " << k;
  EXPECT_EQ(cv::theRNG().state, expectedState);
}

// The cases vary spacing, jitter, shading and line aggression. The generator must match the
// reference under each combination.
INSTANTIATE_TEST_SUITE_P(
    Methods, GeneratorReferenceTest,
    ::testing::Values(
        ReferenceCase{"Stippling", FillMethod::VoronoiStippling, 2.3f, 0.0f, true, 0.0f},
        ReferenceCase{"StipplingLineAggression", FillMethod::VoronoiStippling, 1.4f, 0.0f, false, 0.9f},
        ReferenceCase{"StipplingWideSpacing", FillMethod::VoronoiStippling, 4.7f, 0.0f, true, 0.0f},
        ReferenceCase{"Hexagonal", FillMethod::HexagonalGrid, 2.6f, 0.0f, false, 0.7f},
        ReferenceCase{"HexagonalJitter", FillMethod::HexagonalGrid, 2.2f, 1.7f, true, 0.0f},
        ReferenceCase{"RectangularJitter", FillMethod::RectangularGrid, 1.9f, 2.5f, false, 1.0f}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

}  // namespace
