#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QLocale>
#include <QSaveFile>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/large_stone.h"
#include "core/stone.h"
#include "export/exporters.h"

// Helpers shared by the file writers; not part of the exporter interface.
namespace export_detail {

inline std::size_t stoneCount(const ExportSettings& settings) { return ::stoneCount(settings.stones); }

inline Stone stoneAt(const ExportSettings& settings, std::size_t i) { return ::stoneAt(settings.stones, i); }

inline bool isLarge(const ExportSettings& settings, float visualRadius) {
  return isLargeInFiles(visualRadius, settings.stoneRadiusPx);
}

// A removed stone lies at x -100; a stone placed just left of the picture (x above -50) is present, as
// the canvas shows and counts it. A size class is skipped when its value (large 2, small 1) equals the
// mode, which makes LargeOnly drop small stones and SmallOnly drop large ones.
inline bool isIncluded(WriteMode mode, float x, bool large) {
  if (!isPresent(x)) return false;
  const int sizeClass = large ? 2 : 1;
  return sizeClass != static_cast<int>(mode);
}

// Calls visit(stone, large) for every stone the mode includes, in list order.
template <typename Visit>
void forEachIncluded(const ExportSettings& settings, WriteMode mode, Visit visit) {
  const std::size_t n = stoneCount(settings);
  for (std::size_t i = 0; i < n; ++i) {
    const Stone s = stoneAt(settings, i);
    const bool large = isLarge(settings, s.visual_radius);
    if (isIncluded(mode, s.x, large)) visit(s, large);
  }
}

// Appends `value` in fixed notation with `precision` decimals, byte for byte as the C locale's
// QLocale::toString(double(value), 'f', precision) and QString::asprintf("%.Nf") write it: the exact
// binary value correctly rounded with halves away from zero, a minus sign only for values below zero
// (so -0.0 gives "0.00" and -0.0001 gives "-0.00"), no grouping. A float holds m * 2^e exactly, so
// the rounding is done in integers; values outside the fast range go through QLocale itself.
inline void appendFixed(QByteArray& out, float value, int precision) {
  static constexpr std::uint64_t kPow10[] = {1, 10, 100, 1000};
  if (!(std::fabs(value) < 1e9f) || precision < 1 || precision > 3) {
    const QString text = QLocale::c().toString(static_cast<double>(value), 'f', precision);
    out.append(text.toLatin1());
    return;
  }
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint32_t exponentBits = (bits >> 23) & 0xFFu;
  const std::uint64_t mantissa = exponentBits == 0 ? (bits & 0x7FFFFFu) : ((bits & 0x7FFFFFu) | 0x800000u);
  const int exponent = exponentBits == 0 ? -149 : static_cast<int>(exponentBits) - 150;
  const std::uint64_t scaled = mantissa * kPow10[precision];  // below 2^34
  std::uint64_t q;
  if (exponent >= 0) {
    q = scaled << exponent;  // |value| < 1e9 keeps this below 2^50
  } else if (-exponent >= 64) {
    q = 0;
  } else {
    const int shift = -exponent;
    q = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    if (rest >= (std::uint64_t{1} << (shift - 1))) ++q;
  }
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  for (int i = 0; i < precision; ++i) {
    *--p = static_cast<char>('0' + q % 10);
    q /= 10;
  }
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + q % 10);
    q /= 10;
  } while (q != 0);
  if (value < 0.0f) *--p = '-';
  out.append(p, end - p);
}

// Collects ASCII text and hands it to the file in large pieces. The file is opened in text mode, so line
// feeds become the platform's line end on the way out.
class TextBuffer {
 public:
  explicit TextBuffer(QIODevice& file) : file_(file) { buffer_.reserve(kChunk + 4096); }

  TextBuffer& operator<<(const char* text) {
    buffer_.append(text);
    flushIfFull();
    return *this;
  }

  // Fixed notation in the C locale, whatever locale the user runs.
  void appendFixed(float value, int precision) {
    export_detail::appendFixed(buffer_, value, precision);
    flushIfFull();
  }

  // Each value in fixed notation after the text that leads it.
  void appendFixedFields(std::initializer_list<std::pair<const char*, float>> fields, int precision) {
    for (const auto& [lead, value] : fields) {
      *this << lead;
      appendFixed(value, precision);
    }
  }

  void flush() {
    if (!buffer_.isEmpty()) file_.write(buffer_);
    buffer_.resize(0);
  }

 private:
  static constexpr qsizetype kChunk = 1 << 18;

  void flushIfFull() {
    if (buffer_.size() >= kChunk) flush();
  }

  QIODevice& file_;
  QByteArray buffer_;
};

// Writes the content of one file into `file`, which names the target and is not yet open. The target
// is only replaced when the caller commits, so a writer that fails leaves it as it was.
using ContentWriter = bool (*)(const ExportSettings&, QSaveFile& file, WriteMode);

bool writeSvgContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode);
bool writeDxfContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode);
bool writePngContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode);
bool writeCsvContent(const ExportSettings& settings, QSaveFile& file, WriteMode mode);

// The PNG picture is drawn in row pieces of this many image rows: a band is a few pieces, more where
// it grows over large stones. Each small stone then hands the painter only a few rows of spans
// at a time, which it fills on the calling thread: larger fills it spreads over a thread pool, and
// for stones of this size the hand-over costs more than the filling.
inline constexpr int kPngBandRows = 16;

// Worker threads that draw and compress a PNG picture; 0, as at the start, takes one per core. Any
// count writes the same file.
void setPngWriterThreads(int threads);
int pngWriterThreads();

// The content is complete: everything reached the temporary file without a write error.
inline bool isComplete(QSaveFile& file) { return file.flush() && file.error() == QFileDevice::NoError; }

// One file, replaced only when its whole content was written.
inline bool writeAndCommit(const ExportSettings& settings, const QString& path, WriteMode mode,
                           ContentWriter write) {
  QSaveFile file(path);
  return write(settings, file, mode) && isComplete(file) && file.commit();
}

}  // namespace export_detail
