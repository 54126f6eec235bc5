#include "generator/pattern_generator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <opencv2/imgproc.hpp>
#include <random>
#include <span>
#include <thread>
#include <utility>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/mask_value.h"
#include "core/stone.h"
#include "generator/shuffle_partners.h"
#include "generator/spatial_grid.h"

namespace {

// Rules of the layout: changing one of these changes the layouts.
constexpr float kNaturalFactor = 0.9f;  // collision factors of the phases
constexpr float kGridFactor = 0.85f;
constexpr float kStipplingFactor = 0.88f;
constexpr float kGapFactor = 0.65f;
constexpr float kFrozenAreaFactor = 0.9f;
constexpr int kGridJitterTries = 15;
constexpr float kRidgeMinimum = 0.02f;  // the gap fill's density floor, apart from the threshold

// The positions the ridge gap fill visits along an axis of `extent` pixels: every second one from the
// third on, stopping two before the far edge. The loops and the capacity of the ridge list both go by it.
struct RidgeSteps {
  static constexpr int kFirst = 2;
  static constexpr int kStride = 2;
  static constexpr int kMargin = 2;
  // The ridge test reads one pixel to each side.
  static_assert(kFirst >= 1 && kMargin >= 1 && kStride >= 1);

  explicit RidgeSteps(int extent) : end(extent - kMargin) {}
  std::size_t count() const {
    return end > kFirst ? static_cast<std::size_t>((end - kFirst + kStride - 1) / kStride) : 0;
  }
  const int end;
};

// Tuning: any value gives the same stones and draws; only the speed changes.
constexpr int kHintShift = 3;                  // hint blocks of 8 x 8 pixels
constexpr float kHintReachShare = 0.85f;       // blocks whose centre lies this share of a new stone's reach
constexpr float kHintReachLimitPx = 64.0f;     // away remember it, unless the reach is longer than this
constexpr std::size_t kHintAhead = 16;         // candidates whose hint is prefetched ahead
constexpr std::size_t kEntryAhead = 8;         // candidates whose remembered stone is prefetched ahead
constexpr std::size_t kPartnerStretch = 4096;  // partners drawn at a time by the helper thread
constexpr std::size_t kSwapAhead = 32;         // swaps whose partner is prefetched ahead
// Rows of a gradient band; the filter reads the rows around a band, so any height gives the same gradient.
constexpr int kBandRows = 64;
constexpr std::size_t kRidgeShortList = 20000;  // shorter ridge lists are tried on one thread
constexpr std::size_t kStretchesPerThread = 4;  // stretches of a longer ridge list per thread
constexpr unsigned kMostRidgeThreads = 8;       // threads that drop the ridge pixels already turned away
// Scratch arrays of this many bytes or more ask for huge pages.
constexpr std::size_t kHugePageArrays = std::size_t{16} << 20;

constexpr std::uint8_t kFreeze = static_cast<std::uint8_t>(MaskValue::Freeze);
constexpr std::uint8_t kDelete = static_cast<std::uint8_t>(MaskValue::Delete);

// Without a branch: on a mask with both labels the outcome is no better than a coin toss.
bool keepsStonesOut(std::uint8_t m) { return (m == kFreeze) | (m == kDelete); }

// A pixel position packed into one unsigned word: column in the low half, row in the high half, so that
// ascending order is scan order. 32-bit words serve pictures up to 65536 pixels each way.
template <typename Pos>
struct Packed {
  static constexpr int kShift = static_cast<int>(sizeof(Pos)) * 4;
  static constexpr Pos kColMask = (Pos{1} << kShift) - 1;
  static Pos pack(int col, int row) {
    return static_cast<Pos>(static_cast<Pos>(col) | (static_cast<Pos>(row) << kShift));
  }
  static int col(Pos p) { return static_cast<int>(p & kColMask); }
  static int row(Pos p) { return static_cast<int>(p >> kShift); }
};

bool fitsPacked32(int w, int h) { return w <= 65536 && h <= 65536; }

// A scratch array of one call, left uninitialised. A call on a large picture fills tens of megabytes of
// fresh memory, where a fault for every 4 KiB page would cost more than the filling, so a large array asks
// for huge pages on Linux (a small one does not: each fault clears a whole huge page).
template <typename T>
class ScratchArray {
 public:
  ScratchArray() = default;
  explicit ScratchArray(std::size_t n) { reset(n); }
  ScratchArray(const ScratchArray&) = delete;
  ScratchArray& operator=(const ScratchArray&) = delete;
  ~ScratchArray() { std::free(data_); }

