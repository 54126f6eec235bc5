#include "export/png_encoder.h"

#include <QtEndian>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace export_detail {

namespace {

constexpr qsizetype kChunkData = 1 << 20;

QByteArray bigEndian32(quint32 value) {
  QByteArray bytes(4, '\0');
  qToBigEndian(value, bytes.data());
  return bytes;
}

// The Up filter of a row of 0xAARRGGBB words against the row above, as the bytes R, G, B, A. The
// filter subtracts byte from byte, so it runs on the words before they are put in that order.
void upFilterWords(const QRgb* row, const QRgb* above, int from, int to, unsigned char* out) {
  constexpr quint32 kHigh = 0x80808080u;
  for (int x = from; x < to; ++x) {
    const quint32 a = row[x];
    const quint32 b = above[x];
    const quint32 d = ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
    out[4 * x] = static_cast<unsigned char>(d >> 16);
    out[4 * x + 1] = static_cast<unsigned char>(d >> 8);
    out[4 * x + 2] = static_cast<unsigned char>(d);
    out[4 * x + 3] = static_cast<unsigned char>(d >> 24);
  }
}

}  // namespace

void PngRowEncoder::upFilter(const QRgb* row, const QRgb* above, unsigned char* out) const {
  int x = 0;
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  // Four pixels at a time: subtract bytes, then swap blue and red in each word.
  const __m128i middle = _mm_set1_epi32(int(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  for (; x + 4 <= width_; x += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
    const __m128i d = _mm_sub_epi8(a, b);
    const __m128i rgba = _mm_or_si128(
        _mm_and_si128(d, middle),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(d, 16), low), _mm_slli_epi32(_mm_and_si128(d, low), 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), rgba);
  }
#endif
  upFilterWords(row, above, x, width_, out);
}

PngRowEncoder::PngRowEncoder(QIODevice& out, int width, int height, int dotsPerMetre)
    : out_(out), width_(width), height_(height), dotsPerMetre_(dotsPerMetre) {}

PngRowEncoder::~PngRowEncoder() {
  if (zsReady_) deflateEnd(&zs_);
}

bool PngRowEncoder::writeChunk(const char* type, const QByteArray& data) {
  QByteArray chunk = bigEndian32(quint32(data.size()));
  chunk.append(type, 4);
  chunk.append(data);
  const quint32 crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.constData() + 4),
                            uInt(chunk.size() - 4));
  chunk.append(bigEndian32(crc));
  ok_ = ok_ && out_.write(chunk) == chunk.size();
  return ok_;
}

bool PngRowEncoder::begin() {
  if (width_ <= 0 || height_ <= 0) return false;
  const qsizetype rowBytes = qsizetype(width_) * 4;
  // The row above the first is transparent black, so a transparent first row filters to zeros.
  previous_.assign(std::size_t(width_), 0);
  filtered_.assign(rowBytes + 1, 0);
  filtered_[0] = 2;  // Up
  filteredZero_ = true;
  if (deflateInit2(&zs_, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return false;
  zsReady_ = true;

  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  ok_ = out_.write(kSignature, 8) == 8;
  QByteArray header = bigEndian32(quint32(width_)) + bigEndian32(quint32(height_));
  // 8 bits per channel, RGBA, deflate, adaptive filtering, no interlace.
  header.append("\x08\x06\x00\x00\x00", 5);
  writeChunk("IHDR", header);
  if (dotsPerMetre_ > 0) {
    QByteArray physical = bigEndian32(quint32(dotsPerMetre_)) + bigEndian32(quint32(dotsPerMetre_));
    physical.append('\x01');  // per metre
    writeChunk("pHYs", physical);
  }
  return ok_;
}

bool PngRowEncoder::deflateInto(int flush) {
  int result = Z_OK;
  do {
    unsigned char buffer[1 << 16];
    zs_.next_out = buffer;
    zs_.avail_out = sizeof buffer;
    result = deflate(&zs_, flush);
    if (result == Z_STREAM_ERROR) return ok_ = false;
    pending_.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - zs_.avail_out));
    if (pending_.size() >= kChunkData) {
      writeChunk("IDAT", pending_);
      pending_.clear();
    }
  } while (zs_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  return ok_;
}

bool PngRowEncoder::addRow(const QRgb* row) {
  if (!ok_ || !zsReady_) return false;
  unsigned char* filtered = filtered_.data() + 1;
  const std::size_t bytes = previous_.size() * sizeof(QRgb);
  // A row equal to the one above (the transparent paper between stones) filters to zeros.
  if (std::memcmp(row, previous_.data(), bytes) != 0) {
    upFilter(row, previous_.data(), filtered);
    std::memcpy(previous_.data(), row, bytes);
    filteredZero_ = false;
  } else if (!filteredZero_) {
    std::memset(filtered, 0, bytes);
    filteredZero_ = true;
  }
  zs_.next_in = filtered_.data();
  zs_.avail_in = uInt(filtered_.size());
  return deflateInto(Z_NO_FLUSH);
}

bool PngRowEncoder::finish() {
  if (!ok_ || !zsReady_) return false;
  zs_.next_in = nullptr;
  zs_.avail_in = 0;
  if (!deflateInto(Z_FINISH)) return false;
  if (!pending_.isEmpty()) writeChunk("IDAT", pending_);
  pending_.clear();
  return writeChunk("IEND", QByteArray());
}

}  // namespace export_detail
