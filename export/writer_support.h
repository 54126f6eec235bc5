#pragma once

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QString>
#include <cstddef>

#include "export/exporters.h"

// Helpers shared by the file writers; not part of the exporter interface.
namespace export_detail {

// One stone of the flat list, four floats each.
struct StoneView {
  float x;
  float y;
  float collisionRadius;
  float visualRadius;
};

inline std::size_t stoneCount(const ExportSettings& settings) { return settings.stones.size() / 4; }

inline StoneView stoneAt(const ExportSettings& settings, std::size_t i) {
  const float* s = settings.stones.data() + 4 * i;
  return {s[0], s[1], s[2], s[3]};
}

// The product is taken in single precision on purpose: the same stone must classify the same in every
// format.
inline bool isLarge(const ExportSettings& settings, float visualRadius) {
  return visualRadius > 1.2f * settings.stoneRadiusPx;
}

// Negative x covers removed stones. A size class is skipped when its value (large 2, small 1) equals
// the mode, which makes LargeOnly drop small stones and SmallOnly drop large ones.
inline bool isIncluded(WriteMode mode, float x, bool large) {
  if (x < 0.0f) return false;
  const int sizeClass = large ? 2 : 1;
  return sizeClass != static_cast<int>(mode);
}

// Collects ASCII text and hands it to the file in large pieces. The file is opened in text mode, so line
// feeds become the platform's line end on the way out.
class TextBuffer {
 public:
  explicit TextBuffer(QFile& file) : file_(file) { buffer_.reserve(kChunk + 256); }

  TextBuffer& operator<<(const char* text) {
    buffer_.append(text);
    flushIfFull();
    return *this;
  }

  // Fixed notation in the C locale, whatever locale the user runs.
  void appendFixed(float value, int precision) {
    const QString text = cLocale_.toString(static_cast<double>(value), 'f', precision);
    appendAscii(text);
  }

  void appendAscii(const QString& text) {
    const qsizetype n = text.size();
    const qsizetype at = buffer_.size();
    buffer_.resize(at + n);
    char* out = buffer_.data() + at;
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<char>(in[i].unicode());
    flushIfFull();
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

  QFile& file_;
  QByteArray buffer_;
  QLocale cLocale_ = QLocale::c();
};

}  // namespace export_detail
