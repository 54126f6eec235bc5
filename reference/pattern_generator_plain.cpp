#include "reference/pattern_generator_plain.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>
#include <utility>

#include "core/mask_value.h"
#include "generator/spatial_grid.h"

namespace {

// The collision grid as it was: cell lists as chains in registration order, neighbour radii worked out
// on every test.
class PlainGrid {
 public:
  PlainGrid(int w, int h, float spacingRadiusPx, const std::vector<float>& stones, RadiusAt radius);
  void insert(float x, float y, std::int32_t offset);
  bool collides(float x, float y, float r, float factor) const;

 private:
  struct Entry {
    std::int32_t offset;
    std::int32_t next;
  };

  std::int32_t cols_ = 1;
  std::int32_t rows_ = 1;
  std::int32_t cellSize_ = 1;
  std::vector<std::int32_t> cellFirst_;
  std::vector<std::int32_t> cellLast_;
  std::vector<Entry> entries_;
  const std::vector<float>& stones_;
  RadiusAt radius_;
};

PlainGrid::PlainGrid(int w, int h, float spacingRadiusPx, const std::vector<float>& stones, RadiusAt radius)
    : stones_(stones), radius_(std::move(radius)) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  const float spacing = std::isfinite(spacingRadiusPx) ? spacingRadiusPx : 0.0f;
  const float edge = 2.0f * spacing;
  // An edge too large for an int (or infinite after doubling) is capped just past the picture, which still
  // gives a single cell.
  std::int64_t size = 1;
  if (edge >= 2.0f) {
    size = static_cast<double>(edge) < 2147483648.0 ? static_cast<std::int64_t>(edge)
                                                    : static_cast<std::int64_t>(std::max(w, h)) + 1;
  }
  size = std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max());
  cellSize_ = static_cast<std::int32_t>(size);
  cols_ = static_cast<std::int32_t>(
      std::min<std::int64_t>(w / size + 1, std::numeric_limits<std::int32_t>::max()));
  rows_ = static_cast<std::int32_t>(
      std::min<std::int64_t>(h / size + 1, std::numeric_limits<std::int32_t>::max()));
  const std::size_t cells = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
  cellFirst_.assign(cells, -1);
  cellLast_.assign(cells, -1);
}

void PlainGrid::insert(float x, float y, std::int32_t offset) {
  const float cs = static_cast<float>(cellSize_);
  const float fx = x / cs;
  const float fy = y / cs;
  // Truncation toward zero maps (-1, 0) to cell 0; NaN fails every comparison and is dropped too.
  if (!(fx > -1.0f && fy > -1.0f && fx < static_cast<float>(cols_) && fy < static_cast<float>(rows_))) return;
  const std::size_t cell = static_cast<std::size_t>(static_cast<int>(fy)) * static_cast<std::size_t>(cols_) +
                           static_cast<std::size_t>(static_cast<int>(fx));
  const auto entry = static_cast<std::int32_t>(entries_.size());
  entries_.push_back({offset, -1});
  if (cellLast_[cell] < 0) {
    cellFirst_[cell] = entry;
  } else {
    entries_[static_cast<std::size_t>(cellLast_[cell])].next = entry;
  }
  cellLast_[cell] = entry;
}