  void reset(std::size_t n) {
    std::free(data_);
    data_ = nullptr;
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::size_t bytes = std::max<std::size_t>(n, 1) * sizeof(T);
    if (bytes >= kHugePageArrays) {
      const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      data_ = static_cast<T*>(std::aligned_alloc(kHugePage, whole));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
      // Only advice: without huge pages the array works the same.
      if (data_ != nullptr) madvise(data_, whole, MADV_HUGEPAGE);
#endif
    } else {
      data_ = static_cast<T*>(std::malloc(bytes));
    }
    if (data_ == nullptr) throw std::bad_alloc();
  }
  T* get() const { return data_; }
  T& operator[](std::size_t k) const { return data_[k]; }

 private:
  T* data_ = nullptr;
};

// Fills `data` (room for `capacity` elements) by `fill`, which returns the count n and tells the count so
// far to the callback it is given now and then, and puts the n elements into the order std::shuffle gives
// them with a std::mt19937 seeded with `seed`. The partners of the long-list branch are drawn on a helper
// thread for the elements filled so far, a stretch ahead of the swaps (which can then prefetch their
// scattered partner). Short lists and other libraries go to std::shuffle itself.
template <typename T, typename Fill>
std::size_t fillAndShuffleLikeStd(T* data, std::size_t capacity, std::uint32_t seed, Fill&& fill) {
  auto plainShuffle = [&](std::size_t n) {
    std::mt19937 engine(seed);
    std::shuffle(data, data + n, engine);
    return n;
  };
#if defined(__GLIBCXX__)
  // Correctness: std::shuffle's pairwise branch takes lists up to 65535 (the square of the length within
  // the engine's range); the partners here fit 32 bits.
  constexpr std::size_t kPairwiseLimit = 65535;
  if (capacity <= kPairwiseLimit || capacity > std::numeric_limits<std::uint32_t>::max()) {
    return plainShuffle(fill(data, [](std::size_t) {}));
  }
  ScratchArray<std::uint32_t> partners(capacity);
  std::atomic<std::size_t> drawn{1};
  std::atomic<std::size_t> filled{0};
  std::atomic<bool> complete{false};
  std::thread drawer([&] {
    ShufflePartners pick(seed);
    std::size_t first = 1;
    for (;;) {
      // Read before the count: once the fill is complete, the count read after it is the final one.
      const bool final = complete.load(std::memory_order_acquire);
      const std::size_t known = filled.load(std::memory_order_relaxed);
      if (first >= known) {
        if (final) break;
        std::this_thread::yield();
        continue;
      }
      const std::size_t last = std::min(known, first + kPartnerStretch);
      pick.draw(partners.get() + first, first, last);
      drawn.store(last, std::memory_order_release);
      first = last;
    }
  });
  const std::size_t n =
      fill(data, [&](std::size_t count) { filled.store(count, std::memory_order_relaxed); });
  filled.store(n, std::memory_order_relaxed);
  complete.store(true, std::memory_order_release);
  if (n <= kPairwiseLimit) {
    drawer.join();
    return plainShuffle(n);
  }
  std::size_t available = 1;
  for (std::size_t i = 1; i < n; ++i) {
    while (i >= available) {
      available = drawn.load(std::memory_order_acquire);
      if (i >= available) std::this_thread::yield();
    }
    if (i + kSwapAhead < available) __builtin_prefetch(data + partners[i + kSwapAhead], 1);
    std::swap(data[i], data[partners[i]]);
  }
  drawer.join();
  return n;
#else
  return plainShuffle(fill(data, [](std::size_t) {}));
#endif
}

// Stable ascending sort by the 32-bit key in three counting passes; a pass whose digit is the same for
// every item is skipped.
template <typename Item>
void radixSortByKey(std::vector<Item>& items) {
  // Tuning, as long as the passes cover the key.
  constexpr int kPasses = 3;
  constexpr int kDigitBits = 11;
  static_assert(kPasses * kDigitBits >= 32, "the passes cover the whole key");
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  const std::size_t n = items.size();
  if (n < 2) return;
  std::vector<std::size_t> counts(kPasses * kBuckets, 0);
  for (const Item& item : items) {
    for (int pass = 0; pass < kPasses; ++pass) {
      ++counts[static_cast<std::size_t>(pass) * kBuckets +
               ((item.key >> (pass * kDigitBits)) & (kBuckets - 1))];
    }
  }
  std::vector<Item> buffer(n);
  for (int pass = 0; pass < kPasses; ++pass) {
    std::size_t* count = counts.data() + static_cast<std::size_t>(pass) * kBuckets;
    if (std::find(count, count + kBuckets, n) != count + kBuckets) continue;
    std::size_t start = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) start += std::exchange(count[b], start);
    for (const Item& item : items) buffer[count[(item.key >> (pass * kDigitBits)) & (kBuckets - 1)]++] = item;
    items.swap(buffer);
  }
}

