#include "export/png_encoder.h"

#include <QtEndian>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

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

// The Huffman codes of a deflate block that codes every byte as a literal or as a repeat of the byte
// or the pixel before it (distance 1 or 4), bit-reversed for writing least significant bit first.
struct RunCodes {
  std::uint16_t code[286];
  std::uint8_t bits[286];
  // A repeat of 3 to 258 bytes: its length code, extra bits and distance code together.
  std::uint32_t repeatCode[259];
  std::uint8_t repeatBits[259];
  // The block's code tables as they are stored after its first three bits.
  std::vector<std::pair<std::uint32_t, int>> header;
};

std::uint32_t reversed(std::uint32_t code, int bits) {
  std::uint32_t out = 0;
  for (int i = 0; i < bits; ++i, code >>= 1) out = out << 1 | (code & 1);
  return out;
}

// Canonical Huffman codes of the given code lengths, bit-reversed.
template <std::size_t N>
void canonicalCodes(const std::uint8_t (&lengths)[N], std::uint16_t (&codes)[N]) {
  int count[16] = {};
  for (std::uint8_t l : lengths) ++count[l];
  count[0] = 0;
  int next[16] = {};
  for (int bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (std::size_t n = 0; n < N; ++n) {
    codes[n] = lengths[n] ? std::uint16_t(reversed(std::uint32_t(next[lengths[n]]++), lengths[n])) : 0;
  }
}

const RunCodes& runCodes() {
  static const RunCodes codes = [] {
    RunCodes c{};
    // Repeats of 258 bytes (code 285) run through the zeros and come first, a zero after another byte
    // next; small differences up and down (the faint edges) before the other bytes and lengths. The
    // lengths fill the code exactly: 1/4 + 1/8 + 36/256 + 248/512 = 1.
    for (int n = 0; n < 286; ++n) c.bits[n] = 9;
    c.bits[285] = 2;
    c.bits[0] = 3;
    for (int n = 1; n <= 18; ++n) c.bits[n] = c.bits[256 - n] = 8;
    canonicalCodes(c.bits, c.code);

    static const int kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (int length = 3; length <= 258; ++length) {
      int k = 28;
      while (kBase[k] > length) --k;
      const int symbol = 257 + k;
      // Distance 1 is the bit 0 after the length; distance 4 the bit 1.
      c.repeatCode[length] = c.code[symbol] | std::uint32_t(length - kBase[k]) << c.bits[symbol];
      c.repeatBits[length] = std::uint8_t(c.bits[symbol] + kExtra[k] + 1);
    }

    // The code lengths are stored with a code of their own over the lengths used: 9, 8, 1 (the
    // distance codes), 2, 3 and 0 (the unused distance codes).
    std::uint8_t lengthBits[19] = {};
    lengthBits[9] = 1;
    lengthBits[8] = 2;
    lengthBits[1] = 3;
    lengthBits[2] = 4;
    lengthBits[3] = 5;
    lengthBits[0] = 5;
    std::uint16_t lengthCode[19];
    canonicalCodes(lengthBits, lengthCode);
    static const int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    c.header.push_back({286 - 257, 5});  // literal and length codes
    c.header.push_back({4 - 1, 5});      // distance codes: 1, 2, 3 to 4, 5 to 8
    c.header.push_back({18 - 4, 4});     // code length codes, up to 1 in kOrder
    for (int i = 0; i < 18; ++i) c.header.push_back({lengthBits[kOrder[i]], 3});
    for (int n = 0; n < 286; ++n) c.header.push_back({lengthCode[c.bits[n]], lengthBits[c.bits[n]]});
    // Distance codes 0 (distance 1) and 3 (distance 4), one bit each.
    for (const int bits : {1, 0, 0, 1}) c.header.push_back({lengthCode[bits], lengthBits[bits]});
    return c;
  }();
  return codes;
}

// Writes one deflate block of runs into a buffer that it grows as needed.
class RunDeflater {
 public:
  RunDeflater(std::vector<unsigned char>& out, const RunCodes& codes) : out_(out), codes_(codes) {}

  void begin(bool last) {
    reserve(1024);
    put(last ? 1 : 0, 1);
    put(2, 2);  // Huffman codes stored in the block
    for (const auto& [code, bits] : codes_.header) put(code, bits);
  }

  void add(const unsigned char* data, std::size_t length) {
    reserve(length + length / 8 + 64);
    for (std::size_t i = 0; i < length;) {
      const unsigned char v = data[i];
      const std::size_t run = runLength(data, i, length, v);
      // A pixel like the one before it (the first row of a piece, a disc's top row) repeats at
      // distance 4.
      const std::size_t pixels = i >= 4 ? pixelRepeatLength(data, i, length) : 0;
      if (pixels >= 3 && pixels > run) {
        repeatPixels(data + i, pixels);
        i += pixels;
      } else {
        repeat(v, run);
        i += run;
      }
    }
  }

  // The filter byte of Up and `zeros` zeros.
  void addZeroRow(std::size_t zeros) {
    reserve(zeros / 128 + 64);
    repeat(2, 1);
    repeat(0, zeros);
  }

  // The end of the block, then on a byte boundary: the end of the stream when `last`, else an empty
  // stored block that leaves the stream open, as a sync flush does.
  void end(bool last) {
    reserve(64);
    put(codes_.code[256], codes_.bits[256]);
    if (!last) put(0, 3);
    while (fill_ > 0) {
      out_[used_++] = static_cast<unsigned char>(acc_);
      acc_ >>= 8;
      fill_ = std::max(0, fill_ - 8);
    }
    if (!last) {
      static const unsigned char kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
      std::memcpy(out_.data() + used_, kEmptyStored, 4);
      used_ += 4;
    }
  }

  std::size_t size() const { return used_; }

 private:
  static std::size_t runLength(const unsigned char* data, std::size_t from, std::size_t length,
                               unsigned char v) {
    const std::uint64_t pattern = 0x0101010101010101ull * v;
    std::size_t i = from;
    for (; i + 8 <= length; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (const std::uint64_t differ = word ^ pattern) {
        return i + std::size_t(__builtin_ctzll(differ) >> 3) - from;
      }
    }
    while (i < length && data[i] == v) ++i;
    return i - from;
  }

  // How many bytes from `from` on equal the byte four before them.
  static std::size_t pixelRepeatLength(const unsigned char* data, std::size_t from, std::size_t length) {
    std::size_t i = from;
    for (; i + 8 <= length; i += 8) {
      std::uint64_t word;
      std::uint64_t before;
      std::memcpy(&word, data + i, 8);
      std::memcpy(&before, data + i - 4, 8);
      if (const std::uint64_t differ = word ^ before) {
        return i + std::size_t(__builtin_ctzll(differ) >> 3) - from;
      }
    }
    while (i < length && data[i] == data[i - 4]) ++i;
    return i - from;
  }

  // `count` bytes, each equal to the one four before it: repeats at distance 4 (the distance code's
  // bit 1), the last one or two as literals.
  void repeatPixels(const unsigned char* bytes, std::size_t count) {
    std::size_t done = 0;
    for (; count - done >= 258; done += 258)
      put(codes_.repeatCode[258] | distanceFour(258), codes_.repeatBits[258]);
    if (count - done >= 3) {
      const std::size_t rest = count - done;
      put(codes_.repeatCode[rest] | distanceFour(rest), codes_.repeatBits[rest]);
      done = count;
    }
    for (; done < count; ++done) put(codes_.code[bytes[done]], codes_.bits[bytes[done]]);
    previous_ = bytes[count - 1];
  }

  std::uint32_t distanceFour(std::size_t length) const {
    return std::uint32_t(1) << (codes_.repeatBits[length] - 1);
  }

  // `count` bytes of value v: a literal unless the byte before is v too, then repeats of it.
  void repeat(unsigned char v, std::size_t count) {
    if (count == 0) return;
    if (previous_ != v) {
      put(codes_.code[v], codes_.bits[v]);
      previous_ = v;
      --count;
    }
    for (; count >= 258; count -= 258) put(codes_.repeatCode[258], codes_.repeatBits[258]);
    if (count >= 3) {
      put(codes_.repeatCode[count], codes_.repeatBits[count]);
    } else {
      for (; count > 0; --count) put(codes_.code[v], codes_.bits[v]);
    }
  }

  void put(std::uint32_t code, int bits) {
    acc_ |= std::uint64_t(code) << fill_;
    fill_ += bits;
    if (fill_ >= 32) {
      const std::uint32_t word = static_cast<std::uint32_t>(acc_);
      const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                      static_cast<unsigned char>(word >> 16),
                                      static_cast<unsigned char>(word >> 24)};
      std::memcpy(out_.data() + used_, bytes, 4);
      used_ += 4;
      acc_ >>= 32;
      fill_ -= 32;
    }
  }

  void reserve(std::size_t more) {
    if (out_.size() < used_ + more) out_.resize(std::max(used_ + more, out_.size() * 2));
  }

  std::vector<unsigned char>& out_;
  const RunCodes& codes_;
  std::size_t used_ = 0;
  std::uint64_t acc_ = 0;
  int fill_ = 0;
  int previous_ = -1;  // no byte before the block's first
};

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

