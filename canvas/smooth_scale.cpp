#include "canvas/smooth_scale.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUARNEL_SMOOTH_SCALE_AVX2 1
#endif

namespace {

constexpr int kFixedOne = 1 << 16;
constexpr int kHalf = 1 << 15;
// The painter fetches a span in runs of this many pixels, each run starting its position afresh.
constexpr int kRun = 2048;

// a / 256 of x plus b / 256 of y, per 8-bit channel (a + b = 256), truncated as the painter does.
inline quint32 mix(quint32 x, quint32 a, quint32 y, quint32 b) {
  quint32 t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
  t = (t >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
  return (x & 0xff00ff00) | t;
}

// The painter's four-pixel interpolation: the columns first, then across.
inline quint32 interpolate(quint32 tl, quint32 tr, quint32 bl, quint32 br, quint32 distx, quint32 disty) {
  const quint32 idistx = 256 - distx;
  const quint32 idisty = 256 - disty;
  return mix(mix(tl, idisty, bl, disty), idistx, mix(tr, idisty, br, disty), distx);
}

// A sample index pair and its weight, clamped at the picture's edge as the painter clamps them.
struct Tap {
  int first;
  int second;
  quint32 weight;
};

inline Tap tapAt(int fixed, int size) {
  int first = fixed >> 16;
  int second;
  if (first < 0) {
    first = second = 0;
  } else if (first >= size - 1) {
    first = second = size - 1;
  } else {
    second = first + 1;
  }
  return {first, second, quint32((fixed & 0xffff) >> 8)};
}

// Four bytes from byte offset at of an RGB888 row: the pixel there and one byte beyond, so the caller
// keeps it away from the picture's last pixel.
inline quint32 rawAt(const uchar* row, int at) {
  quint32 bytes;
  std::memcpy(&bytes, row + at, 4);
  return bytes;
}

inline quint32 rawLastAt(const uchar* row, int at) {
  const uchar* p = row + at;
  return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16);
}

// Red, green and blue bytes in memory order, the fourth byte ignored, as opaque ARGB32.
inline quint32 opaqueFromRgbBytes(quint32 bytes) { return 0xff000000u | (qFromBigEndian(bytes) >> 8); }

// Premultiplies the few colours of an overlay, remembering the last one.
struct Premultiplied {
  QRgb from = 0;
  QRgb to = 0;
  quint32 operator()(QRgb argb) {
    if (argb != from) {
      from = argb;
      to = qPremultiply(argb);
    }
    return to;
  }
};

#ifdef QUARNEL_SMOOTH_SCALE_AVX2
// (upper * upperWeight + lower * lowerWeight) / 256 in each 16-bit lane, truncated.
__attribute__((target("avx2"))) inline __m256i columnMix(__m256i upper, __m256i lower, __m256i upperWeight,
                                                         __m256i lowerWeight) {
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(upper, upperWeight), _mm256_mullo_epi16(lower, lowerWeight)), 8);
}

__attribute__((target("avx2"))) inline __m256i acrossMix(__m256i left, __m256i right, __m256i weight,
                                                         __m256i full) {
  return columnMix(left, right, _mm256_sub_epi16(full, weight), weight);
}

