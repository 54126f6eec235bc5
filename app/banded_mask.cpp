/*
 * Keeps an 8-bit single-channel mask as bands of kBandRows rows, each held through a shared
 * pointer to an immutable Band. capture cuts the continuous mask into bands. For each band it
 * either reuses the band at the same index of an earlier mask of equal size, when the bytes match,
 * or encodes a new one. decodeInto writes each band back from its first row. encode stores runs
 * unless they would not be smaller than the raw bytes, and returns one static band for any
 * all-zero band. Each band carries a 256-bit set of its values, so contains never decodes.
 */
#include "app/banded_mask.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/own_buffer.h"

// Either the band's bytes as they are, or runs: a value byte, then the run's length as a base-128
// number, least significant group first. The bytes after the last run are 0.
struct BandedMask::Band {
  // Starts true, so a band with no data reads as one implied run of 0 over the whole band, which
  // is what the shared zero band is.
  bool coded = true;
  std::vector<std::uint8_t> data;
  // Value v is bit v & 63 of word v >> 6; 200, for example, is bit 8 of word 3.
  std::array<std::uint64_t, 4> values{};  // which of the 256 values occur
};

namespace {

using Band = BandedMask::Band;

// Multiplying a byte by this repeats it in all eight bytes of a word, so one XOR compares eight
// bytes with it.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

std::uint64_t load8(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

bool allEqual(const std::uint8_t* p, std::size_t n, std::uint8_t v) {
  const std::uint64_t pattern = kOnes * v;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t diff = 0;
    for (int k = 0; k < 8; ++k) diff |= load8(p + i + 8 * k) ^ pattern;
    if (diff != 0) return false;
  }
  for (; i < n; ++i) {
    if (p[i] != v) return false;
  }
  return true;
}

// The end of the run of p[i]'s value that starts at i.
std::size_t runEnd(const std::uint8_t* p, std::size_t i, std::size_t n) {
  const std::uint8_t v = p[i];
  const std::uint64_t pattern = kOnes * v;
  std::size_t j = i + 1;
  for (; j + 8 <= n; j += 8) {
    const std::uint64_t diff = load8(p + j) ^ pattern;
    // On a little-endian machine the lowest set bit of diff lies in the first differing byte. For
    // bytes v, v, v, w the trailing-zero count is 24 to 31, and dividing by 8 gives j + 3.
    if (diff != 0) return j + static_cast<std::size_t>(__builtin_ctzll(diff)) / 8;  // little endian
  }
  while (j < n && p[j] == v) ++j;
  return j;
}

void noteValue(Band& band, std::uint8_t v) { band.values[v >> 6] |= std::uint64_t{1} << (v & 63); }

const std::shared_ptr<const Band>& zeroBand() {
  static const std::shared_ptr<const Band> zero = [] {
    auto band = std::make_shared<Band>();
    noteValue(*band, 0);
    return std::shared_ptr<const Band>(std::move(band));
  }();
  return zero;
}

std::shared_ptr<const Band> encode(const std::uint8_t* p, std::size_t n) {
  // Also taken when n is 0.
  if (allEqual(p, n, 0)) return zeroBand();
  auto band = std::make_shared<Band>();
  std::vector<std::uint8_t>& out = band->data;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t end = runEnd(p, i, n);
    if (p[i] == 0 && end == n) break;  // a trailing run of 0 goes without saying
    noteValue(*band, p[i]);
    out.push_back(p[i]);
    // Low seven bits come first, and a set high bit means another group follows. So 300 is written
    // as 0xAC then 0x02, and forEachRun reads it back as 44 + 2 × 128.
    for (std::size_t length = end - i;; length >>= 7) {
      if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        break;
      }
      out.push_back(static_cast<std::uint8_t>(length | 0x80));
    }
    // Noise codes longer than it is: such a band is kept as it is.
    if (out.size() >= n) {
      // The check runs after each run, so coding stops as soon as it can no longer be smaller. The
      // value set is rebuilt from the raw bytes.
      band->coded = false;
      band->values = {};
      out.assign(p, p + n);
      for (std::size_t k = 0; k < n; ++k) noteValue(*band, p[k]);
      return band;
    }
    i = end;
  }
  // Reached only through the break on a trailing run of 0, whose value was not noted yet.
  if (i < n) noteValue(*band, 0);
  out.shrink_to_fit();
  return band;
}