bool PngPieceCompressor::compress(const PngPieceRows& rows, bool last, PngPiece& piece) {
  if (width_ <= 0 || rows.count <= 0) return false;
  const std::size_t bytes = std::size_t(width_) * sizeof(QRgb);
  const std::size_t length = bytes + 1;
  if (filtered_.size() != length) {
    zeros_.assign(std::size_t(width_), 0);
    filtered_.assign(length, 0);
  }
  const RunCodes& codes = runCodes();
  RunDeflater deflater(out_, codes);
  deflater.begin(last);
  // A row equal to the one above (the transparent paper between stones) filters to zeros.
  static const unsigned char kUp = 2;
  const uLong zeroRowAdler =
      sparseAdler32(adler32(1, &kUp, 1), reinterpret_cast<const unsigned char*>(zeros_.data()), bytes);
  uLong adler = 1;
  const QRgb* above = nullptr;
  for (int y = 0; y < rows.count; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rows.first + qsizetype(y) * rows.stride);
    if (above && std::memcmp(row, above, bytes) == 0) {
      deflater.addZeroRow(bytes);
      adler = adler32_combine(adler, zeroRowAdler, z_off_t(length));
    } else {
      // The first row is filtered on its own (None): the bytes as they are, Up against zeros.
      filtered_[0] = above ? 2 : 0;
      upFilterRow(row, above ? above : zeros_.data(), width_, filtered_.data() + 1);
      deflater.add(filtered_.data(), length);
      adler = sparseAdler32(adler, filtered_.data(), length);
    }
    above = row;
  }
  deflater.end(last);
  piece.data = QByteArray(reinterpret_cast<const char*>(out_.data()), qsizetype(deflater.size()));
  piece.adler = adler;
  piece.length = qint64(length) * rows.count;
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