// The interpolation of opaque RGB888 pixels, eight at a time in 16-bit lanes (a weighted sum of two
// channel values never exceeds 255 * 256): the same integer steps as mix and interpolate, so the same
// pixels. first and second are the columns' byte offsets, each read as four bytes. Returns how many
// of count pixels it made.
__attribute__((target("avx2"))) int opaqueRowAvx2(const uchar* top, const uchar* bottom, quint32 disty,
                                                  const int* first, const int* second, const int* weight,
                                                  int count, quint32* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rowWeight = _mm256_set1_epi16(short(disty));
  const __m256i rowRest = _mm256_set1_epi16(short(256 - disty));
  const __m256i full = _mm256_set1_epi16(256);
  // Unpacked to 16 bits, pixels 0, 1 (4, 5) are in the low half of each lane, 2, 3 (6, 7) in the high
  // half: their column weights, one for each channel.
  const __m256i lowWeights =
      _mm256_setr_epi8(0, -128, 0, -128, 0, -128, 0, -128, 4, -128, 4, -128, 4, -128, 4, -128, 0, -128, 0,
                       -128, 0, -128, 0, -128, 4, -128, 4, -128, 4, -128, 4, -128);
  const __m256i highWeights =
      _mm256_setr_epi8(8, -128, 8, -128, 8, -128, 8, -128, 12, -128, 12, -128, 12, -128, 12, -128, 8, -128, 8,
                       -128, 8, -128, 8, -128, 12, -128, 12, -128, 12, -128, 12, -128);
  // Red, green, blue bytes to 0xffRRGGBB.
  const __m256i toArgb = _mm256_setr_epi8(2, 1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128, 2,
                                          1, 0, -128, 6, 5, 4, -128, 10, 9, 8, -128, 14, 13, 12, -128);
  const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
  const auto* topBytes = reinterpret_cast<const int*>(top);
  const auto* bottomBytes = reinterpret_cast<const int*>(bottom);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + i));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + i));
    const __m256i tl = _mm256_i32gather_epi32(topBytes, f, 1);
    const __m256i tr = _mm256_i32gather_epi32(topBytes, s, 1);
    const __m256i bl = _mm256_i32gather_epi32(bottomBytes, f, 1);
    const __m256i br = _mm256_i32gather_epi32(bottomBytes, s, 1);
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + i));
    const __m256i lowHalf = acrossMix(
        columnMix(_mm256_unpacklo_epi8(tl, zero), _mm256_unpacklo_epi8(bl, zero), rowRest, rowWeight),
        columnMix(_mm256_unpacklo_epi8(tr, zero), _mm256_unpacklo_epi8(br, zero), rowRest, rowWeight),
        _mm256_shuffle_epi8(w, lowWeights), full);
    const __m256i highHalf = acrossMix(
        columnMix(_mm256_unpackhi_epi8(tl, zero), _mm256_unpackhi_epi8(bl, zero), rowRest, rowWeight),
        columnMix(_mm256_unpackhi_epi8(tr, zero), _mm256_unpackhi_epi8(br, zero), rowRest, rowWeight),
        _mm256_shuffle_epi8(w, highWeights), full);
    const __m256i pixels = _mm256_shuffle_epi8(_mm256_packus_epi16(lowHalf, highHalf), toArgb);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(pixels, alpha));
  }
  return i;
}

bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

// The columns as byte offsets and weights for the eight-pixel path; on the picture's last row it stops
// before the columns that sample its last pixel.
struct WideColumns {
  std::vector<int> firstBytes;
  std::vector<int> secondBytes;
  std::vector<int> weights;
  int beforeLastPixel = 0;

  WideColumns(const std::vector<Tap>& columns, int width) {
    for (const Tap& c : columns) {
      firstBytes.push_back(3 * c.first);
      secondBytes.push_back(3 * c.second);
      weights.push_back(int(c.weight));
      if (c.second < width - 1) ++beforeLastPixel;
    }
  }

  // The pixels it makes of one row, from the left; returns how many.
  size_t fillRow(const uchar* top, const uchar* bottom, quint32 disty, bool lastRow, quint32* out) const {
    const int count = lastRow ? beforeLastPixel : int(weights.size());
    return size_t(
        opaqueRowAvx2(top, bottom, disty, firstBytes.data(), secondBytes.data(), weights.data(), count, out));
  }
};
#endif

bool directScaling = true;

// Device pixels that the picture's rectangle covers wholly: no antialiased coverage there. Empty where
// the rectangle lands beyond any real layer.
QRect wholePixelsCovered(const QTransform& pictureToDevice, int width, int height) {
  const QRectF covered = pictureToDevice.mapRect(QRectF(0, 0, width, height));
  if (!(std::fabs(covered.left()) < 1e9 && std::fabs(covered.right()) < 1e9 &&
        std::fabs(covered.top()) < 1e9 && std::fabs(covered.bottom()) < 1e9))
    return QRect();
  return QRect(QPoint(int(std::ceil(covered.left())), int(std::ceil(covered.top()))),
               QPoint(int(std::floor(covered.right())) - 1, int(std::floor(covered.bottom())) - 1));
}

// The sample columns of fill's pixels, as the painter's span fill finds them: each row's span starts at
// the left of spans, its position stepping by a truncated increment from there.
std::vector<Tap> columnTaps(const QRect& spans, const QRect& fill, double m11, double dx, int width) {
  const int fdx = int(m11 * kFixedOne);
  std::vector<Tap> columns(fill.width());
  int fx = 0;
  for (int x = spans.left(); x <= fill.right(); ++x, fx += fdx) {
    if ((x - spans.left()) % kRun == 0) fx = int((m11 * (x + 0.5) + dx) * kFixedOne) - kHalf;
    if (x >= fill.left()) columns[x - fill.left()] = tapAt(fx, width);
  }
  return columns;
}

