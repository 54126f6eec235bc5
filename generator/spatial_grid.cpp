#include "generator/spatial_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Correctness, not speed: the slack for float rounding by which a query's range of cells that can hold a
// hit is widened. Smaller values could leave out a cell that holds one; larger ones only scan more cells.
constexpr double kRangeSlackShare = 1e-5;
constexpr double kRangeSlackPx = 0.01;

}  // namespace

RadiusAt::RadiusAt(const PatternParams& params, const cv::Mat& density)
    : shadingCurve_(params.shadingCurve),
      lineAggression_(params.lineAggression),
      density_(density),
      data_(density.data),
      step_(density.empty() ? 0 : density.step[0]),
      w_(density.cols),
      h_(density.rows) {
  CV_Assert(density.empty() || density.type() == CV_32FC1);
  if (params.shading) {
    mode_ = params.fillMethod == static_cast<std::int32_t>(FillMethod::VoronoiStippling) ? Mode::Stippling
                                                                                         : Mode::Base;
  } else {
    mode_ = params.lineAggression > 0.0f ? Mode::LineAggression : Mode::Base;
  }
  // Without pixels there is nothing to look up.
  if (density.empty()) mode_ = Mode::Base;
}

float RadiusAt::lowerBound(float base, bool mapMayHoldNaN) const {
  constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
  if (!(base >= 0.0f) || !std::isfinite(base)) return kNone;
  switch (mode_) {
    case Mode::Base:
      return kNone;
    case Mode::Stippling:
      // p is 0 or more (or infinite), so the factor p * 1.5 + 1 is at least 1; a NaN density or curve, or an
      // infinite p times a zero base, would give NaN.
      return mapMayHoldNaN || std::isnan(shadingCurve_) || base == 0.0f ? kNone : base;
    case Mode::LineAggression:
      // The factor is clamped to 0.65 from below; a NaN density fails d < 0.8 and gives the base.
      return base * 0.65f;
  }
  return kNone;
}

SpatialGrid::SpatialGrid(int w, int h, float spacingRadiusPx, const std::vector<float>& stones,
                         RadiusAt radius)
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
  gridUnderLimit_ = static_cast<double>(std::max(cols_, rows_)) * static_cast<double>(cellSize_) <
                    static_cast<double>(kPositionLimitPx);
  const std::size_t cells = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
  cellFirst_.assign(cells, -1);
  cellLast_.assign(cells, -1);
}

std::int32_t SpatialGrid::insert(float x, float y, std::int32_t offset) {
  const float cs = static_cast<float>(cellSize_);
  const float fx = x / cs;
  const float fy = y / cs;
  // Truncation toward zero maps (-1, 0) to cell 0; NaN fails every comparison and is dropped too.
  if (!(fx > -1.0f && fy > -1.0f && fx < static_cast<float>(cols_) && fy < static_cast<float>(rows_)))
    return -1;
  const int col = static_cast<int>(fx);
  const int row = static_cast<int>(fy);
  const std::size_t cell =
      static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col);
  const auto entry = static_cast<std::int32_t>(entries_.size());
  const float* s = stones_.data() + offset;
  const float radius = radius_(s[0], s[1], s[2]);
  // NaN never hits, so it does not widen the reach.
  if (std::abs(radius) > largestRadius_) largestRadius_ = std::abs(radius);
  entries_.push_back({s[0], s[1], radius, -1});
  if (cellLast_[cell] < 0) {
    cellFirst_[cell] = entry;
  } else {
    entries_[static_cast<std::size_t>(cellLast_[cell])].next = entry;
  }
  cellLast_[cell] = entry;
  return entry;
}

std::int32_t SpatialGrid::firstHit(float x, float y, float r, float factor) const {
  // A NaN position or radius can never satisfy the strict test below.
  if (std::isnan(x) || std::isnan(y) || std::isnan(r)) return -1;
  const float cs = static_cast<float>(cellSize_);
  const Window w = window(x, y, r);
  const double c0 = std::max(w.col - w.reach, 0.0);
  const double c1 = std::min(w.col + w.reach, static_cast<double>(cols_ - 1));
  const double r0 = std::max(w.row - w.reach, 0.0);
  const double r1 = std::min(w.row + w.reach, static_cast<double>(rows_ - 1));
  if (!(c0 <= c1 && r0 <= r1)) return -1;
  int colFirst = static_cast<int>(c0);
  int colLast = static_cast<int>(c1);
  int rowFirst = static_cast<int>(r0);
  int rowLast = static_cast<int>(r1);
  // No registered stone hits from farther than (largest radius + |r|) * sqrt(factor) along either axis, so
  // cells wholly beyond that distance are left out. The slack covers the float rounding of the test and of
  // the registration's cell division; truncation is monotone, so a stone within the distance lies in a cell
  // between the truncated ends.
  const double sum = static_cast<double>(largestRadius_) + std::abs(static_cast<double>(r));
  const double reachPx =
      sum * std::sqrt(std::max(static_cast<double>(factor), 0.0)) * (1.0 + kRangeSlackShare);
  if (std::isfinite(reachPx)) {
    const double slackX = kRangeSlackPx + kRangeSlackShare * (std::abs(static_cast<double>(x)) + reachPx);
    const double slackY = kRangeSlackPx + kRangeSlackShare * (std::abs(static_cast<double>(y)) + reachPx);
    const double csd = static_cast<double>(cs);
    colFirst = static_cast<int>(std::max(c0, std::trunc((x - reachPx - slackX) / csd)));
    colLast = static_cast<int>(std::min(c1, std::trunc((x + reachPx + slackX) / csd)));
    rowFirst = static_cast<int>(std::max(r0, std::trunc((y - reachPx - slackY) / csd)));
    rowLast = static_cast<int>(std::min(r1, std::trunc((y + reachPx + slackY) / csd)));
    if (colFirst > colLast || rowFirst > rowLast) return -1;
  }
  const int colCentre = std::clamp(static_cast<int>(std::clamp(w.col, c0, c1)), colFirst, colLast);
  const int rowCentre = std::clamp(static_cast<int>(std::clamp(w.row, r0, r1)), rowFirst, rowLast);
  const int colSpan = std::max(colCentre - colFirst, colLast - colCentre);
  const int rowSpan = std::max(rowCentre - rowFirst, rowLast - rowCentre);
  auto cellHit = [&](int row, int col) {
    const std::size_t cell =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col);
    for (std::int32_t e = cellFirst_[cell]; e >= 0; e = entries_[static_cast<std::size_t>(e)].next) {
      if (hits(entries_[static_cast<std::size_t>(e)], x, y, r, factor)) return e;
    }
    return std::int32_t{-1};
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
          const std::int32_t hit = cellHit(row, col);
          if (hit >= 0) return hit;
        }
      }
    }
  }
  return -1;
}