std::uint32_t floatBits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

float bitsFloat(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The hint map remembers, per 8 x 8 pixel block, the last two stones that turned a candidate there away
// (or were placed near it), the latest first; between them they usually cover the block where the layout
// is already full.
struct Hint {
  std::int32_t latest = -1;
  std::int32_t earlier = -1;
  void remember(std::int32_t entry) {
    earlier = latest;
    latest = entry;
  }
};

// Working state of one call of generate.
class Generation {
 public:
  Generation(const cv::Mat& density, const cv::Mat& mask, const PatternParams& params,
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
        rng_(cv::theRNG()),
        hintCols_((w_ >> kHintShift) + 1),
        hintRows_((h_ >> kHintShift) + 1),
        hints_(static_cast<std::size_t>(hintCols_) * static_cast<std::size_t>(hintRows_)) {}
  Generation(const Generation&) = delete;
  Generation& operator=(const Generation&) = delete;
  ~Generation() {
    if (ridgeScanner_.joinable()) ridgeScanner_.join();
  }

  void naturalRandomFill(std::uint32_t shuffleSeed);
  void gridFill(bool hexagonal);
  void stippling();
  // The ridge pixels depend on the maps only, so a helper thread lists them while the main fill runs.
  void startRidgeScan();
  void ridgeGapFill();
  void takeOverFrozen(const std::vector<float>& existing);
  void fillFrozenArea();

 private:
  template <typename Pos>
  void naturalRandomFillPacked(std::uint32_t shuffleSeed);
  template <typename Pos>
  void stipplingPacked();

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

  // Calls f(column, row, passes) for every pixel the ridge gap fill visits, rows outer, columns inner;
  // `passes` tells whether a stone is tried there. The tests run without branches: on a noisy map each
  // comparison is a coin toss.
  template <typename F>
  void forEachRidgeVisit(F&& f) const {
    const RidgeSteps rows(h_);
    const RidgeSteps cols(w_);
    for (int i = RidgeSteps::kFirst; i < rows.end; i += RidgeSteps::kStride) {
      const float* up = density_.ptr<float>(i - 1);
      const float* mid = density_.ptr<float>(i);
      const float* down = density_.ptr<float>(i + 1);
      const std::uint8_t* mRow = mask_.ptr<std::uint8_t>(i);
      for (int j = RidgeSteps::kFirst; j < cols.end; j += RidgeSteps::kStride) {
        const float v = mid[j];
        const bool ridge = ((v > mid[j - 1]) & (v > mid[j + 1])) | ((v > up[j]) & (v > down[j])) |
                           ((v > up[j - 1]) & (v > down[j + 1]));
        f(j, i, (v > kRidgeMinimum) & !keepsStonesOut(mRow[j]) & ridge);
      }
    }
  }

  bool inside(float x, float y) const { return x >= 0.0f && x < wf_ && y >= 0.0f && y < hf_; }

  Hint& hint(int col, int row) {
    return hints_[static_cast<std::size_t>(row >> kHintShift) * static_cast<std::size_t>(hintCols_) +
                  static_cast<std::size_t>(col >> kHintShift)];
  }

  void append(float x, float y, float collisionRadius, float visualRadius) {
    const auto offset = static_cast<std::int32_t>(out_.size());
    out_.insert(out_.end(), {x, y, collisionRadius, visualRadius});
    grid_.insert(x, y, offset);
  }
  void place(float x, float y) { append(x, y, p_.spacingRadiusPx, p_.stoneRadiusPx); }
  // A new stone is the likeliest neighbour of the next candidates in its block, and in the blocks whose
  // centre it turns away at this candidate's radius r.
  void place(int col, int row, float x, float y, float r, float factor) {
    const auto offset = static_cast<std::int32_t>(out_.size());
    out_.insert(out_.end(), {x, y, p_.spacingRadiusPx, p_.stoneRadiusPx});
    const std::int32_t entry = grid_.insert(x, y, offset);
    if (entry < 0) return;
    const float reach = kHintReachShare * (grid_.entryRadius(entry) + r) * std::sqrt(factor);
    constexpr float kHalfBlock = static_cast<float>(1 << kHintShift) * 0.5f;
    if (reach > kHalfBlock && reach < kHintReachLimitPx) {
      const int rowFirst = std::max(static_cast<int>(y - reach) >> kHintShift, 0);
      const int rowLast = std::min(static_cast<int>(y + reach) >> kHintShift, hintRows_ - 1);
      const int colFirst = std::max(static_cast<int>(x - reach) >> kHintShift, 0);
      const int colLast = std::min(static_cast<int>(x + reach) >> kHintShift, hintCols_ - 1);
      for (int br = rowFirst; br <= rowLast; ++br) {
        const float dy = static_cast<float>(br << kHintShift) + kHalfBlock - y;
        for (int bc = colFirst; bc <= colLast; ++bc) {
          const float dx = static_cast<float>(bc << kHintShift) + kHalfBlock - x;
          if (dx * dx + dy * dy < reach * reach) {
            hints_[static_cast<std::size_t>(br) * static_cast<std::size_t>(hintCols_) +
                   static_cast<std::size_t>(bc)]
                .remember(entry);
          }
        }
      }
    }
    Hint& own = hint(col, row);
    if (own.latest != entry) own.remember(entry);
  }

  // The same answer as grid_.collides: a hit of one of the block's remembered stones is a hit of the full
  // test, which runs only when neither decides.
  bool collides(int col, int row, float x, float y, float r, float factor) {
    Hint& remembered = hint(col, row);
    if (remembered.latest >= 0 && grid_.hitsEntry(remembered.latest, x, y, r, factor)) return true;
    if (remembered.earlier >= 0 && grid_.hitsEntry(remembered.earlier, x, y, r, factor)) {
      std::swap(remembered.latest, remembered.earlier);
      return true;
    }
    const std::int32_t entry = grid_.firstHit(x, y, r, factor);
    if (entry < 0) return false;
    remembered.remember(entry);
    return true;
  }

  // Tries the candidate pixel moved by up to half a pixel each way; two draws, both always taken.
  [[gnu::always_inline]] void tryJittered(cv::RNG& rng, int col, int row, float factor) {
    const float u1 = rng;
    const float u2 = rng;
    const float x = static_cast<float>(col) + (u1 - 0.5f);
    const float y = static_cast<float>(row) + (u2 - 0.5f);
    if (!inside(x, y)) return;
    // A stone that turns the candidate away at the smallest radius the rule can give turns it away at its
    // own radius too (the test grows with r), so the radius lookup is left out for most candidates.
    if (std::isfinite(minRadius_)) {
      const std::int32_t remembered = hint(col, row).latest;
      if (remembered >= 0 && grid_.hitsEntry(remembered, x, y, minRadius_, factor)) return;
    }
    const float r = radiusAt_(x, y, p_.spacingRadiusPx);
    if (!collides(col, row, x, y, r, factor)) place(col, row, x, y, r, factor);
  }

  // Tries every candidate in list order. The candidates are scattered over the picture, so the hint and
  // the stone it names are fetched a few candidates ahead. The draws come from a local copy of the global
  // generator, which keeps its state in a register, and the global one takes over the final state.
  template <typename List, typename Col, typename Row>
  void tryJitteredAll(const List& candidates, Col col, Row row, float factor) {
    const std::size_t n = candidates.size();
    cv::RNG rng;
    rng.state = rng_.state;
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kHintAhead < n)
        __builtin_prefetch(&hint(col(candidates[k + kHintAhead]), row(candidates[k + kHintAhead])));
      if (k + kEntryAhead < n) {
        const std::int32_t ahead =
            hint(col(candidates[k + kEntryAhead]), row(candidates[k + kEntryAhead])).latest;
        if (ahead >= 0) grid_.prefetchEntry(ahead);
      }
      tryJittered(rng, col(candidates[k]), row(candidates[k]), factor);
    }
    rng_.state = rng.state;
  }

  // Places a stone exactly at the pixel unless a neighbour is too close.
  void tryPixel(int col, int row, float factor) {
    const auto x = static_cast<float>(col);
    const auto y = static_cast<float>(row);
    const float r = radiusAt_(x, y, p_.spacingRadiusPx);
    if (!collides(col, row, x, y, r, factor)) place(col, row, x, y, r, factor);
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
  SpatialGrid grid_;
  cv::RNG& rng_;
  const int hintCols_;
  const int hintRows_;
  std::vector<Hint> hints_;
  // Ridge pixels in visiting order, packed, filled by ridgeScanner_ (empty when the picture is too large to
  // pack them in 32 bits: then the gap fill scans itself).
  std::thread ridgeScanner_;
  ScratchArray<std::uint32_t> ridgePixels_;
  std::size_t ridgeCount_ = 0;
  // Smallest radius radiusAt can give at any position inside the picture, or NaN when none is known.
  float minRadius_ = std::numeric_limits<float>::quiet_NaN();
};

void Generation::naturalRandomFill(std::uint32_t shuffleSeed) {
  minRadius_ = radiusAt_.lowerBound(p_.spacingRadiusPx, true);
  if (fitsPacked32(w_, h_)) {
    naturalRandomFillPacked<std::uint32_t>(shuffleSeed);
  } else {
    naturalRandomFillPacked<std::uint64_t>(shuffleSeed);
  }
  minRadius_ = std::numeric_limits<float>::quiet_NaN();
}

// Shuffling packed positions gives the permutation that shuffling (column, row) pairs would.
template <typename Pos>
void Generation::naturalRandomFillPacked(std::uint32_t shuffleSeed) {
  const std::size_t pixels = static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_);
  // Room for every pixel: only the part the eligible pixels fill is touched.
  ScratchArray<Pos> candidates(pixels);
  auto fill = [&](Pos* out, auto&& tellCount) {
    // Without branches: near the threshold a noisy map makes each test a coin toss.
    std::size_t n = 0;
    for (int i = 0; i < h_; ++i) {
      const float* dRow = density_.ptr<float>(i);
      const std::uint8_t* mRow = mask_.ptr<std::uint8_t>(i);
      for (int j = 0; j < w_; ++j) {
        out[n] = Packed<Pos>::pack(j, i);
        n += ((dRow[j] > p_.densityThreshold) & !keepsStonesOut(mRow[j])) ? 1 : 0;
      }
      tellCount(n);
    }
    return n;
  };
  const std::size_t count = fillAndShuffleLikeStd(candidates.get(), pixels, shuffleSeed, fill);
  tryJitteredAll(std::span<const Pos>(candidates.get(), count), Packed<Pos>::col, Packed<Pos>::row,
                 kNaturalFactor);
}

