#include "export/png_encoder.h"

#include <QtEndian>
#include <cstring>

namespace export_detail {

namespace {

constexpr qsizetype kChunkData = 1 << 20;

QByteArray bigEndian32(quint32 value) {
  QByteArray bytes(4, '\0');
  qToBigEndian(value, bytes.data());
  return bytes;
}

}  // namespace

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
  previous_.assign(rowBytes, 0);
  current_.resize(rowBytes);
  filtered_.resize(rowBytes + 1);
  filtered_[0] = 2;  // Up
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
  // 0xAARRGGBB to the bytes R, G, B, A, then the Up filter: each byte minus the one above it.
  unsigned char* cur = current_.data();
  for (int x = 0; x < width_; ++x) {
    const QRgb p = row[x];
    cur[4 * x] = static_cast<unsigned char>(p >> 16);
    cur[4 * x + 1] = static_cast<unsigned char>(p >> 8);
    cur[4 * x + 2] = static_cast<unsigned char>(p);
    cur[4 * x + 3] = static_cast<unsigned char>(p >> 24);
  }
  const unsigned char* prev = previous_.data();
  unsigned char* filtered = filtered_.data() + 1;
  const std::size_t bytes = current_.size();
  for (std::size_t i = 0; i < bytes; ++i) filtered[i] = static_cast<unsigned char>(cur[i] - prev[i]);
  std::swap(current_, previous_);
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
