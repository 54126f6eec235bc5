#include "export/png_encoder.h"

#include <QtEndian>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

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

// The Up filter of a row of `width` pixels: the bytes R, G, B, A of each pixel less those above it.
void upFilterRow(const QRgb* row, const QRgb* above, int width, unsigned char* out) {
  int x = 0;
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
  // Four pixels at a time: subtract bytes, then swap blue and red in each word.
  const __m128i middle = _mm_set1_epi32(int(0xFF00FF00u));
  const __m128i low = _mm_set1_epi32(0xFF);
  for (; x + 4 <= width; x += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
    const __m128i d = _mm_sub_epi8(a, b);
    const __m128i rgba = _mm_or_si128(
        _mm_and_si128(d, middle),
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(d, 16), low), _mm_slli_epi32(_mm_and_si128(d, low), 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), rgba);
  }
#endif
  upFilterWords(row, above, x, width, out);
}

// Adler-32 of `length` bytes after `adler`, quick over the runs of zeros that filtered stone pictures
// mostly are: a zero byte leaves the sum of bytes as it is and adds it once more to the sum of sums.
uLong sparseAdler32(uLong adler, const unsigned char* data, std::size_t length) {
  constexpr std::uint64_t kBase = 65521;
  // Sums reduced every 64 KB stay far below 2^64.
  constexpr std::size_t kStretch = std::size_t(1) << 16;
  std::uint64_t a = adler & 0xFFFF;
  std::uint64_t b = (adler >> 16) & 0xFFFF;
  std::size_t i = 0;
  while (i < length) {
    const std::size_t end = std::min(length, i + kStretch);
    for (; i + 16 <= end; i += 16) {
      std::uint64_t words[2];
      std::memcpy(words, data + i, sizeof words);
      if ((words[0] | words[1]) == 0) {
        b += 16 * a;
        continue;
      }
      for (std::size_t k = i; k < i + 16; ++k) {
        a += data[k];
        b += a;
      }
    }
    for (; i < end; ++i) {
      a += data[i];
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return uLong(b << 16 | a);
}

bool writePngChunk(QIODevice& out, const char* type, const QByteArray& data) {
  QByteArray chunk = bigEndian32(quint32(data.size()));
  chunk.append(type, 4);
  chunk.append(data);
  const quint32 crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.constData() + 4),
                            uInt(chunk.size() - 4));
  chunk.append(bigEndian32(crc));
  return out.write(chunk) == chunk.size();
}

// The signature and the chunks before the image data.
bool writePngHeader(QIODevice& out, int width, int height, int dotsPerMetre) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  bool ok = out.write(kSignature, 8) == 8;
  QByteArray header = bigEndian32(quint32(width)) + bigEndian32(quint32(height));
  // 8 bits per channel, RGBA, deflate, adaptive filtering, no interlace.
  header.append("\x08\x06\x00\x00\x00", 5);
  ok = ok && writePngChunk(out, "IHDR", header);
  if (dotsPerMetre > 0) {
    QByteArray physical = bigEndian32(quint32(dotsPerMetre)) + bigEndian32(quint32(dotsPerMetre));
    physical.append('\x01');  // per metre
    ok = ok && writePngChunk(out, "pHYs", physical);
  }
  return ok;
}

}  // namespace

PngRowEncoder::PngRowEncoder(QIODevice& out, int width, int height, int dotsPerMetre)
    : out_(out), width_(width), height_(height), dotsPerMetre_(dotsPerMetre) {}

PngRowEncoder::~PngRowEncoder() {
  if (zsReady_) deflateEnd(&zs_);
}