bool PlainGrid::collides(float x, float y, float r, float factor) const {
  // A NaN position or radius can never satisfy the strict test below.
  if (std::isnan(x) || std::isnan(y) || std::isnan(r)) return false;
  const float cs = static_cast<float>(cellSize_);
  const double cx = std::trunc(static_cast<double>(x / cs));
  const double cy = std::trunc(static_cast<double>(y / cs));
  const double reach = static_cast<double>(std::ceil(3.0f * r / cs)) + 1.0;
  // The window is worked out in double so that huge positions or radii clamp instead of overflowing.
  const double c0 = std::max(cx - reach, 0.0);
  const double c1 = std::min(cx + reach, static_cast<double>(cols_ - 1));
  const double r0 = std::max(cy - reach, 0.0);
  const double r1 = std::min(cy + reach, static_cast<double>(rows_ - 1));
  if (!(c0 <= c1 && r0 <= r1)) return false;
  const int colFirst = static_cast<int>(c0);
  const int colLast = static_cast<int>(c1);
  const int rowFirst = static_cast<int>(r0);
  const int rowLast = static_cast<int>(r1);
  const int colCentre = static_cast<int>(std::clamp(cx, c0, c1));
  const int rowCentre = static_cast<int>(std::clamp(cy, r0, r1));
  const int colSpan = std::max(colCentre - colFirst, colLast - colCentre);
  const int rowSpan = std::max(rowCentre - rowFirst, rowLast - rowCentre);
  const float* data = stones_.data();
  auto cellHits = [&](int row, int col) {
    const std::size_t cell =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col);
    for (std::int32_t e = cellFirst_[cell]; e >= 0; e = entries_[static_cast<std::size_t>(e)].next) {
      const float* s = data + entries_[static_cast<std::size_t>(e)].offset;
      const float rs = radius_(s[0], s[1], s[2]);
      const float sum = rs + r;
      const float dx = x - s[0];
      const float dy = y - s[1];
      if (sum * sum * factor > dx * dx + dy * dy) return true;
    }
    return false;
  };
  // The answer does not depend on the order of the cells, and the hit that ends a test is nearly always next
  // to the query, so rows and columns are scanned from the query's cell outwards.
  for (int dr = 0; dr <= rowSpan; ++dr) {
    for (int rowSide = dr == 0 ? 1 : 0; rowSide < 2; ++rowSide) {
      const int row = rowSide == 0 ? rowCentre - dr : rowCentre + dr;
      if (row < rowFirst || row > rowLast) continue;
      for (int dc = 0; dc <= colSpan; ++dc) {
        for (int colSide = dc == 0 ? 1 : 0; colSide < 2; ++colSide) {
          const int col = colSide == 0 ? colCentre - dc : colCentre + dc;
          if (col < colFirst || col > colLast) continue;
          if (cellHits(row, col)) return true;
        }
      }
    }
  }
  return false;
}

constexpr std::uint8_t kFreeze = static_cast<std::uint8_t>(MaskValue::Freeze);
constexpr std::uint8_t kDelete = static_cast<std::uint8_t>(MaskValue::Delete);

bool keepsStonesOut(std::uint8_t m) { return m == kFreeze || m == kDelete; }

// Working state of one call of generate.
class PlainGeneration {
 public:
  PlainGeneration(const cv::Mat& density, const cv::Mat& mask, const PatternParams& params,
                  std::vector<float>& out)
      : density_(density),
        mask_(mask),
        p_(params),
        w_(density.cols),
        h_(density.rows),
        wf_(static_cast<float>(density.cols)),
        hf_(static_cast<float>(density.rows)),
        out_(out),
        radiusAt_(params, density),
        grid_(w_, h_, params.spacingRadiusPx, out, radiusAt_),
        rng_(cv::theRNG()) {}

  std::uint32_t shuffleSeed = 0;
  PlainTieOrder ties = PlainTieOrder::Unsorted;

  void naturalRandomFill();
  void gridFill(bool hexagonal);
  void stippling();
  void ridgeGapFill();
  void takeOverFrozen(const std::vector<float>& existing);
  void fillFrozenArea();

 private:
  float d(int row, int col) const { return density_.ptr<float>(row)[col]; }
  std::uint8_t m(int row, int col) const { return mask_.ptr<std::uint8_t>(row)[col]; }
  // Calls f(column, row) for every eligible pixel, rows outer, columns inner.
  template <typename F>
  void forEachEligible(F&& f) const {
    for (int i = 0; i < h_; ++i) {
      const float* dRow = density_.ptr<float>(i);
      const std::uint8_t* mRow = mask_.ptr<std::uint8_t>(i);
      for (int j = 0; j < w_; ++j) {
        if (dRow[j] > p_.densityThreshold && !keepsStonesOut(mRow[j])) f(j, i);
      }
    }
  }

  bool inside(float x, float y) const { return x >= 0.0f && x < wf_ && y >= 0.0f && y < hf_; }

  void append(float x, float y, float collisionRadius, float visualRadius) {
    const auto offset = static_cast<std::int32_t>(out_.size());
    out_.insert(out_.end(), {x, y, collisionRadius, visualRadius});
    grid_.insert(x, y, offset);
  }
  void place(float x, float y) { append(x, y, p_.spacingRadiusPx, p_.stoneRadiusPx); }

  // Tries the candidate pixel moved by up to half a pixel each way; two draws, both always taken.
  void tryJittered(int col, int row, float factor) {
    const float u1 = rng_;
    const float u2 = rng_;
    const float x = static_cast<float>(col) + (u1 - 0.5f);
    const float y = static_cast<float>(row) + (u2 - 0.5f);
    if (!inside(x, y)) return;
    const float r = radiusAt_(x, y, p_.spacingRadiusPx);
    if (!grid_.collides(x, y, r, factor)) place(x, y);
  }