// One row of opaque RGB888 pixels from column index done on. Channel by channel, the interpolation of
// the raw bytes is that of the pixels; the byte past each pixel rides along unused, in place of alpha.
// The columns are mixed first, so neighbours that share their samples (a picture shown enlarged) share
// the work. The last pixel's four-byte read would end past the picture's last row.
void opaqueRow(const uchar* top, const uchar* bottom, const Tap& row, bool lastRow, int width,
               const std::vector<Tap>& columns, size_t done, quint32* out) {
  const quint32 idisty = 256 - row.weight;
  int sampled = -1;
  quint32 left = 0;
  quint32 right = 0;
  for (size_t i = done; i < columns.size(); ++i) {
    const Tap& c = columns[i];
    if (c.first != sampled) {
      sampled = c.first;
      const int first = 3 * c.first;
      const int second = 3 * c.second;
      if (lastRow && c.second == width - 1) {
        left = mix(rawLastAt(top, first), idisty, rawLastAt(bottom, first), row.weight);
        right = mix(rawLastAt(top, second), idisty, rawLastAt(bottom, second), row.weight);
      } else {
        left = mix(rawAt(top, first), idisty, rawAt(bottom, first), row.weight);
        right = mix(rawAt(top, second), idisty, rawAt(bottom, second), row.weight);
      }
    }
    *out++ = opaqueFromRgbBytes(mix(left, 256 - c.weight, right, c.weight));
  }
}

// One row of an ARGB32 overlay, premultiplied.
void overlayRow(const uchar* top, const uchar* bottom, quint32 disty, const std::vector<Tap>& columns,
                Premultiplied& premultiplied, quint32* out) {
  const auto* top32 = reinterpret_cast<const QRgb*>(top);
  const auto* bottom32 = reinterpret_cast<const QRgb*>(bottom);
  for (const Tap& c : columns) {
    const QRgb tl = top32[c.first];
    const QRgb tr = top32[c.second];
    const QRgb bl = bottom32[c.first];
    const QRgb br = bottom32[c.second];
    // A mask overlay is mostly even areas of one colour, which any weights leave as they are.
    if (tl == tr && tl == bl && tl == br) {
      *out++ = premultiplied(tl);
    } else {
      *out++ = interpolate(premultiplied(tl), premultiplied(tr), premultiplied(bl), premultiplied(br),
                           c.weight, disty);
    }
  }
}

}  // namespace

void setDirectScaling(bool on) { directScaling = on; }

QRect smoothScaleInto(QImage& layer, const QRect& area, const QImage& picture,
                      const QTransform& pictureToDevice, const QRect& deviceClip) {
  const bool opaque = picture.format() == QImage::Format_RGB888 && layer.format() == QImage::Format_RGB32;
  const bool overlay =
      picture.format() == QImage::Format_ARGB32 && layer.format() == QImage::Format_ARGB32_Premultiplied;
  const int width = picture.width();
  const int height = picture.height();
  if (!directScaling) return QRect();
  // Sample positions are 16.16 fixed point, so the painter's own path holds for pictures this small.
  if (!(opaque || overlay) || width <= 0 || height <= 0 || width >= 32768 || height >= 32768) return QRect();
  if (pictureToDevice.type() > QTransform::TxScale || !(pictureToDevice.m11() > 0.0) ||
      !(pictureToDevice.m22() > 0.0))
    return QRect();

  const QRect spans = wholePixelsCovered(pictureToDevice, width, height) & deviceClip & layer.rect();
  const QRect fill = spans & area;
  if (fill.isEmpty()) return QRect();

  const QTransform inverse = pictureToDevice.inverted();
  const double m22 = inverse.m22();
  const double dy = inverse.dy();
  const std::vector<Tap> columns = columnTaps(spans, fill, inverse.m11(), inverse.dx(), width);
#ifdef QUARNEL_SMOOTH_SCALE_AVX2
  std::optional<WideColumns> wide;
  if (opaque && hasAvx2()) wide.emplace(columns, width);
#endif

  Premultiplied premultiplied;
  for (int y = fill.top(); y <= fill.bottom(); ++y) {
    const Tap row = tapAt(int((m22 * (y + 0.5) + dy) * kFixedOne) - kHalf, height);
    const uchar* top = picture.constScanLine(row.first);
    const uchar* bottom = picture.constScanLine(row.second);
    auto* out = reinterpret_cast<quint32*>(layer.scanLine(y)) + fill.left();
    if (opaque) {
      const bool lastRow = row.second == height - 1;
      size_t done = 0;
#ifdef QUARNEL_SMOOTH_SCALE_AVX2
      if (wide) done = wide->fillRow(top, bottom, row.weight, lastRow, out);
#endif
      opaqueRow(top, bottom, row, lastRow, width, columns, done, out + done);
    } else {
      overlayRow(top, bottom, row.weight, columns, premultiplied, out);
    }
  }
  return fill;
}