bool PngRowEncoder::writeChunk(const char* type, const QByteArray& data) {
  ok_ = ok_ && writePngChunk(out_, type, data);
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
  ok_ = writePngHeader(out_, width_, height_, dotsPerMetre_);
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
    upFilterRow(row, previous_.data(), width_, filtered);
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

PngPieceCompressor::PngPieceCompressor(int width) : width_(width) {}

PngPieceCompressor::~PngPieceCompressor() {
  if (zsReady_) deflateEnd(&zs_);
}

bool PngPieceCompressor::deflateInto(int flush) {
  int result = Z_OK;
  do {
    // Straight into the piece, which grows by half when full.
    const qsizetype used = piece_.data.size();
    if (piece_.data.capacity() - used < (1 << 12))
      piece_.data.reserve(std::max<qsizetype>(1 << 16, used * 3 / 2));
    const qsizetype room = piece_.data.capacity() - used;
    piece_.data.resize(piece_.data.capacity());
    zs_.next_out = reinterpret_cast<Bytef*>(piece_.data.data() + used);
    zs_.avail_out = uInt(room);
    result = deflate(&zs_, flush);
    piece_.data.resize(used + room - qsizetype(zs_.avail_out));
    if (result == Z_STREAM_ERROR) return false;
  } while (zs_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  return true;
}

bool PngPieceCompressor::compress(const PngPieceRows& rows, bool last, PngPiece& piece) {
  if (width_ <= 0 || rows.count <= 0) return false;
  const std::size_t bytes = std::size_t(width_) * sizeof(QRgb);
  if (!zsReady_) {
    // Raw deflate: the zlib header and checksum are the writer's, around all pieces.
    if (deflateInit2(&zs_, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return false;
    zsReady_ = true;
    zeros_.assign(std::size_t(width_), 0);
    filtered_.assign(bytes + 1, 0);
    zeroFiltered_.assign(bytes + 1, 0);
    zeroFiltered_[0] = 2;  // Up
  } else if (deflateReset(&zs_) != Z_OK) {
    return false;
  }
  piece_ = PngPiece();
  const uInt length = uInt(bytes + 1);
  // A row equal to the one above (the transparent paper between stones) filters to zeros.
  const uLong zeroRowAdler = adler32(1, zeroFiltered_.data(), length);
  const QRgb* above = nullptr;
  for (int y = 0; y < rows.count; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rows.first + qsizetype(y) * rows.stride);
    const unsigned char* in = filtered_.data();
    if (above && std::memcmp(row, above, bytes) == 0) {
      in = zeroFiltered_.data();
      piece_.adler = adler32_combine(piece_.adler, zeroRowAdler, z_off_t(length));
    } else {
      // The first row is filtered on its own (None): the bytes as they are, Up against zeros.
      filtered_[0] = above ? 2 : 0;
      upFilterRow(row, above ? above : zeros_.data(), width_, filtered_.data() + 1);
      piece_.adler = sparseAdler32(piece_.adler, filtered_.data(), length);
    }
    piece_.length += length;
    zs_.next_in = const_cast<Bytef*>(in);
    zs_.avail_in = length;
    if (!deflateInto(Z_NO_FLUSH)) return false;
    above = row;
  }
  zs_.next_in = nullptr;
  zs_.avail_in = 0;
  // A sync flush ends the piece on a byte boundary without ending the stream.
  if (!deflateInto(last ? Z_FINISH : Z_SYNC_FLUSH)) return false;
  piece = std::move(piece_);
  piece_ = PngPiece();
  return true;
}

PngPieceWriter::PngPieceWriter(QIODevice& out, int width, int height, int dotsPerMetre)
    : out_(out), width_(width), height_(height), dotsPerMetre_(dotsPerMetre) {}

bool PngPieceWriter::begin() {
  if (width_ <= 0 || height_ <= 0) return false;
  ok_ = writePngHeader(out_, width_, height_, dotsPerMetre_);
  // The zlib header: deflate with a 32 KB window, the fastest level, no dictionary.
  pending_.append("\x78\x01", 2);
  return ok_;
}

bool PngPieceWriter::flushData(qsizetype atLeast) {
  if (ok_ && !pending_.isEmpty() && pending_.size() >= atLeast) {
    ok_ = writePngChunk(out_, "IDAT", pending_);
    pending_.clear();
  }
  return ok_;
}

bool PngPieceWriter::add(const PngPiece& piece) {
  if (!ok_) return false;
  pending_.append(piece.data);
  adler_ = adler32_combine(adler_, piece.adler, z_off_t(piece.length));
  return flushData(kChunkData);
}

bool PngPieceWriter::finish() {
  if (!ok_) return false;
  pending_.append(bigEndian32(quint32(adler_)));
  return flushData(0) && (ok_ = writePngChunk(out_, "IEND", QByteArray()));
}

bool writePngPieces(QIODevice& out, int width, int height, int dotsPerMetre, int pieces, int threads,
                    const PngPieceSource& source) {
  PngPieceWriter writer(out, width, height, dotsPerMetre);
  if (pieces <= 0 || !writer.begin()) return false;
  threads = std::clamp(threads, 1, pieces);
  // Piece p waits in slot p % window until it is written; a worker takes a piece only when its slot is
  // free, so at most `window` pieces are held at a time. They are compressed already, so a few per
  // thread cost little and let the others go on while one thread is held up.
  const int window = 4 * threads;
  struct Slot {
    bool ready = false;
    bool ok = false;
    PngPiece piece;
  };
  std::vector<Slot> held(static_cast<std::size_t>(window));
  std::mutex mutex;
  std::condition_variable drawn;
  std::condition_variable written;
  int next = 0;
  int done = 0;
  bool stop = false;

  auto work = [&](int worker) {
    PngPieceCompressor compressor(width);
    for (;;) {
      int p = 0;
      {
        std::unique_lock lock(mutex);
        written.wait(lock, [&] { return stop || next >= pieces || next < done + window; });
        if (stop || next >= pieces) return;
        p = next++;
      }
      Slot result;
      try {
        PngPieceRows rows;
        result.ok = source(p, worker, rows) && compressor.compress(rows, p == pieces - 1, result.piece);
      } catch (...) {
        result.ok = false;
      }
      result.ready = true;
      {
        std::lock_guard lock(mutex);
        held[std::size_t(p % window)] = std::move(result);
      }
      drawn.notify_all();
    }
  };

  std::vector<std::thread> workers;
  bool ok = true;
  try {
    for (int t = 0; t < threads; ++t) workers.emplace_back(work, t);
  } catch (...) {
    // No thread to be had: what has started runs alone, or nothing is written.
    ok = !workers.empty();
  }
  for (int p = 0; ok && p < pieces; ++p) {
    Slot slot;
    {
      std::unique_lock lock(mutex);
      drawn.wait(lock, [&] { return held[std::size_t(p % window)].ready; });
      slot = std::move(held[std::size_t(p % window)]);
      held[std::size_t(p % window)] = Slot();
    }
    try {
      ok = slot.ok && writer.add(slot.piece);
    } catch (...) {
      ok = false;
    }
    {
      std::lock_guard lock(mutex);
      done = p + 1;
    }
    written.notify_all();
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  written.notify_all();
  for (std::thread& t : workers) t.join();
  return ok && writer.finish();
}

}  // namespace export_detail