void Generation::gridFill(bool hexagonal) {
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
            for (int attempt = 0; attempt < kGridJitterTries; ++attempt) {
              const float u1 = rng_;
              const float u2 = rng_;
              const float jx = x + (2.0f * jitter * u1 - jitter);
              const float jy = y + (2.0f * jitter * u2 - jitter);
              if (!inside(jx, jy) || grid_.collides(jx, jy, r, kGridFactor)) continue;
              place(jx, jy);
              break;
            }
          } else if (!grid_.collides(x, y, r, kGridFactor)) {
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

void Generation::stippling() {
  if (fitsPacked32(w_, h_)) {
    stipplingPacked<std::uint32_t>();
  } else {
    stipplingPacked<std::uint64_t>();
  }
  minRadius_ = std::numeric_limits<float>::quiet_NaN();
}

// One gradient pass: each candidate keeps its raw magnitude until the maximum over the whole map is known,
// then gets its score; a stable radix sort on the score's bits (non-negative floats order as their bits)
// puts the highest first, ties in scan order.
template <typename Pos>
void Generation::stipplingPacked() {
  struct Candidate {
    std::uint32_t key;
    Pos pos;
  };
  std::size_t count = 0;
  forEachEligible([&](int, int) { ++count; });
  std::vector<Candidate> candidates;
  candidates.reserve(count);

  cv::Mat gx;
  cv::Mat gy;
  cv::Mat magnitude;
  double maxMagnitude = 0.0;
  bool mapHoldsNaN = false;
  for (int first = 0; first < h_; first += kBandRows) {
    const int last = std::min(first + kBandRows, h_);
    bandMagnitude(density_, first, last, gx, gy, magnitude);
    double bandMax = 0.0;
    cv::minMaxLoc(magnitude, nullptr, &bandMax);
    maxMagnitude = std::max(maxMagnitude, bandMax);
    for (int i = first; i < last; ++i) {
      const float* dRow = density_.ptr<float>(i);
      const float* gRow = magnitude.ptr<float>(i - first);
      const std::uint8_t* mRow = mask_.ptr<std::uint8_t>(i);
      for (int j = 0; j < w_; ++j) {
        mapHoldsNaN |= std::isnan(dRow[j]);
        if (dRow[j] > p_.densityThreshold && !keepsStonesOut(mRow[j])) {
          candidates.push_back({floatBits(gRow[j]), Packed<Pos>::pack(j, i)});
        }
      }
    }
  }
  // As convertTo scales the magnitude image: one float product by the float of 1 / max.
  const bool scale = maxMagnitude > 0.001;
  const auto gradientScale = static_cast<float>(1.0 / maxMagnitude);
  const float curve = p_.shadingCurve;
  for (Candidate& c : candidates) {
    float g = bitsFloat(c.key);
    if (scale) g = g * gradientScale;
    const float d = density_.ptr<float>(Packed<Pos>::row(c.pos))[Packed<Pos>::col(c.pos)];
    // powf(d, 1) is d for every float, and the default curve is 1.
    const float shade = curve == 1.0f ? d : powf(d, curve);
    const float score = std::max(0.05f, 0.8f * g + shade);
    // Inverted bits sort the highest score first; a score is at least 0.05, so never negative or NaN.
    c.key = ~floatBits(score);
  }
  radixSortByKey(candidates);
  minRadius_ = radiusAt_.lowerBound(p_.spacingRadiusPx, mapHoldsNaN);
  tryJitteredAll(
      candidates, [](const Candidate& c) { return Packed<Pos>::col(c.pos); },
      [](const Candidate& c) { return Packed<Pos>::row(c.pos); }, kStipplingFactor);
}

void Generation::startRidgeScan() {
  const std::size_t visits = RidgeSteps(w_).count() * RidgeSteps(h_).count();
  if (!fitsPacked32(w_, h_) || visits == 0) return;
  ridgePixels_.reset(visits);
  ridgeScanner_ = std::thread([this] {
    std::uint32_t* out = ridgePixels_.get();
    std::size_t count = 0;
    forEachRidgeVisit([&](int j, int i, bool passes) {
      out[count] = Packed<std::uint32_t>::pack(j, i);
      count += passes ? 1 : 0;
    });
    ridgeCount_ = count;
  });
}

// Stones are only ever added, so a ridge pixel that a stone of the main fill already turns away is turned
// away in the gap fill as well. Those are dropped first, on several threads over stretches of the list
// (the grid is only read meanwhile, and each verdict depends on the main fill's stones alone); the gap
// fill then tries the rest in order. A stretch keeps the pixels left at its start.
void Generation::ridgeGapFill() {
  auto tryListed = [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const std::uint32_t p = ridgePixels_[k];
      tryPixel(Packed<std::uint32_t>::col(p), Packed<std::uint32_t>::row(p), kGapFactor);
    }
  };
  if (ridgeScanner_.joinable()) {
    ridgeScanner_.join();
    const std::size_t threads =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostRidgeThreads);
    if (ridgeCount_ < kRidgeShortList || threads == 1) {
      tryListed(0, ridgeCount_);
      return;
    }
    const std::size_t stretches = threads * kStretchesPerThread;
    auto stretchFirst = [&](std::size_t s) { return ridgeCount_ * s / stretches; };
    std::vector<std::size_t> kept(stretches, 0);
    std::atomic<std::size_t> nextStretch{0};
    auto dropTaken = [&] {
      for (std::size_t s = nextStretch++; s < stretches; s = nextStretch++) {
        const std::size_t first = stretchFirst(s);
        const std::size_t last = stretchFirst(s + 1);
        // Neighbouring pixels of the list are usually turned away by the same stone.
        std::int32_t lastHit = -1;
        std::size_t keep = first;
        for (std::size_t k = first; k < last; ++k) {
          const std::uint32_t p = ridgePixels_[k];
          const auto x = static_cast<float>(Packed<std::uint32_t>::col(p));
          const auto y = static_cast<float>(Packed<std::uint32_t>::row(p));
          const float r = radiusAt_(x, y, p_.spacingRadiusPx);
          if (lastHit >= 0 && grid_.hitsEntry(lastHit, x, y, r, kGapFactor)) continue;
          const std::int32_t hit = grid_.firstHit(x, y, r, kGapFactor);
          if (hit >= 0) {
            lastHit = hit;
            continue;
          }
          ridgePixels_[keep++] = p;
        }
        kept[s] = keep - first;
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(dropTaken);
    dropTaken();
    for (std::thread& helper : helpers) helper.join();
    for (std::size_t s = 0; s < stretches; ++s) tryListed(stretchFirst(s), stretchFirst(s) + kept[s]);
    return;
  }
  forEachRidgeVisit([&](int j, int i, bool passes) {
    if (passes) tryPixel(j, i, kGapFactor);
  });
}

void Generation::takeOverFrozen(const std::vector<float>& existing) {
  for (std::size_t k = 0; k < stoneCount(existing); ++k) {
    const Stone s = stoneAt(existing, k);
    if (!isPresent(s.x)) continue;
    const float px = std::round(s.x);
    const float py = std::round(s.y);
    if (!inside(px, py) || m(static_cast<int>(py), static_cast<int>(px)) != kFreeze) continue;
    append(s.x, s.y, s.collision_radius, s.visual_radius);
  }
}

void Generation::fillFrozenArea() {
  for (int i = 0; i < h_; ++i) {
    const std::uint8_t* mRow = mask_.ptr<std::uint8_t>(i);
    for (int j = 0; j < w_; ++j) {
      if (mRow[j] == kFreeze) tryPixel(j, i, kFrozenAreaFactor);
    }
  }
}

}  // namespace