// Calls visit(offset, length, value) for each run of the coded band, the implied run of 0 last.
template <typename Visit>
bool forEachRun(const Band& band, std::size_t n, Visit&& visit) {
  std::size_t pos = 0;
  const std::vector<std::uint8_t>& d = band.data;
  for (std::size_t k = 0; k < d.size();) {
    const std::uint8_t value = d[k++];
    std::size_t length = 0;
    for (int shift = 0; k < d.size(); shift += 7) {
      const std::uint8_t group = d[k++];
      length |= static_cast<std::size_t>(group & 0x7F) << shift;
      if (group < 0x80) break;
    }
    if (!visit(pos, length, value)) return false;
    pos += length;
  }
  // The implied zero run covers whatever part of n the stored runs leave; it is not visited when
  // they reach n.
  return pos >= n || visit(pos, n - pos, std::uint8_t{0});
}

bool sameBytes(const Band& band, const std::uint8_t* p, std::size_t n) {
  if (!band.coded) return band.data.size() == n && std::memcmp(band.data.data(), p, n) == 0;
  return forEachRun(band, n, [&](std::size_t at, std::size_t length, std::uint8_t value) {
    // A run reaching past n counts as a mismatch instead of being read past p.
    return at + length <= n && allEqual(p + at, length, value);
  });
}

void decode(const Band& band, std::uint8_t* p, std::size_t n) {
  if (!band.coded) {
    std::memcpy(p, band.data.data(), std::min(n, band.data.size()));
    return;
  }
  forEachRun(band, n, [&](std::size_t at, std::size_t length, std::uint8_t value) {
    // Every write is clamped to n, so a run that reaches past the band's end, or starts after it,
    // writes only what fits.
    std::memset(p + at, value, std::min(length, n - std::min(n, at)));
    return true;
  });
}

}  // namespace

BandedMask BandedMask::capture(const cv::Mat& mask, const BandedMask* like) {
  BandedMask out;
  if (mask.empty() || mask.type() != CV_8UC1) return out;
  // A clone makes the rows continuous, so one pointer at a band's first row reaches all n bytes of
  // the band.
  const cv::Mat bytes = mask.isContinuous() ? mask : mask.clone();
  out.rows = bytes.rows;
  out.cols = bytes.cols;
  const bool comparable = like != nullptr && like->size() == out.size();
  // Band count rounds up: 130 rows give (130 + 63) / 64 = 3 bands, the last with 2 rows.
  const int count = (out.rows + kBandRows - 1) / kBandRows;
  out.bands.reserve(static_cast<std::size_t>(count));
  for (int b = 0; b < count; ++b) {
    const int firstRow = b * kBandRows;
    const std::size_t n = static_cast<std::size_t>(std::min(kBandRows, out.rows - firstRow)) *
                          static_cast<std::size_t>(out.cols);
    const std::uint8_t* p = bytes.ptr<std::uint8_t>(firstRow);
    const std::shared_ptr<const Band>& earlier =
        comparable ? like->bands[static_cast<std::size_t>(b)] : nullptr;
    out.bands.push_back(earlier && sameBytes(*earlier, p, n) ? earlier : encode(p, n));
  }
  return out;
}

void BandedMask::decodeInto(cv::Mat& out) const {
  if (empty()) {
    out.release();
    return;
  }
  prepareOwnBuffer(out, rows, cols, CV_8UC1);
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const int firstRow = static_cast<int>(b) * kBandRows;
    const std::size_t n =
        static_cast<std::size_t>(std::min(kBandRows, rows - firstRow)) * static_cast<std::size_t>(cols);
    decode(*bands[b], out.ptr<std::uint8_t>(firstRow), n);
  }
}

cv::Mat BandedMask::toMat() const {
  cv::Mat out;
  decodeInto(out);
  return out;
}

bool BandedMask::contains(std::uint8_t value) const {
  return std::any_of(bands.begin(), bands.end(), [value](const std::shared_ptr<const Band>& band) {
    // Reads only the value sets, which hold every value a band's pixels take, including 0 for an
    // implied zero run.
    return (band->values[value >> 6] >> (value & 63)) & 1;
  });
}

std::size_t BandedMask::heldBytes() const {
  std::size_t total = 0;
  for (const auto& band : bands) total += band->data.capacity();
  return total;
}

int BandedMask::sharedBands(const BandedMask& other) const {
  int shared = 0;
  for (std::size_t b = 0; b < std::min(bands.size(), other.bands.size()); ++b) {
    // Compares by pointer, index by index up to the shorter mask, so equal bytes in separate
    // objects do not count.
    if (bands[b] == other.bands[b]) ++shared;
  }
  return shared;
}
