#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "generator/pattern_params.h"

// The local spacing radius of one generation (`radiusAt`): widens or narrows a base radius with the density
// map, the shading and the line aggression. Holds a shallow copy of the map, so copies are cheap.
class RadiusAt {
 public:
  RadiusAt(const PatternParams& params, const cv::Mat& density);

  float operator()(float x, float y, float base) const {
    switch (mode_) {
      case Mode::Base:
        return base;
      case Mode::Stippling: {
        const float p = powf(std::max(1.0f - densityAt(x, y), 0.0f), shadingCurve_);
        return base * (p * 1.5f + 1.0f);
      }
      case Mode::LineAggression: {
        const float d = densityAt(x, y);
        if (d < 0.8f) {
          const float f = (lineAggression_ * -0.35f) * ((0.8f - d) / 0.8f) + 1.0f;
          return base * std::max(f, 0.65f);
        }
        return base;
      }
    }
    return base;
  }

  // A radius that operator() never goes below for this base at any position, while never giving NaN, or
  // NaN when no such bound is known or it would save nothing (the radius is the base itself).
  // `mapMayHoldNaN` tells whether the density map may hold NaN.
  float lowerBound(float base, bool mapMayHoldNaN) const;

 private:
  enum class Mode { Base, Stippling, LineAggression };

  // Nearest pixel at or left/above the position, clamped into the picture (also for NaN or huge values).
  float densityAt(float x, float y) const {
    const int col = x >= 1.0f ? (x < static_cast<float>(w_) ? static_cast<int>(x) : w_ - 1) : 0;
    const int row = y >= 1.0f ? (y < static_cast<float>(h_) ? static_cast<int>(y) : h_ - 1) : 0;
    return reinterpret_cast<const float*>(data_ + static_cast<std::size_t>(row) * step_)[col];
  }

  Mode mode_ = Mode::Base;
  float shadingCurve_ = 1.0f;
  float lineAggression_ = 0.0f;
  cv::Mat density_;
  const std::uint8_t* data_ = nullptr;
  std::size_t step_ = 0;
  int w_ = 0;
  int h_ = 0;
};

// Uniform cell grid over the picture that answers the spacing test of layout generation. Refers to the
// output stone list (four floats per stone) without owning it; lives for one generation.
class SpatialGrid {
  // The cells a query at (x, y) with local radius r scans: its own cell and, each way, `reach` cells past
  // it (kWindowRadii * r / cellSize rounded up, plus kWindowExtraCells), clamped to the grid. The cell
  // position is truncated in double so that huge positions or radii clamp instead of overflowing.
  struct Window {
    double col;
    double row;
    double reach;
  };

 public:
  SpatialGrid(int w, int h, float spacingRadiusPx, const std::vector<float>& stones, RadiusAt radius);

  // Registers the stone whose first float sits at `offset` in the output list, placed at (x, y), and returns
  // its entry, or -1 when its cell lies outside the grid: such a stone never takes part in a test.
  std::int32_t insert(float x, float y, std::int32_t offset);

  // True when a stone at (x, y) with local radius r would come too close to a registered stone.
  bool collides(float x, float y, float r, float factor) const { return firstHit(x, y, r, factor) >= 0; }

  // The entry of a registered stone that makes collides true, or -1 when there is none.
  std::int32_t firstHit(float x, float y, float r, float factor) const;

  // True when the registered stone `entry` alone makes collides(x, y, r, factor) true: it lies in the
  // query's window and is too close. A cheap test of one likely neighbour before the full scan.
  bool hitsEntry(std::int32_t entry, float x, float y, float r, float factor) const {
    const Entry& e = entries_[static_cast<std::size_t>(entry)];
    if (!hits(e, x, y, r, factor)) return false;
    if (everyHitInWindow(x, y, r, factor)) return true;
    const Window w = window(x, y, r);
    // A registered cell lies in the grid, so it is in the clamped window exactly when it is in the unclamped
    // one. The stone's cell is worked out as its registration did.
    const float cs = static_cast<float>(cellSize_);
    const auto col = static_cast<int>(e.x / cs);
    const auto row = static_cast<int>(e.y / cs);
    return std::abs(static_cast<double>(col) - w.col) <= w.reach &&
           std::abs(static_cast<double>(row) - w.row) <= w.reach;
  }