namespace {

// Without a seed the natural fill draws one from std::random_device, as every call of the program does.
std::vector<float> generateLayout(const cv::Mat& density, const cv::Mat& mask, const PatternParams& params,
                                  const std::vector<float>& existingStones,
                                  const std::uint32_t* shuffleSeed) {
  std::vector<float> stones;
  if (density.empty()) return stones;
  // Anything but a float map with a byte mask of the same size would be read out of bounds.
  if (density.type() != CV_32FC1 || mask.type() != CV_8UC1 || mask.size() != density.size()) return stones;

  // An entry that is not a number counts as 0, so that it cannot spread NaN or infinity into the layout.
  PatternParams p = params;
  if (!std::isfinite(p.spacingRadiusPx)) p.spacingRadiusPx = 0.0f;
  if (!std::isfinite(p.stoneRadiusPx)) p.stoneRadiusPx = 0.0f;

  Generation generation(density, mask, p, stones);
  switch (static_cast<FillMethod>(p.fillMethod)) {
    case FillMethod::PoissonFill:
      generation.startRidgeScan();
      generation.naturalRandomFill(shuffleSeed != nullptr ? *shuffleSeed : std::random_device{}());
      generation.ridgeGapFill();
      break;
    case FillMethod::VoronoiStippling:
      generation.startRidgeScan();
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

}  // namespace

std::vector<float> PatternGenerator::generate(const cv::Mat& density, const cv::Mat& mask,
                                              const PatternParams& params,
                                              const std::vector<float>& existingStones) {
  return generateLayout(density, mask, params, existingStones, nullptr);
}

std::vector<float> PatternGenerator::generateWithShuffleSeed(const cv::Mat& density, const cv::Mat& mask,
                                                             const PatternParams& params,
                                                             const std::vector<float>& existingStones,
                                                             std::uint32_t shuffleSeed) {
  return generateLayout(density, mask, params, existingStones, &shuffleSeed);
}