  // Places a stone exactly at the pixel unless a neighbour is too close.
  void tryPixel(int col, int row, float factor) {
    const auto x = static_cast<float>(col);
    const auto y = static_cast<float>(row);
    const float r = radiusAt_(x, y, p_.spacingRadiusPx);
    if (!grid_.collides(x, y, r, factor)) place(x, y);
  }

  const cv::Mat& density_;
  const cv::Mat& mask_;
  const PatternParams& p_;
  const int w_;
  const int h_;
  const float wf_;
  const float hf_;
  std::vector<float>& out_;
  RadiusAt radiusAt_;
  PlainGrid grid_;
  cv::RNG& rng_;
};

void PlainGeneration::naturalRandomFill() {
  struct Pixel {
    std::int32_t col;
    std::int32_t row;
  };
  // Counted first so that the list is allocated once instead of regrown.
  std::size_t count = 0;
  forEachEligible([&](int, int) { ++count; });
  std::vector<Pixel> candidates;
  candidates.reserve(count);
  forEachEligible([&](int j, int i) { candidates.push_back({j, i}); });
  std::mt19937 shuffleRng(shuffleSeed);
  std::shuffle(candidates.begin(), candidates.end(), shuffleRng);
  for (const Pixel& c : candidates) tryJittered(c.col, c.row, 0.9f);
}

void PlainGeneration::gridFill(bool hexagonal) {
  const float step = 2.0f * p_.spacingRadiusPx;
  // A step below one pixel (or not a number) would not cover the picture in bounded time.
  if (!std::isfinite(step) || step < 1.0f) return;
  const float rowStep = hexagonal ? 0.8660254f * step : step;
  const float jitter = p_.jitterPx;
  int rowCounter = 0;
  for (float y = 0.0f; y < hf_ + step; ++rowCounter) {
    const float xStart = hexagonal ? static_cast<float>(rowCounter % 2) * step * 0.5f : 0.0f;
    for (float x = xStart; x < wf_ + step;) {
      if (x < wf_ && y < hf_) {
        const int ix = static_cast<int>(x);
        const int iy = static_cast<int>(y);
        const int ix1 = std::min(ix + 1, w_ - 1);
        const int iy1 = std::min(iy + 1, h_ - 1);
        const float fx = x - static_cast<float>(ix);
        const float fy = y - static_cast<float>(iy);
        const float top = d(iy, ix) + fx * (d(iy, ix1) - d(iy, ix));
        const float bottom = d(iy1, ix) + fx * (d(iy1, ix1) - d(iy1, ix));
        const float value = top + fy * (bottom - top);
        if (value > p_.densityThreshold && !keepsStonesOut(m(iy, ix))) {
          const float r = radiusAt_(x, y, p_.spacingRadiusPx);
          if (jitter > 0.0f) {
            for (int attempt = 0; attempt < 15; ++attempt) {
              const float u1 = rng_;
              const float u2 = rng_;
              const float jx = x + (2.0f * jitter * u1 - jitter);
              const float jy = y + (2.0f * jitter * u2 - jitter);
              if (!inside(jx, jy) || grid_.collides(jx, jy, r, 0.85f)) continue;
              place(jx, jy);
              break;
            }
          } else if (!grid_.collides(x, y, r, 0.85f)) {
            place(x, y);
          }
        }
      }
      const float nextX = x + step;
      if (!(nextX > x)) break;  // float ran out of resolution; never for a picture-sized range
      x = nextX;
    }
    const float nextY = y + rowStep;
    if (!(nextY > y)) break;
    y = nextY;
  }
}

// Gradient magnitude of the density rows [first, last): a row band is filtered in place of the whole map
// (reading the rows around it as the whole-map filter does), which keeps three full-size float images and
// their page faults out of every call.
void bandMagnitude(const cv::Mat& density, int first, int last, cv::Mat& gx, cv::Mat& gy,
                   cv::Mat& magnitude) {
  const cv::Mat band = density.rowRange(first, last);
  cv::Sobel(band, gx, CV_32F, 1, 0, 3, 1, 0);
  cv::Sobel(band, gy, CV_32F, 0, 1, 3, 1, 0);
  cv::magnitude(gx, gy, magnitude);
}

constexpr int kBandRows = 64;