  float entryRadius(std::int32_t entry) const { return entries_[static_cast<std::size_t>(entry)].radius; }

  void prefetchEntry(std::int32_t entry) const { __builtin_prefetch(entries_.data() + entry); }

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  int cellSize() const { return cellSize_; }

 private:
  // A stone's position and local radius are copied in at registration: the stored values never change, so
  // a test reads one small record per neighbour and works out no radius.
  struct Entry {
    float x;
    float y;
    float radius;
    std::int32_t next;
  };

  // The window rule: which stones a query tests, so changing either changes the layouts.
  static constexpr float kWindowRadii = 3.0f;
  static constexpr double kWindowExtraCells = 1.0;

  Window window(float x, float y, float r) const {
    const float cs = static_cast<float>(cellSize_);
    return {std::trunc(static_cast<double>(x / cs)), std::trunc(static_cast<double>(y / cs)),
            static_cast<double>(std::ceil(kWindowRadii * r / cs)) + kWindowExtraCells};
  }

  // Correctness, not speed: the slack for float rounding that keeps everyHitInWindow true only where it
  // holds. Smaller values would let a hit outside the window count; larger ones only test more stones in
  // full. Within kPositionLimitPx of the origin the rounding stays far below them.
  static constexpr double kWindowRadiiShort = 1e-4;  // share of the window's radii left out
  static constexpr double kWindowEdgeShortPx = 0.5;  // pixels left out of its extra cells
  static constexpr double kHitReachLong = 3e-4;      // share added to the squared reach of a hit
  static constexpr float kPositionLimitPx = 1e6f;

  // True when no registered stone can hit from outside the query's window: a hit lies at most
  // (largest radius + r) * sqrt(factor) away, and the window reaches at least kWindowRadii * r plus its
  // extra cells past the query, each way. Positions far outside any picture are left to the full test.
  bool everyHitInWindow(float x, float y, float r, float factor) const {
    if (!(r >= 0.0f && factor >= 0.0f && std::abs(x) < kPositionLimitPx && std::abs(y) < kPositionLimitPx &&
          gridUnderLimit_))
      return false;
    const double sum = static_cast<double>(largestRadius_) + static_cast<double>(r);
    const double windowPx =
        static_cast<double>(kWindowRadii) * (1.0 - kWindowRadiiShort) * static_cast<double>(r) +
        kWindowExtraCells * static_cast<double>(cellSize_) - kWindowEdgeShortPx;
    return sum * sum * static_cast<double>(factor) * (1.0 + kHitReachLong) <= windowPx * windowPx;
  }

  // NaN anywhere fails the strict comparison, as does an opposite pair of radii.
  static bool hits(const Entry& e, float x, float y, float r, float factor) {
    const float sum = e.radius + r;
    const float dx = x - e.x;
    const float dy = y - e.y;
    return sum * sum * factor > dx * dx + dy * dy;
  }

  std::int32_t cols_ = 1;
  std::int32_t rows_ = 1;
  std::int32_t cellSize_ = 1;
  // Cell lists as singly linked lists in registration order: first and last entry per cell (-1 when
  // empty); 8 bytes a cell keeps a 1-pixel grid over a large picture affordable.
  std::vector<std::int32_t> cellFirst_;
  std::vector<std::int32_t> cellLast_;
  std::vector<Entry> entries_;
  // Largest magnitude of a registered radius: bounds the distance from which a stone can hit.
  float largestRadius_ = 0.0f;
  // Every registered position lies below kPositionLimitPx each way.
  bool gridUnderLimit_ = false;
  const std::vector<float>& stones_;
  RadiusAt radius_;
};