void PlainGeneration::stippling() {
  cv::Mat gx;
  cv::Mat gy;
  cv::Mat magnitude;
  double maxMagnitude = 0.0;
  for (int first = 0; first < h_; first += kBandRows) {
    bandMagnitude(density_, first, std::min(first + kBandRows, h_), gx, gy, magnitude);
    double bandMax = 0.0;
    cv::minMaxLoc(magnitude, nullptr, &bandMax);
    maxMagnitude = std::max(maxMagnitude, bandMax);
  }
  const bool scale = maxMagnitude > 0.001;

  struct Candidate {
    std::int32_t col;
    std::int32_t row;
    float score;
  };
  std::vector<Candidate> candidates;
  const std::size_t pixels = static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_);
  if (pixels >= 2) candidates.reserve(pixels / 2);
  for (int first = 0; first < h_; first += kBandRows) {
    const int last = std::min(first + kBandRows, h_);
    bandMagnitude(density_, first, last, gx, gy, magnitude);
    if (scale) magnitude.convertTo(magnitude, -1, 1.0 / maxMagnitude);
    for (int i = first; i < last; ++i) {
      const float* dRow = density_.ptr<float>(i);
      const float* gRow = magnitude.ptr<float>(i - first);
      const std::uint8_t* mRow = mask_.ptr<std::uint8_t>(i);
      for (int j = 0; j < w_; ++j) {
        if (dRow[j] > p_.densityThreshold && !keepsStonesOut(mRow[j])) {
          const float score = std::max(0.05f, 0.8f * gRow[j] + powf(dRow[j], p_.shadingCurve));
          candidates.push_back({j, i, score});
        }
      }
    }
  }
  const auto higher = [](const Candidate& a, const Candidate& b) { return a.score > b.score; };
  if (ties == PlainTieOrder::ScanOrder) {
    std::stable_sort(candidates.begin(), candidates.end(), higher);
  } else {
    std::sort(candidates.begin(), candidates.end(), higher);
  }
  for (const Candidate& c : candidates) tryJittered(c.col, c.row, 0.88f);
}

void PlainGeneration::ridgeGapFill() {
  for (int i = 2; i < h_ - 2; i += 2) {
    for (int j = 2; j < w_ - 2; j += 2) {
      const float v = d(i, j);
      if (!(v > 0.02f) || keepsStonesOut(m(i, j))) continue;
      const bool ridge = (v > d(i, j - 1) && v > d(i, j + 1)) || (v > d(i - 1, j) && v > d(i + 1, j)) ||
                         (v > d(i - 1, j - 1) && v > d(i + 1, j + 1));
      if (ridge) tryPixel(j, i, 0.65f);
    }
  }
}

void PlainGeneration::takeOverFrozen(const std::vector<float>& existing) {
  for (std::size_t k = 0; k + 4 <= existing.size(); k += 4) {
    const float x = existing[k];
    const float y = existing[k + 1];
    if (x <= -50.0f) continue;
    const float px = std::round(x);
    const float py = std::round(y);
    if (!inside(px, py) || m(static_cast<int>(py), static_cast<int>(px)) != kFreeze) continue;
    append(x, y, existing[k + 2], existing[k + 3]);
  }
}

void PlainGeneration::fillFrozenArea() {
  for (int i = 0; i < h_; ++i) {
    const std::uint8_t* mRow = mask_.ptr<std::uint8_t>(i);
    for (int j = 0; j < w_; ++j) {
      if (mRow[j] == kFreeze) tryPixel(j, i, 0.9f);
    }
  }
}

}  // namespace

std::vector<float> plainPatternGenerate(const cv::Mat& density, const cv::Mat& mask,
                                        const PatternParams& params, const std::vector<float>& existingStones,
                                        std::uint32_t shuffleSeed, PlainTieOrder ties) {
  std::vector<float> stones;
  if (density.empty()) return stones;
  // Anything but a float map with a byte mask of the same size would be read out of bounds.
  if (density.type() != CV_32FC1 || mask.type() != CV_8UC1 || mask.size() != density.size()) return stones;

  // An entry that is not a number counts as 0, so that it cannot spread NaN or infinity into the layout.
  PatternParams p = params;
  if (!std::isfinite(p.spacingRadiusPx)) p.spacingRadiusPx = 0.0f;
  if (!std::isfinite(p.stoneRadiusPx)) p.stoneRadiusPx = 0.0f;

  PlainGeneration generation(density, mask, p, stones);
  generation.shuffleSeed = shuffleSeed;
  generation.ties = ties;
  switch (static_cast<FillMethod>(p.fillMethod)) {
    case FillMethod::PoissonFill:
      generation.naturalRandomFill();
      generation.ridgeGapFill();
      break;
    case FillMethod::VoronoiStippling:
      generation.stippling();
      generation.ridgeGapFill();
      break;
    case FillMethod::HexagonalGrid:
      generation.gridFill(true);
      break;
    default:
      generation.gridFill(false);
      break;
  }
  generation.takeOverFrozen(existingStones);
  generation.fillFrozenArea();
  return stones;
}
